#!/usr/bin/env bash
# Renders a short plucked phrase through each factory program of the plug-in, draws a
# spectrogram of every result and writes an index page that shows the pictures and links
# the sounds, so that one can hear and see what each program does. Then a sine sweep
# through two programs in both qualities, their spectrograms side by side, shows what the
# high quality takes away: the aliases.
#
# Usage: tools/demo.sh [RENDERER] [OUTPUT_DIR]
#   RENDERER    the velquard-render program, or the build folder that holds it
#               (default: $VF_BUILD_ROOT/linux, VF_BUILD_ROOT defaulting to build/)
#   OUTPUT_DIR  where the demo goes (default: demo/ at the repository's root); a previous
#               demo there is replaced, any other folder is left alone
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
root=${VF_BUILD_ROOT:-$here/build}
renderer=${1:-$root/linux}
out=${2:-$here/demo}
marker=.velquard-demo
# Programs whose aliases stand out in standard quality and go in high quality.
compared_programs=("Bright Fuzz" "Blackout")

fail() {
  echo "demo.sh: $*" >&2
  exit 1
}

[ -d "$renderer" ] && renderer=$renderer/velquard-render
[ -x "$renderer" ] || fail "no renderer at '$renderer' (tools/build.sh linux builds it)"
command -v sox >/dev/null || fail "sox is missing (tools/setup.sh installs it)"
if [ -e "$out" ] && [ ! -e "$out/$marker" ] && [ -n "$(ls -A "$out" 2>/dev/null)" ]; then
  fail "'$out' exists and holds something other than a demo; choose another folder"
fi

# Everything is made in a folder beside the result and takes its place only when complete.
parent=$(dirname "$out")
mkdir -p "$parent"
stage=$(mktemp -d "$parent/.demo.XXXXXX")
trap 'rm -rf "$stage"' EXIT
chmod u=rwx,go=rx "$stage"
touch "$stage/$marker"

