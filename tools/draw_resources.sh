#!/usr/bin/env bash
# Draws the editor's bitmaps into resources/ (or into the directory given as an
# argument). The BMP files are committed, so building never needs this script; run it again
# only to change the artwork.
#
# Needs ImageMagick 6 and the DejaVu fonts from Debian:
#   apt-get install imagemagick fonts-dejavu-core fonts-dejavu-extra
#
# Usage: tools/draw_resources.sh [--scale N] [OUTPUT_DIR]
#        tools/draw_resources.sh [--scale N] --preview PREVIEW_DIR
# --scale N draws every bitmap N times as wide and high for an editor painting at that
# scale, named name@Nx.bmp (background@2x.bmp, ...); the artwork is drawn at that size, not
# enlarged, and lines up with the 1x layout scaled by N. The default, 1, draws name.bmp.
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

scale=1
preview=""
out=""
while [ $# -gt 0 ]; do
    case $1 in
    --scale)
        [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || die "--scale needs a whole number from 1 up"
        scale=$2
        shift 2
        ;;
    --preview)
        [ -n "${2:-}" ] || die "--preview needs a directory"
        preview=$2
        shift 2
        ;;
    -*) die "unknown option $1" ;;
    *)
        [ -z "$out" ] || die "more than one output directory"
        out=$1
        shift
        ;;
    esac
done
if [ -n "$preview" ]; then
    [ -z "$out" ] || die "--preview writes no bitmaps, so it takes no output directory"
    out=$(mktemp -d)
else
    out=${out:-$here/resources}
fi
mkdir -p "$out" ${preview:+"$preview"} || die "cannot create the output directory"
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -z "$preview" ] || rm -rf "$out"' EXIT

# Suffix of the file names at this scale: "" at 1, "@2x" at 2.
tag=""
[ "$scale" = 1 ] || tag="@${scale}x"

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

# All geometry below is written in 1x pixels, in ImageMagick's convention where a pixel's
# centre has whole coordinates. At scale s pixel i becomes pixels s*i .. s*i+s-1, so the
# helpers here turn 1x numbers into this scale's; at scale 1 they give the 1x values exactly.

# "WxH" and "+X+Y" of sizes, crops and placements.
dims() { echo "$(($1 * scale))x$(($2 * scale))"; }
at() { echo "+$(($1 * scale))+$(($2 * scale))"; }

# A length: radius of a stroked circle, stroke width, point size, kerning.
len() { awk -v s="$scale" -v v="$1" 'BEGIN { printf "%.6g", s * v }'; }

# A point "x,y": a 1x pixel centre c goes to the centre of its s x s block, s*(c+0.5)-0.5.
pt() {
    awk -v s="$scale" -v p="$1" 'BEGIN { split(p, c, ",")
        printf "%.6g,%.6g", s * (c[1] + 0.5) - 0.5, s * (c[2] + 0.5) - 0.5 }'
}

# A stroked line from "x1,y1" to "x2,y2". The stroke straddles the path and its width is
# scaled with len, so a one-pixel line on whole 1x coordinates covers exactly its s x s
# blocks, ends included.
line() { echo "line $(pt "$1") $(pt "$2")"; }

# A stroked line two or more 1x pixels wide. ImageMagick runs such a stroke on about one
# pixel past each end point at any size, which is a whole 1x pixel at 1x but only half of
# one at scale 2; moving the ends out by s-1 pixels of this scale keeps the 1x length.
wide_line() {
    awk -v s="$scale" -v a="$1" -v b="$2" 'BEGIN { split(a, p, ","); split(b, q, ",")
        x1 = s * (p[1] + 0.5) - 0.5; y1 = s * (p[2] + 0.5) - 0.5
        x2 = s * (q[1] + 0.5) - 0.5; y2 = s * (q[2] + 0.5) - 0.5
        l = sqrt((x2 - x1) ^ 2 + (y2 - y1) ^ 2); ex = (s - 1) * (x2 - x1) / l; ey = (s - 1) * (y2 - y1) / l
        printf "line %.6g,%.6g %.6g,%.6g", x1 - ex, y1 - ey, x2 + ex, y2 + ey }'
}

