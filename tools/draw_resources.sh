#!/usr/bin/env bash
# Draws the editor's bitmaps into resources/ (or into the directory given as the first
# argument). The BMP files are committed, so building never needs this script; run it again
# only to change the artwork.
#
# Needs ImageMagick 6 and the DejaVu fonts from Debian:
#   apt-get install imagemagick fonts-dejavu-core fonts-dejavu-extra
#
# Usage: tools/draw_resources.sh [OUTPUT_DIR]
#        tools/draw_resources.sh --preview PREVIEW_DIR
# --preview draws into a scratch directory and writes PNG renderings of every bitmap plus a
# mock of the whole editor (knob faces with their pointers and the button frames for the
# first factory program) for looking at, without touching resources/.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
im=/usr/bin/convert
fonts=/usr/share/fonts/truetype/dejavu
font_bold=$fonts/DejaVuSans-Bold.ttf
font_regular=$fonts/DejaVuSans.ttf
font_condensed=$fonts/DejaVuSansCondensed-Bold.ttf
font_oblique=$fonts/DejaVuSans-BoldOblique.ttf

die() {
    echo "draw_resources.sh: $*" >&2
    exit 1
}

[ -x "$im" ] || die "ImageMagick is missing (apt-get install imagemagick)"
for f in "$font_bold" "$font_regular" "$font_condensed" "$font_oblique"; do
    [ -f "$f" ] || die "font $f is missing (apt-get install fonts-dejavu-core fonts-dejavu-extra)"
done

preview=""
if [ "${1:-}" = "--preview" ]; then
    [ -n "${2:-}" ] || die "--preview needs a directory"
    preview=$2
    out=$(mktemp -d)
else
    out=${1:-$here/resources}
fi
mkdir -p "$out" ${preview:+"$preview"} || die "cannot create the output directory"
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -z "$preview" ] || rm -rf "$out"' EXIT

# Palette. Pure red (255,0,0) is the knob pointer's colour and appears nowhere here.
panel='#3c4149'
panel_light='#4d535d'
panel_dark='#2b2f35'
band='#24272c'
band_light='#34383f'
well_floor='#16181b'
well_shadow='#1f2226'
well_lip='#5b616b'
ink='#e8dec6'
ink_dim='#a9a496'
accent='#f0902c'
accent_dark='#8a4a10'
screw='#8c9099'

# Knob windows (left, top), each 32 x 32; the pointer turns about (15, 15) of the window.
knob_x=(36 126 217 38 98 159)
knob_y=(50 50 51 132 132 133)
knob_caption=("Amplify" "Damping" "Gain" "Low" "Middle" "High")

# Tick radii around the knob centre and the seven pointer directions (degrees of the angle
# a = 270 * v - 45 for v = 0, 1/6, ..., 1; the pointer points along (-cos a, -sin a)).
tick_inner=22.5
tick_outer=26.5
tick_angles=(-45 0 45 90 135 180 225)

# Prints "x1,y1 x2,y2" of a tick line around (cx, cy) for pointer angle a (degrees).
tick_line() {
    awk -v cx="$1" -v cy="$2" -v a="$3" -v r1="$4" -v r2="$5" 'BEGIN {
        t = a * 3.14159265358979 / 180; dx = -cos(t); dy = -sin(t)
        printf "%.2f,%.2f %.2f,%.2f", cx + dx * r1, cy + dy * r1, cx + dx * r2, cy + dy * r2 }'
}

# Gravity-North offset that centres text at x in an image of width w.
centre_offset() {
    printf '%+d+%d' $(($1 - $2 / 2)) "$3"
}

# The knob area: 64 x 64 pixels of panel with the well and its ticks, the knob window at
# (16, 16). The background takes it whole; the knob face takes its middle, so the part of
# the well that the knob window covers matches the background exactly.
draw_knob_area() {
    local c=31.5 ticks=() a
    for a in "${tick_angles[@]}"; do
        ticks+=(-draw "line $(tick_line $c $c "$a" $tick_inner $tick_outer)")
    done
    "$im" -size 64x64 "xc:$panel" \
        -fill "$well_shadow" -draw "circle 30.8,30.8 30.8,11.0" \
        -fill "$well_lip" -draw "circle 32.2,32.2 32.2,12.4" \
        -fill "$well_floor" -draw "circle $c,$c $c,12.4" \
        -stroke "$ink" -strokewidth 2 -fill none "${ticks[@]}" \
        -alpha off "$work/knob_area.png"
}

