"""32-bit float WAV files with nothing but the standard library, for the LV2 host tests."""
import struct


def write(path, rate, channels, samples):
    """Interleaved samples as a 32-bit float WAV file."""
    data = struct.pack("<%df" % len(samples), *samples)
    fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * 4 * channels, 4 * channels, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)


def read(path):
    """(channels, rate, interleaved samples) of a 32-bit float WAV file; ValueError otherwise."""
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise ValueError("%s is not a WAV file" % path)
    at, fmt = 12, None
    while at + 8 <= len(blob):
        kind, size = blob[at:at + 4], struct.unpack("<I", blob[at + 4:at + 8])[0]
        if kind == b"fmt ":
            fmt = struct.unpack("<HHIIHH", blob[at + 8:at + 24])
        elif kind == b"data":
            if fmt is None or fmt[0] != 3 or fmt[5] != 32:
                raise ValueError("%s is not 32-bit float (format %s)" % (path, fmt))
            count = size // 4
            return fmt[1], fmt[2], struct.unpack("<%df" % count, blob[at + 8:at + 8 + 4 * count])
        at += 8 + size + (size & 1)
    raise ValueError("no data chunk in " + path)