# A stroked rectangle between the centres of its corner pixels, rounded by radius r if given.
frame() {
    if [ -n "${3:-}" ]; then
        echo "roundrectangle $(pt "$1") $(pt "$2") $(len "$3"),$(len "$3")"
    else
        echo "rectangle $(pt "$1") $(pt "$2")"
    fi
}

# A filled rectangle without a stroke from pixel "x1,y1" to pixel "x2,y2", both included,
# as ImageMagick fills them: at scale s it covers pixels s*x1 .. s*x2+s-1.
box() {
    awk -v s="$scale" -v a="$1" -v b="$2" 'BEGIN { split(a, p, ","); split(b, q, ",")
        printf "rectangle %d,%d %d,%d", s * p[1], s * p[2], s * q[1] + s - 1, s * q[2] + s - 1 }'
}

# A circle about "x,y" of radius r (1x), made g pixels (of this scale) larger.
circle_at() {
    awk -v s="$scale" -v p="$1" -v r="$2" -v g="$3" 'BEGIN { split(p, c, ",")
        x = s * (c[1] + 0.5) - 0.5; y = s * (c[2] + 0.5) - 0.5
        printf "circle %.6g,%.6g %.6g,%.6g", x, y, x, y - (s * r + g) }'
}

# A stroked circle (filled inside or not): the stroke straddles the outline, which scales.
ring() { circle_at "$1" "$2" 0; }

# A filled circle without a stroke. ImageMagick fills pixels whose centres are inside whole
# and fades out the next pixel, so a disc reaches about a third of a pixel past its radius
# at any size; growing the radius by (s-1)/3 pixels of this scale keeps the 1x disc's size.
disc() { circle_at "$1" "$2" "$(awk -v s="$scale" 'BEGIN { print (s - 1) / 3 }')"; }

# Ascender and descender of a font at a pixel size, as FreeType rounds them to whole pixels.
font_metrics() {
    "$im" xc: -font "$1" -pointsize "$2" -debug annotate -annotate 0 H null: 2>&1 |
        sed -n '/Metrics:/ { s/.*ascent: \([-0-9.]*\); descent: \([-0-9.]*\);.*/\1 \2/p; q }'
}

# The y offset at this scale that puts text on s times its 1x baseline. ImageMagick hangs
# text from the font's ascender (North gravities) or centres ascender + descender in the
# image's height h (West, Center), both rounded to whole pixels by FreeType at each size,
# then moves the baseline to a whole pixel, halves going up; so s times the size and offset
# alone can land a pixel off.
text_y() {
    local gravity=$1 font=$2 size=$3 y=$4 h=$5 centred a1 d1 as ds
    case $gravity in
    North*) centred=0 ;;
    West | Center) centred=1 ;;
    *) die "no baseline rule for gravity $gravity" ;;
    esac
    read -r a1 d1 <<<"$(font_metrics "$font" "$size")"
    read -r as ds <<<"$(font_metrics "$font" "$(len "$size")")"
    if [ -z "$a1" ] || [ -z "$as" ]; then die "cannot read the metrics of $font"; fi
    awk -v s="$scale" -v y="$y" -v h="$h" -v c="$centred" \
        -v a1="$a1" -v d1="$d1" -v as="$as" -v ds="$ds" 'BEGIN {
        b = y + (c ? h / 2 + (a1 + d1) / 2 : a1) - 0.5
        b = (b == int(b)) ? b : int(b) + 1
        print s * b - (c ? s * h / 2 + (as + ds) / 2 : as) }'
}

# Appends text at the 1x offset (x, y) under a gravity (appends to args); West and Center
# also need the 1x height of the image the text is centred in.
caption() {
    local gravity=$1 font=$2 size=$3 x=$4 y=$5 text=$6 h=${7:-0}
    [ "$scale" = 1 ] || y=$(text_y "$gravity" "$font" "$size" "$y" "$h")
    args+=(-gravity "$gravity" -font "$font" -pointsize "$(len "$size")"
        -annotate "$(awk -v x=$((scale * x)) -v y="$y" 'BEGIN { printf "%+d%+.6g", x, y }')" "$text")
}

