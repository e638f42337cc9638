#!/usr/bin/env bash
# Opens the plug-in's X11 UI inside a real LV2 host (jalv.gtk3) on a private
# Xvfb display, with a private JACK server on the dummy driver, and checks that
# the UI window was embedded in the host's window and painted something.
#
# Usage: jalv_ui_check.sh [--click] LV2_DIR OUTPUT.png
#   LV2_DIR     the .lv2 bundle, or a folder holding it
#   OUTPUT.png  screenshot of the whole X screen once the UI is up
#   --click     also click the Dis. EQ lamp, check that the lamp lights
#               (screenshot OUTPUT_clicked.png), and check that the host took
#               the new value: the host's "Save Preset" dialog is driven to
#               write its current control values, which must then hold
#               dis_eq = 1 (needs xdotool; drives jalv.gtk3's menus)
#
# Exit status: 0 when the UI appeared (and, with --click, the click reached the
# host); 1 with a one-line "FAIL: reason" otherwise; 0 with "skipped: ..." when
# jalv.gtk3, jackd or Xvfb is missing.
#
# Environment: JALV (default jalv.gtk3), PLUGIN_URI (urn:velquard:fuzz),
# UI_URI (urn:velquard:fuzz:ui), UI_SIZE (288x325), KEEP_TMP=1 keeps the
# scratch folder and prints its path.
set -euo pipefail

click=0
if [[ ${1:-} == --click ]]; then
    click=1
    shift