# 109: knob face, a light disc with a dark rim over the middle of the knob area.
draw_knob_face() {
    "$im" -size 44x44 radial-gradient:'#fbf8f1'-'#b7b0a0' -crop 32x32+10+10 +repage \
        "$work/knob_shade.png"
    "$im" -size 32x32 xc:black -fill white -draw "circle 15.5,15.5 15.5,2.3" \
        "$work/knob_mask.png"
    "$im" "$work/knob_area.png" -crop 32x32+16+16 +repage \
        -fill '#1c1c1e' -draw "circle 15.5,15.5 15.5,0.6" \
        -fill '#6d6a63' -draw "circle 15.5,15.5 15.5,1.6" \
        \( "$work/knob_shade.png" "$work/knob_mask.png" -alpha off -compose copy_opacity -composite \) \
        -compose over -composite \
        -fill none -stroke '#a49d8e' -strokewidth 1 -draw "circle 15.5,15.5 15.5,5.0" \
        -alpha off -dither None -colors 256 -type palette -compress None "BMP3:$out/knob.bmp"
}

# Engraved frame: dark line with a light line one pixel down and right (appends to args).
add_engraved_rect() {
    local x1=$1 y1=$2 x2=$3 y2=$4 r=$5
    args+=(-stroke "$panel_light" -strokewidth 1 -fill none
        -draw "roundrectangle $((x1 + 1)),$((y1 + 1)) $((x2 + 1)),$((y2 + 1)) $r,$r"
        -stroke "$panel_dark" -draw "roundrectangle $x1,$y1 $x2,$y2 $r,$r")
}

# A slotted screw head at (x, y) (appends to args).
add_screw() {
    local x=$1 y=$2
    args+=(-stroke none -fill "$panel_dark" -draw "circle $x,$y $x,$((y + 4))"
        -fill "$screw" -draw "circle $x,$y $x,$((y + 3))"
        -stroke "$panel_dark" -strokewidth 1 -draw "line $((x - 2)),$((y - 2)) $((x + 2)),$((y + 2))")
}

# 108: the editor background, 288 x 325.
draw_background() {
    local w=288 h=325 band_top=198 i cx
    args=()
    # Panel, outer bevel and the darker lower band.
    args+=(-size "${w}x${h}" "xc:$panel"
        -stroke "$panel_light" -strokewidth 1 -fill none -draw "line 0,0 $((w - 1)),0"
        -draw "line 0,0 0,$((h - 1))"
        -stroke "$panel_dark" -draw "line $((w - 1)),0 $((w - 1)),$((h - 1))"
        -stroke none -fill "$band" -draw "rectangle 0,$band_top $((w - 1)),$((h - 1))"
        -stroke '#181a1e' -draw "line 0,$band_top $((w - 1)),$band_top"
        -stroke "$band_light" -draw "line 0,$((band_top + 1)) $((w - 1)),$((band_top + 1))")
    add_screw 9 9
    add_screw 278 9
    add_screw 9 188
    add_screw 278 188
    # Wells and ticks.
    for i in 0 1 2 3 4 5; do
        args+=("$work/knob_area.png" -geometry "+$((knob_x[i] - 16))+$((knob_y[i] - 16))" -composite)
    done
    # Knob captions, centred over the wells.
    args+=(-stroke none -fill "$ink" -font "$font_bold" -pointsize 11 -gravity North)
    for i in 0 1 2 3 4 5; do
        cx=$((knob_x[i] + 16))
        args+=(-annotate "$(centre_offset $cx $w $((knob_y[i] - 27)))" "${knob_caption[i]}")
    done
    # The tone EQ section: a frame round the lower row, its name in the frame's right end.
    add_engraved_rect 18 99 269 182 6
    args+=(-stroke none -fill "$accent" -font "$font_bold" -pointsize 14 -gravity North
        -annotate "$(centre_offset 237 $w 126)" "Tone"
        -annotate "$(centre_offset 237 $w 144)" "EQ")
    # Lower band, left: the logo plate inside the about-box hotspot (x 0-99, y 221-269).
    args+=(-gravity NorthWest -stroke "$accent_dark" -strokewidth 1 -fill '#1a1c20'
        -draw "roundrectangle 5,223 97,267 5,5"
        -stroke none -fill "$ink" -font "$font_bold" -pointsize 10 -kerning 2.2
        -annotate +12+228 "VELQUARD" -kerning 0
        -fill "$accent_dark" -font "$font_oblique" -pointsize 25 -annotate +14+240 "FUZZ"
        -fill "$accent" -annotate +13+239 "FUZZ"
        -fill "$ink_dim" -font "$font_regular" -pointsize 9
        -annotate +7+278 "Stereo fuzz distortion"
        -annotate +7+292 "Velquard Software")
    # Lower band, right: recesses for the buttons with their captions underneath, group
    # labels beside them and the method display's caption.
    args+=(-stroke '#111315' -fill '#2d3137' -draw "rectangle 168,214 276,243"
        -draw "rectangle 168,248 276,287" -draw "rectangle 208,292 272,310"
        -stroke none -fill "$ink_dim" -font "$font_bold" -pointsize 11
        -annotate +196+221 "Dis. EQ" -annotate +196+252 "Delay R." -annotate +196+270 "Invert R"
        -fill "$ink_dim" -font "$font_regular" -pointsize 9
        -annotate +112+224 "Tone EQ"
        -annotate +112+254 "Right"
        -annotate +112+265 "channel"
        -stroke "$ink_dim" -strokewidth 1 -draw "line 156,252 162,252" -draw "line 162,252 162,283"
        -draw "line 156,283 162,283" -draw "line 162,267 166,267"
        -draw "line 156,229 166,229"
        -stroke none -fill "$ink" -font "$font_bold" -pointsize 11 -annotate +155+295 "Method")
    "$im" "${args[@]}" -alpha off -type truecolor -compress None "BMP3:$out/background.bmp"
}