# Prints "x1,y1 x2,y2" of a tick line around (cx, cy) for pointer angle a (degrees).
tick_line() {
    awk -v cx="$1" -v cy="$2" -v a="$3" -v r1="$4" -v r2="$5" 'BEGIN {
        t = a * 3.14159265358979 / 180; dx = -cos(t); dy = -sin(t)
        printf "%.2f,%.2f %.2f,%.2f", cx + dx * r1, cy + dy * r1, cx + dx * r2, cy + dy * r2 }'
}

# The knob area: 64 x 64 pixels of panel with the well and its ticks, the knob window at
# (16, 16). The background takes it whole; the knob face takes its middle, so the part of
# the well that the knob window covers matches the background exactly.
draw_knob_area() {
    local c=31.5 ticks=() a from to
    for a in "${tick_angles[@]}"; do
        read -r from to <<<"$(tick_line $c $c "$a" $tick_inner $tick_outer)"
        ticks+=(-draw "$(wide_line "$from" "$to")")
    done
    "$im" -size "$(dims 64 64)" "xc:$panel" \
        -fill "$well_shadow" -draw "$(disc 30.8,30.8 19.8)" \
        -fill "$well_lip" -draw "$(disc 32.2,32.2 19.8)" \
        -fill "$well_floor" -draw "$(disc $c,$c 19.1)" \
        -stroke "$ink" -strokewidth "$(len 2)" -fill none "${ticks[@]}" \
        -alpha off "$work/knob_area.png"
}

# 109: knob face, a light disc with a dark rim over the middle of the knob area.
draw_knob_face() {
    "$im" -size "$(dims 44 44)" radial-gradient:'#fbf8f1'-'#b7b0a0' \
        -crop "$(dims 32 32)$(at 10 10)" +repage "$work/knob_shade.png"
    "$im" -size "$(dims 32 32)" xc:black -fill white -draw "$(disc 15.5,15.5 13.2)" \
        "$work/knob_mask.png"
    "$im" "$work/knob_area.png" -crop "$(dims 32 32)$(at 16 16)" +repage \
        -fill '#1c1c1e' -draw "$(disc 15.5,15.5 14.9)" \
        -fill '#6d6a63' -draw "$(disc 15.5,15.5 13.9)" \
        \( "$work/knob_shade.png" "$work/knob_mask.png" -alpha off -compose copy_opacity -composite \) \
        -compose over -composite \
        -fill none -stroke '#a49d8e' -strokewidth "$(len 1)" -draw "$(ring 15.5,15.5 10.5)" \
        -alpha off -dither None -colors 256 -type palette -compress None "BMP3:$out/knob$tag.bmp"
}

# Engraved frame: dark line with a light line one pixel down and right (appends to args).
add_engraved_rect() {
    local x1=$1 y1=$2 x2=$3 y2=$4 r=$5
    args+=(-stroke "$panel_light" -strokewidth "$(len 1)" -fill none
        -draw "$(frame $((x1 + 1)),$((y1 + 1)) $((x2 + 1)),$((y2 + 1)) "$r")"
        -stroke "$panel_dark" -draw "$(frame "$x1,$y1" "$x2,$y2" "$r")")
}

# A slotted screw head at (x, y) (appends to args).
add_screw() {
    local x=$1 y=$2
    args+=(-stroke none -fill "$panel_dark" -draw "$(disc "$x,$y" 4)"
        -fill "$screw" -draw "$(disc "$x,$y" 3)"
        -stroke "$panel_dark" -strokewidth "$(len 1)"
        -draw "$(line $((x - 2)),$((y - 2)) $((x + 2)),$((y + 2)))")
}