fi
if [[ $# -ne 2 ]]; then
    echo "usage: $0 [--click] LV2_DIR OUTPUT.png" >&2
    exit 2
fi
lv2_dir=$1
out_png=$2

JALV=${JALV:-jalv.gtk3}
PLUGIN_URI=${PLUGIN_URI:-urn:velquard:fuzz}
UI_URI=${UI_URI:-urn:velquard:fuzz:ui}
UI_SIZE=${UI_SIZE:-288x325}

for tool in "$JALV" jackd Xvfb xwd xwininfo python3; do
    if ! command -v "$tool" > /dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit 0
    fi
done
if [[ $click == 1 ]] && ! command -v xdotool > /dev/null 2>&1; then
    echo "skipped: xdotool is not installed (needed for --click)"
    exit 0
fi

fail() {
    echo "FAIL: $*"
    exit 1
}

# Bundle: accept the bundle itself or a folder with exactly one bundle in it.
if [[ -f $lv2_dir/manifest.ttl ]]; then
    bundle=$lv2_dir
else
    shopt -s nullglob
    bundles=("$lv2_dir"/*.lv2)
    shopt -u nullglob
    [[ ${#bundles[@]} -eq 1 ]] || fail "no single .lv2 bundle in $lv2_dir"
    bundle=${bundles[0]}
fi

start_time=$EPOCHREALTIME
tmp=$(mktemp -d "${TMPDIR:-/tmp}/jalv_ui_check.XXXXXX")
xvfb_pid=""
jackd_pid=""
jalv_pid=""

stop_pid() {
    # stop_pid PID SIGNAL: signal one process we started, wait up to 5 s,
    # then kill it.
    local pid=$1 sig=$2 i
    [[ -n $pid ]] || return 0
    kill -0 "$pid" 2> /dev/null || return 0
    kill "-$sig" "$pid" 2> /dev/null || true
    for ((i = 0; i < 50; i++)); do
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
}

cleanup() {
    stop_pid "$jalv_pid" INT
    stop_pid "$jackd_pid" TERM
    stop_pid "$xvfb_pid" TERM
    if [[ ${KEEP_TMP:-0} == 1 ]]; then
        echo "kept: $tmp"
    else
        rm -rf "$tmp"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A private copy of the bundle; the system folder stays on the path so that
# lv2-dev's schema bundles (plug-in classes, units) are found as on a user's machine.
mkdir -p "$tmp/lv2" "$tmp/home" "$tmp/run"
chmod 700 "$tmp/run"
cp -r "$bundle" "$tmp/lv2/"
lv2_path="$tmp/lv2"
[[ -d /usr/lib/lv2 ]] && lv2_path="$lv2_path:/usr/lib/lv2"

export HOME="$tmp/home"
export XDG_RUNTIME_DIR="$tmp/run"
export GSETTINGS_BACKEND=memory
export NO_AT_BRIDGE=1
export GDK_BACKEND=x11
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1
export JACK_DEFAULT_SERVER="jalv_ui_check_$$"
export LV2_PATH="$lv2_path"

# X server on the first free display number. -noreset: without it the server
# resets whenever its last client leaves, and a host connecting just then
# (while xwininfo below comes and goes) is refused.
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3> "$tmp/display" \
    > "$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
for ((i = 0; i < 100; i++)); do
    [[ -s $tmp/display ]] && break
    kill -0 "$xvfb_pid" 2> /dev/null || fail "Xvfb did not start: $(tail -n 1 "$tmp/xvfb.log")"
    sleep 0.1
done
[[ -s $tmp/display ]] || fail "Xvfb gave no display number within 10 s"
DISPLAY=":$(tr -d '[:space:]' < "$tmp/display")"
export DISPLAY

# JACK server with the dummy driver, without real-time scheduling.
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 \
    > "$tmp/jackd.log" 2>&1 &
jackd_pid=$!
jack_up=0
for ((i = 0; i < 100; i++)); do
    kill -0 "$jackd_pid" 2> /dev/null || fail "jackd exited: $(tail -n 1 "$tmp/jackd.log")"
    if command -v jack_lsp > /dev/null 2>&1; then
        if jack_lsp -s "$JACK_DEFAULT_SERVER" > /dev/null 2>&1; then
            jack_up=1
            break
        fi
    elif grep -q 'JACK server starting' "$tmp/jackd.log"; then
        sleep 0.5
        jack_up=1
        break
    fi
    sleep 0.1
done
[[ $jack_up == 1 ]] || fail "jackd did not come up within 10 s"

"$JALV" -U "$UI_URI" "$PLUGIN_URI" > "$tmp/jalv.out" 2> "$tmp/jalv.err" &
jalv_pid=$!

# Small helper for the X window tree and for screenshots.
cat > "$tmp/xtool.py" << 'EOF'
import re
import struct
import sys
import zlib


def find_ui(tree_text, size):
    """Finds a window of SIZE (WxH) inside a jalv top-level window that was
    created by another X client than that top-level: the plug-in UI."""
    line_re = re.compile(r'^(\s*)(0x[0-9a-f]+) (.*?)(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)\s*$')
    want_w, want_h = (int(v) for v in size.split('x'))
    top = None
    found = None
    other = []
    for line in tree_text.splitlines():
        m = line_re.match(line)
        if not m:
            continue
        indent = len(m.group(1))
        wid = int(m.group(2), 16)
        rest = m.group(3)
        w, h = int(m.group(4)), int(m.group(5))
        ax, ay = int(m.group(8)), int(m.group(9))
        if indent <= 5:
            top = (wid, rest) if 'jalv' in rest.lower() else None
            continue
        if top is None:
            continue
        if (wid >> 21) != (top[0] >> 21):
            if (w, h) == (want_w, want_h) and found is None:
                found = (wid, ax, ay, w, h, top[1])
            else:
                other.append('%dx%d' % (w, h))
    if found:
        wid, ax, ay, w, h, title = found
        m = re.search(r'"([^"]*)"', title)
        print('found 0x%x %d %d %d %d %s' % (wid, ax, ay, w, h, m.group(1) if m else '?'))
    elif other:
        print('other ' + ','.join(other))
    else:
        print('none')


def read_xwd(path):
    data = open(path, 'rb').read()
    h = struct.unpack('>25I', data[:100])
    header_size, version, fmt, depth, width, height = h[0:6]
    byte_order, bpp, bpl = h[7], h[11], h[12]
    masks = h[14:17]
    ncolors = h[19]
    if version != 7 or fmt != 2:
        raise SystemExit('unsupported xwd file (version %d, format %d)' % (version, fmt))
    off = header_size + 12 * ncolors
    pix = data[off:off + bpl * height]
    rgb = bytearray(width * height * 3)
    if bpp == 32 and byte_order == 0 and masks == (0xff0000, 0xff00, 0xff):
        for y in range(height):
            row = pix[y * bpl:y * bpl + width * 4]
            o = y * width * 3
            rgb[o:o + width * 3:3] = row[2::4]
            rgb[o + 1:o + width * 3:3] = row[1::4]
            rgb[o + 2:o + width * 3:3] = row[0::4]
    elif bpp in (24, 32):
        step = bpp // 8
        order = '<' if byte_order == 0 else '>'
        shifts = [(m & -m).bit_length() - 1 for m in masks]
        for y in range(height):
            for x in range(width):
                p = pix[y * bpl + x * step:y * bpl + x * step + step]
                v = int.from_bytes(p, 'little' if order == '<' else 'big')
                o = (y * width + x) * 3
                for c in range(3):
                    rgb[o + c] = ((v & masks[c]) >> shifts[c]) & 0xff
    else:
        raise SystemExit('unsupported xwd pixel layout (%d bits per pixel)' % bpp)
    return width, height, rgb


def write_png(path, width, height, rgb):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        raw += rgb[y * width * 3:(y + 1) * width * 3]

    def chunk(kind, body):
        c = struct.pack('>I', len(body)) + kind + body
        return c + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(bytes(raw), 6)))
        f.write(chunk(b'IEND', b''))


def stats(width, height, rgb, x0, y0, w, h):
    colours = set()
    total = [0, 0, 0]
    n = 0
    for y in range(max(0, y0), min(height, y0 + h)):
        for x in range(max(0, x0), min(width, x0 + w)):
            o = (y * width + x) * 3
            c = (rgb[o], rgb[o + 1], rgb[o + 2])
            colours.add(c)
            for i in range(3):
                total[i] += c[i]
            n += 1
    n = max(n, 1)
    return len(colours), tuple(t // n for t in total)


cmd = sys.argv[1]
if cmd == 'find':
    find_ui(sys.stdin.read(), sys.argv[2])
elif cmd == 'png':
    # png XWD PNG [X Y W H]...: converts, then prints "colours R G B" per box
    width, height, rgb = read_xwd(sys.argv[2])
    write_png(sys.argv[3], width, height, rgb)
    boxes = [int(v) for v in sys.argv[4:]]
    for i in range(0, len(boxes), 4):
        n, mean = stats(width, height, rgb, *boxes[i:i + 4])
        print('%d %d %d %d' % ((n,) + mean))
EOF

# Wait for the UI window.
ui=""
deadline=$((SECONDS + 20))
found=none
while ((SECONDS < deadline)); do
    if ! kill -0 "$jalv_pid" 2> /dev/null; then
        wait "$jalv_pid" && rc=0 || rc=$?
        reason=$(grep -v -e '^$' "$tmp/jalv.err" | tail -n 1)
        fail "$JALV exited (status $rc) before the UI appeared: $reason"
    fi
    if grep -q 'suil error' "$tmp/jalv.err"; then
        fail "$(grep -m 1 'suil error' "$tmp/jalv.err")"
    fi
    found=$(xwininfo -root -tree 2> /dev/null | python3 "$tmp/xtool.py" find "$UI_SIZE")
    if [[ $found == found* ]]; then
        ui=$found
        break
    fi
    sleep 0.1
done
if [[ -z $ui ]]; then
    if [[ $found == other* ]]; then
        fail "plug-in window embedded with size ${found#other } instead of $UI_SIZE"
    fi
    fail "no plug-in UI window inside a $JALV window within 20 s"
fi
read -r _ ui_id ui_x ui_y ui_w ui_h ui_title <<< "$ui"
sleep 1.5 # let it paint

shot() {
    # shot PNG [X Y W H]...: screenshot of the whole screen, box statistics
    xwd -root -silent > "$tmp/shot.xwd" || fail "xwd could not read the screen"
    python3 "$tmp/xtool.py" png "$tmp/shot.xwd" "$@"
}
read -r colours _ _ _ <<< "$(shot "$out_png" "$ui_x" "$ui_y" "$ui_w" "$ui_h")"
(( colours >= 16 )) || fail "UI window $ui_id appeared but shows only $colours colours"

echo "ui: window $ui_id ${ui_w}x${ui_h} at +$ui_x+$ui_y inside \"$ui_title\", $colours colours"
echo "screenshot: $out_png"

if [[ $click == 1 ]]; then
    # The Dis. EQ lamp button; the lamp itself sits at its left end.
    lamp_x=$((ui_x + 176)) lamp_y=$((ui_y + 221))
    read -r _ r0 g0 b0 <<< "$(shot "$tmp/before.png" "$lamp_x" "$lamp_y" 14 14)"
    xdotool mousemove $((ui_x + 200)) $((ui_y + 228)) click 1
    sleep 0.7
    clicked_png="${out_png%.png}_clicked.png"
    read -r _ r1 g1 b1 <<< "$(shot "$clicked_png" "$lamp_x" "$lamp_y" 14 14)"
    echo "screenshot after the click: $clicked_png"
    echo "click: lamp mean colour $r0,$g0,$b0 -> $r1,$g1,$b1"
    (( r1 > r0 + 40 )) || fail "the Dis. EQ lamp did not light after the click"

    # Make the host write its control values: Presets > Save Preset...
    # F10 opens the menu bar's first menu, Right moves to Presets, whose
    # first item is "Save Preset...". The dialog is larger than the screen,
    # so it is resized first; its Save button then sits at its bottom right.
    xdotool mousemove $((ui_x + 100)) $((ui_y - 12))
    for key in F10 Right Down Return; do
        xdotool key "$key"
        sleep 0.4
    done
    dialog=""
    for ((i = 0; i < 50; i++)); do
        dialog=$(xdotool search --onlyvisible --name '^Save Preset$' 2> /dev/null | head -n 1 || true)
        [[ -n $dialog ]] && break
        sleep 0.1
    done
    if [[ -z $dialog ]]; then
        shot "$tmp/failed.png" > /dev/null
        fail "the host's Save Preset dialog did not open"
    fi
    xdotool windowsize "$dialog" 900 600 windowmove "$dialog" 0 0
    sleep 1
    xdotool mousemove 450 26 click 1
    sleep 0.3
    xdotool type --delay 30 uicheck
    sleep 0.5
    shot "$tmp/dialog.png" > /dev/null
    xdotool mousemove 850 576 click 1
    saved=""
    for ((i = 0; i < 50; i++)); do
        saved=$(find "$HOME" -path '*.preset.lv2/uicheck.ttl' 2> /dev/null | head -n 1)
        [[ -n $saved ]] && break
        sleep 0.1
    done
    if [[ -z $saved ]]; then
        shot "$tmp/failed.png" > /dev/null
        fail "the host wrote no preset after Save"
    fi
    value=$(python3 - "$saved" << 'EOF'
import re
import sys
text = open(sys.argv[1]).read()
m = re.search(r'lv2:symbol\s+"dis_eq"\s*;\s*pset:value\s+([-0-9.eE]+)', text)
print(m.group(1) if m else 'missing')
EOF
)
    echo "host: dis_eq = $value in the preset the host saved"
    [[ $value == 1 || $value == 1.0 ]] || fail "host has dis_eq = $value after the click, expected 1"
fi

# Quit the host the way a user's Ctrl+C would and see that it exits cleanly.
kill -INT "$jalv_pid" 2> /dev/null || true
for ((i = 0; i < 50; i++)); do
    kill -0 "$jalv_pid" 2> /dev/null || break
    sleep 0.1
done
if kill -0 "$jalv_pid" 2> /dev/null; then
    fail "$JALV did not exit within 5 s of SIGINT"
fi
wait "$jalv_pid" && jalv_rc=0 || jalv_rc=$?
jalv_pid=""

grep -v -e '^$' "$tmp/jalv.err" | sed 's/^/jalv: /' || true
if grep -qiE 'error|warning|critical' "$tmp/jalv.err"; then
    echo "note: $JALV printed errors or warnings (above)"
fi
(( jalv_rc == 0 )) || fail "$JALV exited with status $jalv_rc on SIGINT"

elapsed=$(awk -v a="$start_time" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
echo "ok: $JALV showed $UI_URI ($elapsed s)"