# One frame of a switch strip: plate, lamp (off or on) and caption.
draw_switch_frame() {
    local h=$1 lit=$2 caption=$3 file=$4
    local r cy cx size text_colour lamp_args
    if [ "$h" -ge 24 ]; then r=6; size=12; elif [ "$h" -ge 18 ]; then r=5; size=11; else r=4; size=10; fi
    cy=$(awk -v h="$h" 'BEGIN { printf "%.1f", (h - 1) / 2 }')
    cx=$((r + 7))
    if [ "$lit" = 1 ]; then
        text_colour=$ink
        lamp_args=(-fill '#6b3e0c' -draw "circle $cx,$cy $cx,$(awk -v c="$cy" -v r="$r" 'BEGIN{print c - r - 2}')"
            -fill '#ffb43c' -draw "circle $cx,$cy $cx,$(awk -v c="$cy" -v r="$r" 'BEGIN{print c - r}')"
            -fill '#fff2b8' -draw "circle $((cx - 1)),$cy $((cx - 1)),$(awk -v c="$cy" -v r="$r" 'BEGIN{print c - r / 2}')")
    else
        text_colour=$ink_dim
        lamp_args=(-fill '#101113' -draw "circle $cx,$cy $cx,$(awk -v c="$cy" -v r="$r" 'BEGIN{print c - r - 1}')"
            -fill '#4a3216' -draw "circle $cx,$cy $cx,$(awk -v c="$cy" -v r="$r" 'BEGIN{print c - r}')"
            -fill '#6a5032' -draw "circle $((cx - 1)),$(awk -v c="$cy" 'BEGIN{print c - 1.5}') $((cx - 1)),$(awk -v c="$cy" 'BEGIN{print c - 2.5}')")
    fi
    "$im" -size 105x"$h" gradient:'#3a3f47'-'#2a2e34' \
        -stroke '#565c66' -strokewidth 1 -draw "line 0,0 104,0" -draw "line 0,0 0,$((h - 1))" \
        -stroke '#15171a' -draw "line 104,0 104,$((h - 1))" -draw "line 0,$((h - 1)) 104,$((h - 1))" \
        -stroke none "${lamp_args[@]}" \
        -fill "$text_colour" -font "$font_bold" -pointsize "$size" -gravity West \
        -annotate "+$((2 * r + 14))+0" "$caption" \
        -alpha off "$file"
}

# 110, 111, 112: switch strips, frame 0 off and frame 1 on, side by side.
draw_switch() {
    local h=$1 caption=$2 name=$3
    draw_switch_frame "$h" 0 "$caption" "$work/${name}_0.png"
    draw_switch_frame "$h" 1 "$caption" "$work/${name}_1.png"
    "$im" "$work/${name}_0.png" "$work/${name}_1.png" +append -alpha off -type truecolor \
        -compress None "BMP3:$out/$name.bmp"
}

# 117: the method display, one 61 x 15 frame per method.
draw_method() {
    local frames=() name i=0
    for name in Normal Bright Plastique; do
        "$im" -size 61x15 xc:'#15130f' \
            -stroke '#3a342a' -fill none -draw "rectangle 0,0 60,14" \
            -stroke none -fill '#ffb347' -font "$font_condensed" -pointsize 11 -gravity Center \
            -annotate +0+0 "$name" -alpha off "$work/method_$i.png"
        frames+=("$work/method_$i.png")
        i=$((i + 1))
    done
    "$im" "${frames[@]}" +append -alpha off -dither None -colors 256 -type palette \
        -compress None "BMP3:$out/method.bmp"
}