# 108: the editor background, 288 x 325.
draw_background() {
    local w=288 h=325 band_top=198 i
    args=()
    # Panel, outer bevel and the darker lower band.
    args+=(-size "$(dims $w $h)" "xc:$panel"
        -stroke "$panel_light" -strokewidth "$(len 1)" -fill none -draw "$(line 0,0 $((w - 1)),0)"
        -draw "$(line 0,0 0,$((h - 1)))"
        -stroke "$panel_dark" -draw "$(line $((w - 1)),0 $((w - 1)),$((h - 1)))"
        -stroke none -fill "$band" -draw "$(box 0,$band_top $((w - 1)),$((h - 1)))"
        -stroke '#181a1e' -draw "$(line 0,$band_top $((w - 1)),$band_top)"
        -stroke "$band_light" -draw "$(line 0,$((band_top + 1)) $((w - 1)),$((band_top + 1)))")
    add_screw 9 9
    add_screw 278 9
    add_screw 9 188
    add_screw 278 188
    # Wells and ticks.
    for i in 0 1 2 3 4 5; do
        args+=("$work/knob_area.png" -geometry "$(at $((knob_x[i] - 16)) $((knob_y[i] - 16)))" -composite)
    done
    # Knob captions, centred over the wells (North gravity centres on x = offset + w / 2).
    args+=(-stroke none -fill "$ink")
    for i in 0 1 2 3 4 5; do
        caption North "$font_bold" 11 $((knob_x[i] + 16 - w / 2)) $((knob_y[i] - 27)) "${knob_caption[i]}"
    done
    # The tone EQ section: a frame round the lower row, its name in the frame's right end.
    add_engraved_rect 18 99 269 182 6
    args+=(-stroke none -fill "$accent")
    caption North "$font_bold" 14 $((237 - w / 2)) 126 "Tone"
    caption North "$font_bold" 14 $((237 - w / 2)) 144 "EQ"
    # Lower band, left: the logo plate inside the about-box hotspot (x 0-99, y 221-269).
    args+=(-gravity NorthWest -stroke "$accent_dark" -strokewidth "$(len 1)" -fill '#1a1c20'
        -draw "$(frame 5,223 97,267 5)"
        -stroke none -fill "$ink" -kerning "$(len 2.2)")
    caption NorthWest "$font_bold" 10 12 228 "VELQUARD"
    args+=(-kerning 0 -fill "$accent_dark")
    caption NorthWest "$font_oblique" 25 14 240 "FUZZ"
    args+=(-fill "$accent")
    caption NorthWest "$font_oblique" 25 13 239 "FUZZ"
    args+=(-fill "$ink_dim")
    caption NorthWest "$font_regular" 9 7 278 "Stereo fuzz distortion"
    caption NorthWest "$font_regular" 9 7 292 "Velquard Software"
    # Lower band, right: recesses for the buttons with their captions underneath, group
    # labels beside them and the method display's caption.
    args+=(-stroke '#111315' -fill '#2d3137' -draw "$(frame 168,214 276,243)"
        -draw "$(frame 168,248 276,287)" -draw "$(frame 208,292 272,310)"
        -stroke none -fill "$ink_dim")
    caption NorthWest "$font_bold" 11 196 221 "Dis. EQ"
    caption NorthWest "$font_bold" 11 196 252 "Delay R."
    caption NorthWest "$font_bold" 11 196 270 "Invert R"
    caption NorthWest "$font_regular" 9 112 224 "Tone EQ"
    caption NorthWest "$font_regular" 9 112 254 "Right"
    caption NorthWest "$font_regular" 9 112 265 "channel"
    args+=(-stroke "$ink_dim" -strokewidth "$(len 1)"
        -draw "$(line 156,252 162,252)" -draw "$(line 162,252 162,283)"
        -draw "$(line 156,283 162,283)" -draw "$(line 162,267 166,267)"
        -draw "$(line 156,229 166,229)"
        -stroke none -fill "$ink")
    caption NorthWest "$font_bold" 11 155 295 "Method"
    "$im" "${args[@]}" -alpha off -type truecolor -compress None "BMP3:$out/background$tag.bmp"
}