# The phrase: five plucked notes, then a strummed E major chord that rings out; mono,
# 44.1 kHz, 16-bit, peaks at -6 dBFS.
make_phrase() {
  local target=$1 parts=$stage/parts count=0
  mkdir "$parts"
  pluck() { # start seconds, length seconds, note
    count=$((count + 1))
    # A short fade at the end of each note keeps the cut-off from clicking.
    sox -V1 -n -r 44100 -c 1 "$parts/$count.wav" synth "$2" pluck "$3" fade 0 "$2" 0.25 pad "$1"
  }
  pluck 0.00 1.2 E3
  pluck 0.30 1.2 G3
  pluck 0.60 1.2 A3
  pluck 0.90 1.2 B3
  pluck 1.20 1.0 D4
  local strum=2.00 note
  for note in E2 B2 E3 G#3 B3 E4; do
    pluck "$strum" 3.0 "$note"
    strum=$(awk -v s="$strum" 'BEGIN { printf "%.3f", s + 0.018 }')
  done
  sox -V1 -m "$parts"/*.wav -b 16 "$target" norm -6 fade 0 -0 0.4
  rm -r "$parts"
}

# "N<TAB>name" for every program the renderer lists.
list_programs() {
  "$renderer" --list | awk '
    /^Programs:/ { inside = 1; next }
    inside && NF == 0 { exit }
    inside { sub(/^[* ] +/, ""); number = $1; sub(/^[0-9]+ +/, ""); print number "\t" $0 }'
}

# The parameter table that --list shows for one program.
list_parameters() {
  "$renderer" --list --program "$1" | awk '/^Parameters/ { inside = 1; next } inside'
}

slug() {
  printf '%s' "$1" | tr "[:upper:]" "[:lower:]" | tr -cs 'a-z0-9' '-' | sed 's/-$//'
}

html_escape() {
  sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g'
}

spectrogram() { # sound, picture, title
  sox -V1 "$1" -n spectrogram -t "$3" -c "Velquard Fuzz demo" -o "$2"
}

# A sine sweep over a guitar's range of fundamentals, E2 to E6 (82 to 1319 Hz), linear,
# so that harmonics are straight lines rising from the origin and aliases stand out as
# lines that fall or bend; mono, 44.1 kHz, 16-bit, peaks at -6 dBFS.
make_sweep() {
  sox -V1 -n -r 44100 -c 1 -b 16 "$1" synth 4 sine 82:1319 norm -6 fade 0.05 0 0.05
}

# One render of a comparison: its spectrogram over its caption, sound and link.
figure() { # base name, caption
  printf '<figure>\n<img src="%s.png" alt="Spectrogram of %s.wav" width="472">\n' "$1" "$1"
  printf '<figcaption>%s<br><audio controls preload="none" src="%s.wav"></audio> <a href="%s.wav">%s.wav</a></figcaption>\n' \
    "$(printf '%s' "$2" | html_escape)" "$1" "$1" "$1"
  printf '</figure>\n'
}

comparison() { # heading, standard base name, high base name
  printf '<section>\n<h2>%s</h2>\n<div class="pair">\n' "$(printf '%s' "$1" | html_escape)"
  figure "$2" "Standard quality (--quality standard): the falling and crossing lines are aliases"
  figure "$3" "High quality (--quality high): the aliases suppressed, the harmonics kept"
  printf '</div>\n</section>\n'
}

is_compared() {
  local compared
  for compared in "${compared_programs[@]}"; do [ "$compared" = "$1" ] && return 0; done
  return 1
}

section() { # heading, sound, picture, details
  printf '<section>\n<h2>%s</h2>\n' "$(printf '%s' "$1" | html_escape)"
  printf '<p><audio controls preload="none" src="%s"></audio> <a href="%s">%s</a></p>\n' "$2" "$2" "$2"
  printf '<img src="%s" alt="Spectrogram of %s" width="944">\n' "$3" "$2"
  [ -z "$4" ] || printf '<pre>%s</pre>\n' "$(printf '%s' "$4" | html_escape)"
  printf '</section>\n'
}

echo "demo: making the phrase" >&2
make_phrase "$stage/phrase.wav"
spectrogram "$stage/phrase.wav" "$stage/phrase.png" "The dry phrase"

programs=$(list_programs)
[ -n "$programs" ] || fail "the renderer lists no programs"
{
  cat <<'EOF'
<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Velquard Fuzz: the factory programs</title>
<style>
body { font-family: sans-serif; max-width: 980px; margin: 2em auto; padding: 0 1em; }
section { margin-bottom: 2.5em; }
img { max-width: 100%; height: auto; }
pre { background: #f4f4f4; padding: 0.5em; }
.pair { display: flex; gap: 1em; }
figure { flex: 1; margin: 0; }
</style>
</head>
<body>
<h1>Velquard Fuzz: the factory programs</h1>
<p>One short phrase (five plucked notes and a strummed chord, mono, 44.1 kHz) rendered
through each factory program by <code>velquard-render</code>. The outputs are stereo
32-bit float WAV files; each spectrogram shows the left channel above the right.</p>
EOF
  section "The dry phrase" phrase.wav phrase.png ""
} >"$stage/index.html"

while IFS=$'\t' read -r number name; do
  base=$number-$(slug "$name")
  echo "demo: program $number, $name" >&2
  "$renderer" --program "$number" "$stage/phrase.wav" "$stage/$base.wav"
  spectrogram "$stage/$base.wav" "$stage/$base.png" "Program $number: $name"
  section "Program $number: $name" "$base.wav" "$base.png" "$(list_parameters "$number")" >>"$stage/index.html"
done <<<"$programs"

echo "demo: making the sweep" >&2
make_sweep "$stage/sweep.wav"
cat >>"$stage/index.html" <<'EOF'
<h2>Standard and high quality</h2>
<p>The fuzz makes harmonics far above half the sample rate. In standard quality those fold
back as aliases, tones that belong to no note; in high quality (<code>velquard-render
--quality high</code>) they are suppressed. A <a href="sweep.wav">sine sweep</a> from 82 to
1319 Hz shows it best: its harmonics are straight lines rising from the bottom left corner,
and every line that falls or crosses them is an alias. Each pair is one program, standard
quality on the left and high quality on the right.</p>
EOF
while IFS=$'\t' read -r number name; do
  is_compared "$name" || continue
  base=sweep-$number-$(slug "$name")
  for quality in standard high; do
    echo "demo: program $number, $name, the sweep in $quality quality" >&2
    "$renderer" --quality "$quality" --program "$number" "$stage/sweep.wav" "$stage/$base-$quality.wav"
    spectrogram "$stage/$base-$quality.wav" "$stage/$base-$quality.png" "Program $number: $name, $quality quality"
  done
  comparison "Program $number: $name, standard and high quality" "$base-standard" "$base-high" >>"$stage/index.html"
done <<<"$programs"
printf '</body>\n</html>\n' >>"$stage/index.html"

rm -rf "$out"
mv "$stage" "$out"
trap - EXIT
echo "demo: $out/index.html" >&2
