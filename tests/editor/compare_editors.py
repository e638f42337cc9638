#!/usr/bin/env python3
"""The Linux editor's picture against the Windows editor's, both opened in a host with the
same program, at the same scale (1 or 2, from the pictures' size). Both are drawn from the
same bitmaps, so everything but the knob pointers must be identical: the pointers are lines
that GDI's pen and the X11 editor's own rasteriser draw with slightly different pixels, so
inside each knob's window at most MAX_KNOB_PIXELS pixels may differ at scale 1, and only
towards the pointer's colour. At scale 2 the allowance is scale squared times that: each
unscaled pixel is a 2 x 2 block, and GDI, which centres its pen on whole pixels, cannot
put the doubled pointer's middle between two pixels where the X11 editor puts it, so the
pointer lies half a pixel apart along its whole length.

usage: compare_editors.py WINDOWS.png LINUX.png [MAX_KNOB_PIXELS]
Prints the figures; exits 1 when the pictures differ beyond that."""
import struct
import sys
import zlib

KNOBS = [(36, 50), (126, 50), (217, 51), (38, 132), (98, 132), (159, 133)]
KNOB_SIZE = 32
EDITOR_SIZE = (288, 325)
POINTER = (255, 0, 0)


def read_png(path):
    """8-bit RGB PNGs as the screenshot tools write them (filter type 0 on every row)."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("compare_editors.py: %s is no PNG" % path)
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + size]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour != 2:
                sys.exit("compare_editors.py: %s is not 8-bit RGB" % path)
        elif kind == b"IDAT":
            idat += body
        at += 12 + size
    raw = zlib.decompress(idat)
    stride = 3 * width + 1
    pixels = []
    for y in range(height):
        row = raw[y * stride:(y + 1) * stride]
        if row[0] != 0:
            sys.exit("compare_editors.py: %s uses PNG filters" % path)
        pixels.append([tuple(row[1 + 3 * x:4 + 3 * x]) for x in range(width)])
    return width, height, pixels


def knob_of(x, y, scale):
    for i, (kx, ky) in enumerate(KNOBS):
        if kx * scale <= x < (kx + KNOB_SIZE) * scale and ky * scale <= y < (ky + KNOB_SIZE) * scale:
            return i
    return None


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    limit = int(sys.argv[3]) if len(sys.argv) == 4 else 24
    w1, h1, a = read_png(sys.argv[1])
    w2, h2, b = read_png(sys.argv[2])
    if (w1, h1) != (w2, h2):
        print("sizes differ: %dx%d and %dx%d" % (w1, h1, w2, h2))
        return 1
    scale = w1 // EDITOR_SIZE[0]
    if scale not in (1, 2) or (w1, h1) != (EDITOR_SIZE[0] * scale, EDITOR_SIZE[1] * scale):
        print("%dx%d is the editor at neither scale 1 nor 2" % (w1, h1))
        return 1
    outside, per_knob, not_pointer = 0, [0] * len(KNOBS), 0
    for y in range(h1):
        for x in range(w1):
            if a[y][x] == b[y][x]:
                continue
            knob = knob_of(x, y, scale)
            if knob is None:
                outside += 1
            else:
                per_knob[knob] += 1
                if POINTER not in (a[y][x], b[y][x]):
                    not_pointer += 1
    limit *= scale * scale
    print("%dx%d pixels: %d differ outside the knobs; per knob %s (at most %d allowed); %d of them not the pointer's"
          % (w1, h1, outside, per_knob, limit, not_pointer))
    return 0 if outside == 0 and not_pointer == 0 and max(per_knob) <= limit else 1


if __name__ == "__main__":
    sys.exit(main())