# Appends the lamp of a switch frame, centred at (cx, cy) with radius r.
add_lamp() {
    local cx=$1 cy=$2 r=$3 lit=$4
    if [ "$lit" = 1 ]; then
        args+=(-fill '#6b3e0c' -draw "$(disc "$cx,$cy" $((r + 2)))"
            -fill '#ffb43c' -draw "$(disc "$cx,$cy" "$r")"
            -fill '#fff2b8' -draw "$(disc "$((cx - 1)),$cy" "$(awk -v r="$r" 'BEGIN { print r / 2 }')")")
    else
        args+=(-fill '#101113' -draw "$(disc "$cx,$cy" $((r + 1)))"
            -fill '#4a3216' -draw "$(disc "$cx,$cy" "$r")"
            -fill '#6a5032' -draw "$(disc "$((cx - 1)),$(awk -v c="$cy" 'BEGIN { print c - 1.5 }')" 1)")
    fi
}

# One frame of a switch strip: plate, lamp (off or on) and caption.
draw_switch_frame() {
    local h=$1 lit=$2 caption=$3 file=$4
    local r cy size text_colour=$ink_dim
    if [ "$h" -ge 24 ]; then r=6; size=12; elif [ "$h" -ge 18 ]; then r=5; size=11; else r=4; size=10; fi
    cy=$(awk -v h="$h" 'BEGIN { printf "%.1f", (h - 1) / 2 }')
    [ "$lit" = 0 ] || text_colour=$ink
    args=(-size "$(dims 105 "$h")" gradient:'#3a3f47'-'#2a2e34'
        -stroke '#565c66' -strokewidth "$(len 1)" -draw "$(line 0,0 104,0)" -draw "$(line 0,0 0,$((h - 1)))"
        -stroke '#15171a' -draw "$(line 104,0 104,$((h - 1)))" -draw "$(line 0,$((h - 1)) 104,$((h - 1)))"
        -stroke none)
    add_lamp $((r + 7)) "$cy" "$r" "$lit"
    args+=(-fill "$text_colour")
    caption West "$font_bold" "$size" $((2 * r + 14)) 0 "$caption" "$h"
    "$im" "${args[@]}" -alpha off "$file"
}

# 110, 111, 112: switch strips, frame 0 off and frame 1 on, side by side.
draw_switch() {
    local h=$1 caption=$2 name=$3
    draw_switch_frame "$h" 0 "$caption" "$work/${name}_0.png"
    draw_switch_frame "$h" 1 "$caption" "$work/${name}_1.png"
    "$im" "$work/${name}_0.png" "$work/${name}_1.png" +append -alpha off -type truecolor \
        -compress None "BMP3:$out/$name$tag.bmp"
}

# 117: the method display, one 61 x 15 frame per method.
draw_method() {
    local w=61 h=15 frames=() name i=0
    for name in Normal Bright Plastique; do
        args=(-size "$(dims $w $h)" xc:'#15130f'
            -stroke '#3a342a' -strokewidth "$(len 1)" -fill none -draw "$(frame 0,0 $((w - 1)),$((h - 1)))"
            -stroke none -fill '#ffb347')
        caption Center "$font_condensed" 11 0 0 "$name" $h
        "$im" "${args[@]}" -alpha off "$work/method_$i.png"
        frames+=("$work/method_$i.png")
        i=$((i + 1))
    done
    "$im" "${frames[@]}" +append -alpha off -dither None -colors 256 -type palette \
        -compress None "BMP3:$out/method$tag.bmp"
}

# 113: the about-box picture, 286 x 201.
draw_about() {
    local ticks=() a from to
    for a in "${tick_angles[@]}"; do
        read -r from to <<<"$(tick_line 234 70 "$a" 27 32)"
        ticks+=(-draw "$(wide_line "$from" "$to")")
    done
    args=(-size "$(dims 286 201)" gradient:"$panel"-"$band"
        -stroke "$accent" -strokewidth "$(len 2)" -fill none -draw "$(wide_line 14,112 272,112)"
        -stroke "$well_shadow" -strokewidth "$(len 1)" -fill "$well_floor" -draw "$(ring 234,70 24)"
        -stroke "$ink" -strokewidth "$(len 2)" -fill none "${ticks[@]}"
        -stroke '#1c1c1e' -strokewidth "$(len 2)" -fill '#d9d3c5' -draw "$(ring 234,70 18)"
        -stroke '#9b2f10' -strokewidth "$(len 3)" -draw "$(wide_line 234,70 246,58)"
        -stroke none -fill "$ink" -kerning "$(len 3)")
    caption NorthWest "$font_bold" 13 16 28 "VELQUARD"
    args+=(-kerning 0 -fill "$accent_dark")
    caption NorthWest "$font_oblique" 40 17 47 "FUZZ"
    args+=(-fill "$accent")
    caption NorthWest "$font_oblique" 40 15 45 "FUZZ"
    args+=(-fill "$ink")
    caption NorthWest "$font_bold" 14 16 124 "Velquard Fuzz"
    caption NorthWest "$font_regular" 11 16 145 "Version 1.0"
    caption NorthWest "$font_regular" 11 16 160 "Stereo fuzz distortion, VST 2 effect"
    args+=(-fill "$ink_dim")
    caption NorthWest "$font_regular" 11 16 178 "Velquard Software"
    "$im" "${args[@]}" -alpha off -type truecolor -compress None "BMP3:$out/about$tag.bmp"
}