# 113: the about-box picture, 286 x 201.
draw_about() {
    local w=286 h=201 ticks=() a
    for a in "${tick_angles[@]}"; do
        ticks+=(-draw "line $(tick_line 234 70 "$a" 27 32)")
    done
    "$im" -size ${w}x${h} gradient:"$panel"-"$band" \
        -stroke "$accent" -strokewidth 2 -fill none -draw "line 14,112 272,112" \
        -stroke "$well_shadow" -strokewidth 1 -fill "$well_floor" -draw "circle 234,70 234,46" \
        -stroke "$ink" -strokewidth 2 -fill none "${ticks[@]}" \
        -stroke '#1c1c1e' -strokewidth 2 -fill '#d9d3c5' -draw "circle 234,70 234,52" \
        -stroke '#9b2f10' -strokewidth 3 -draw "line 234,70 246,58" \
        -stroke none -gravity NorthWest \
        -fill "$ink" -font "$font_bold" -pointsize 13 -kerning 3 -annotate +16+28 "VELQUARD" \
        -kerning 0 -fill "$accent_dark" -font "$font_oblique" -pointsize 40 -annotate +17+47 "FUZZ" \
        -fill "$accent" -annotate +15+45 "FUZZ" \
        -fill "$ink" -font "$font_bold" -pointsize 14 -annotate +16+124 "Velquard Fuzz" \
        -font "$font_regular" -pointsize 11 -annotate +16+145 "Version 1.0" \
        -annotate +16+160 "Stereo fuzz distortion, VST 2 effect" \
        -fill "$ink_dim" -annotate +16+178 "Velquard Software" \
        -alpha off -type truecolor -compress None "BMP3:$out/about.bmp"
}

# Checks what the loader needs: 40-byte info header, bottom-up, uncompressed, the depth,
# and a full 256-entry palette on 8-bit files.
check_bmp() {
    local file=$1 want_w=$2 want_h=$3 want_bits=$4
    local fields size w h bits comp used
    fields=$(od -A n -t d4 -j 14 -N 12 "$file"; od -A n -t u2 -j 28 -N 2 "$file"
        od -A n -t u4 -j 30 -N 4 "$file"; od -A n -t u4 -j 46 -N 4 "$file")
    read -r size w h bits comp used <<<"$(tr -s ' \n' '  ' <<<"$fields")"
    if [ "$size" != 40 ] || [ "$w" != "$want_w" ] || [ "$h" != "$want_h" ] ||
        [ "$bits" != "$want_bits" ] || [ "$comp" != 0 ]; then
        die "$file: header $size ${w}x$h ${bits}-bit compression $comp"
    fi
    if [ "$want_bits" = 8 ] && [ "$used" != 256 ] && [ "$used" != 0 ]; then
        die "$file: palette of $used colours"
    fi
}

# Draws the mock editor from the drawn bitmaps: knob faces with red pointers and button
# frames for the first factory program, as the editor's controls would paint them.
draw_preview() {
    local args=("$out/background.bmp") i dx dy
    local values=(0.5 0.35 0.5 0.5208333 0.4375 0.625)
    for i in 0 1 2 3 4 5; do
        read -r dx dy <<<"$(awk -v v="${values[i]}" 'BEGIN {
            pi = 3.141593; a = 1.5 * pi * v - pi / 4
            printf "%d %d", int(cos(a) * 13), int(sin(a) * 13) }')"
        args+=("$out/knob.bmp" -geometry "+${knob_x[i]}+${knob_y[i]}" -composite
            -stroke '#ff0000' -strokewidth 2 -draw "line $((knob_x[i] + 15)),$((knob_y[i] + 15)) \
$((knob_x[i] + 15 - dx)),$((knob_y[i] + 15 - dy))")
    done
    # Dis. EQ off, Delay R. on, Invert R on, method Normal.
    args+=(\( "$out/diseq.bmp" -crop 105x26+0+0 \) -geometry +170+216 -composite
        \( "$out/delay.bmp" -crop 105x20+105+0 \) -geometry +170+250 -composite
        \( "$out/invert.bmp" -crop 105x16+105+0 \) -geometry +170+270 -composite
        \( "$out/method.bmp" -crop 61x15+0+0 \) -geometry +210+294 -composite)
    "$im" "${args[@]}" "$preview/editor.png"
    "$im" "$preview/editor.png" -scale 300% "$preview/editor_x3.png"
    for f in background knob delay diseq invert method about; do
        "$im" "$out/$f.bmp" -scale 400% "$preview/$f.png"
    done
}

draw_knob_area
draw_knob_face
draw_background
draw_switch 20 "Delay R." delay
draw_switch 26 "Dis. EQ" diseq
draw_switch 16 "Invert R" invert
draw_method
draw_about

check_bmp "$out/background.bmp" 288 325 24
check_bmp "$out/knob.bmp" 32 32 8
check_bmp "$out/delay.bmp" 210 20 24
check_bmp "$out/diseq.bmp" 210 26 24
check_bmp "$out/invert.bmp" 210 16 24
check_bmp "$out/method.bmp" 183 15 8
check_bmp "$out/about.bmp" 286 201 24

[ -z "$preview" ] || draw_preview
