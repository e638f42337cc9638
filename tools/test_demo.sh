#!/usr/bin/env bash
# Runs the demo into a scratch folder and checks what it leaves: the dry phrase and nine
# rendered programs (stereo, 44.1 kHz, as long as the phrase), the sweep through two
# programs in both qualities (the two renders differ, each as long as the sweep), a PNG
# spectrogram of each, an index page that shows and links them all and puts each pair side
# by side with captions naming the quality; and that a folder which is no demo is refused
# and left alone.
# Usage: tools/test_demo.sh RENDERER
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
renderer=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
check() { # message, command...
  local message=$1
  shift
  "$@" || { echo "FAIL: $message" >&2; status=1; }
}

"$here/demo.sh" "$renderer" "$scratch/demo" 2>"$scratch/log" || { cat "$scratch/log" >&2; exit 1; }
demo=$scratch/demo
phrase_samples=$(soxi -V1 -s "$demo/phrase.wav")
check "44.1 kHz phrase" test "$(soxi -V1 -r "$demo/phrase.wav")" = 44100
sounds=("$demo"/[0-8]-*.wav)
check "nine rendered programs (found ${#sounds[@]})" test ${#sounds[@]} -eq 9
for wav in "${sounds[@]}" "$demo/phrase.wav"; do
  name=$(basename "$wav" .wav)
  png=$demo/$name.png
  check "$name: PNG spectrogram" test "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a
  check "$name: index shows the picture" grep -q "src=\"$name.png\"" "$demo/index.html"
  check "$name: index links the sound" grep -q "href=\"$name.wav\"" "$demo/index.html"
  [ "$name" = phrase ] && continue
  check "$name: stereo" test "$(soxi -V1 -c "$wav")" = 2
  check "$name: 44.1 kHz" test "$(soxi -V1 -r "$wav")" = 44100
  check "$name: as long as the phrase" test "$(soxi -V1 -s "$wav")" = "$phrase_samples"
done
check "index names the last program" grep -q "Program 8: Vintage combo" "$demo/index.html"

# "standard-picture high-picture" for each side-by-side pair, caption words after each.
pairs() {
  awk '/<div class="pair">/ { inside = 1; line = ""; next }
       inside && /<\/div>/ { print line; inside = 0 }
       inside && match($0, /src="[^"]*\.png"/) { line = line (line ? " " : "") substr($0, RSTART + 5, RLENGTH - 6) }
       inside && /<figcaption>(Standard|High) quality/ { match($0, /(Standard|High) quality/); line = line ":" substr($0, RSTART, RLENGTH) }' \
    "$demo/index.html"
}
sweep_samples=$(soxi -V1 -s "$demo/sweep.wav")
check "44.1 kHz sweep" test "$(soxi -V1 -r "$demo/sweep.wav")" = 44100
check "index links the sweep" grep -q 'href="sweep.wav"' "$demo/index.html"
standards=("$demo"/sweep-*-standard.wav)
check "two programs compared (found ${#standards[@]})" test ${#standards[@]} -eq 2
for standard in "${standards[@]}"; do
  base=$(basename "$standard" -standard.wav)
  high=$demo/$base-high.wav
  for wav in "$standard" "$high"; do
    name=$(basename "$wav" .wav)
    check "$name: PNG spectrogram" test "$(head -c 8 "$demo/$name.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a
    check "$name: index links the sound" grep -q "href=\"$name.wav\"" "$demo/index.html"
    check "$name: stereo" test "$(soxi -V1 -c "$wav")" = 2
    check "$name: 44.1 kHz" test "$(soxi -V1 -r "$wav")" = 44100
    check "$name: as long as the sweep" test "$(soxi -V1 -s "$wav")" = "$sweep_samples"
  done
  check "$base: high quality sounds otherwise" bash -c "! cmp -s '$standard' '$high'"
  check "$base: pictures side by side, captioned" grep -qx \
    "$base-standard.png:Standard quality $base-high.png:High quality" <(pairs)
done

# A second run replaces the first; a folder that is not a demo stays untouched.
check "second run" "$here/demo.sh" "$renderer" "$demo" 2>/dev/null
mkdir "$scratch/other"
echo keep >"$scratch/other/file"
check "foreign folder refused" bash -c "! '$here/demo.sh' '$renderer' '$scratch/other' 2>/dev/null"
check "foreign folder untouched" test "$(ls -A "$scratch/other")" = file
check "no staging folders left" test -z "$(ls -A "$scratch" | grep '^\.demo' || true)"
exit $status