# Checks what the loader needs: 40-byte info header, bottom-up, uncompressed, the 1x size
# times the scale, the depth, and a full 256-entry palette on 8-bit files.
check_bmp() {
    local file=$1 want_w=$(($2 * scale)) want_h=$(($3 * scale)) want_bits=$4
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
    # The pointer is painted in pure red over the knob face, so the art must not use it.
    [ "$("$im" "$file" -alpha off -fill black +opaque '#ff0000' -format '%[max]' info:)" = 0 ] ||
        die "$file: has pure red pixels"
}

# Draws the mock editor from the drawn bitmaps: knob faces with red pointers and button
# frames for the first factory program, as the editor's controls would paint them.
draw_preview() {
    local args=("$out/background$tag.bmp") i dx dy pivot
    local values=(0.5 0.35 0.5 0.5208333 0.4375 0.625)
    for i in 0 1 2 3 4 5; do
        read -r dx dy <<<"$(awk -v v="${values[i]}" -v r=$((13 * scale)) 'BEGIN {
            pi = 3.141593; a = 1.5 * pi * v - pi / 4
            printf "%d %d", int(cos(a) * r), int(sin(a) * r) }')"
        pivot=$(pt $((knob_x[i] + 15)),$((knob_y[i] + 15)))
        args+=("$out/knob$tag.bmp" -geometry "$(at "${knob_x[i]}" "${knob_y[i]}")" -composite
            -stroke '#ff0000' -strokewidth "$(len 2)"
            -draw "line $pivot $(awk -v p="$pivot" -v dx="$dx" -v dy="$dy" \
                'BEGIN { split(p, c, ","); printf "%.6g,%.6g", c[1] - dx, c[2] - dy }')")
    done
    # Dis. EQ off, Delay R. on, Invert R on, method Normal.
    args+=(\( "$out/diseq$tag.bmp" -crop "$(dims 105 26)$(at 0 0)" \) -geometry "$(at 170 216)" -composite
        \( "$out/delay$tag.bmp" -crop "$(dims 105 20)$(at 105 0)" \) -geometry "$(at 170 250)" -composite
        \( "$out/invert$tag.bmp" -crop "$(dims 105 16)$(at 105 0)" \) -geometry "$(at 170 270)" -composite
        \( "$out/method$tag.bmp" -crop "$(dims 61 15)$(at 0 0)" \) -geometry "$(at 210 294)" -composite)
    "$im" "${args[@]}" "$preview/editor$tag.png"
    "$im" "$preview/editor$tag.png" -scale 300% "$preview/editor_x3$tag.png"
    for f in background knob delay diseq invert method about; do
        "$im" "$out/$f$tag.bmp" -scale 400% "$preview/$f$tag.png"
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

check_bmp "$out/background$tag.bmp" 288 325 24
check_bmp "$out/knob$tag.bmp" 32 32 8
check_bmp "$out/delay$tag.bmp" 210 20 24
check_bmp "$out/diseq$tag.bmp" 210 26 24
check_bmp "$out/invert$tag.bmp" 210 16 24
check_bmp "$out/method$tag.bmp" 183 15 8
check_bmp "$out/about$tag.bmp" 286 201 24

[ -z "$preview" ] || draw_preview
