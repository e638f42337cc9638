#!/usr/bin/env python3
"""WAV helpers of the LMMS render test, reading samples exactly as stored (no converter in
between, which could alter float samples).

  float_wav.py make-input OUT SECONDS
      writes a stereo 32-bit float test signal at 44100 Hz, padded with silence to whole
      256-frame blocks plus one more block (LMMS drops a clip's last partial block), and
      prints the number of frames that carry the signal
  float_wav.py compare LMMS_OUTPUT REFERENCE INPUT FRAMES TOLERANCE
      compares the first FRAMES frames of LMMS's render with the reference render and says
      exactly how they differ; exit status 0 when they agree within TOLERANCE
"""
import math
import struct
import sys

RATE = 44100
BLOCK = 256


def read_wav(path):
    """Returns (rate, channels, frames as a list of tuples of floats)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a RIFF/WAVE file")
    fmt = None
    samples = None
    pos = 12
    while pos + 8 <= len(data):
        chunk_id = data[pos:pos + 4]
        size = struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk_id == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
            if fmt[0] == 0xFFFE and len(body) >= 26:  # extensible: the sub-format decides
                fmt = (struct.unpack("<H", body[24:26])[0],) + fmt[1:]
        elif chunk_id == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError(f"{path}: no fmt or data chunk")
    tag, channels, rate, _, _, bits = fmt
    if tag == 3 and bits == 32:
        values = struct.unpack(f"<{len(samples) // 4}f", samples[:len(samples) // 4 * 4])
    elif tag == 3 and bits == 64:
        values = struct.unpack(f"<{len(samples) // 8}d", samples[:len(samples) // 8 * 8])
    elif tag == 1 and bits == 16:
        values = [v / 32768.0 for v in struct.unpack(f"<{len(samples) // 2}h", samples[:len(samples) // 2 * 2])]
    elif tag == 1 and bits in (24, 32):
        width = bits // 8
        scale = float(1 << (bits - 1))
        values = [int.from_bytes(samples[i:i + width], "little", signed=True) / scale
                  for i in range(0, len(samples) - width + 1, width)]
    else:
        raise ValueError(f"{path}: unsupported sample format {tag}/{bits} bits")
    frames = [tuple(values[i:i + channels]) for i in range(0, len(values) - channels + 1, channels)]
    return rate, channels, frames


def write_float_wav(path, frames):
    payload = b"".join(struct.pack("<ff", left, right) for left, right in frames)
    fmt = struct.pack("<HHIIHH", 3, 2, RATE, RATE * 8, 8, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"fact" + struct.pack("<II", 4, len(frames))
    body += b"data" + struct.pack("<I", len(payload)) + payload
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def test_signal(frames):
    """A plucked-string-like tone on the left, a fifth above on the right, with noise."""
    state = 12345
    out = []
    for n in range(frames):
        t = n / RATE
        envelope = math.exp(-2.5 * t) * min(1.0, n / 200.0)
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        noise = (state / 0x3FFFFFFF - 1.0) * 0.02
        left = sum(math.sin(2 * math.pi * 110 * k * t) / k for k in (1, 2, 3, 5))
        right = sum(math.sin(2 * math.pi * 165 * k * t) / k for k in (1, 2, 4))
        out.append((0.3 * envelope * left + noise, 0.3 * envelope * right - noise))
    return out


def make_input(path, seconds):
    signal_frames = int(float(seconds) * RATE) // BLOCK * BLOCK
    padded = signal_frames + BLOCK + (-signal_frames) % BLOCK
    frames = test_signal(signal_frames) + [(0.0, 0.0)] * (padded - signal_frames)
    write_float_wav(path, frames)
    print(signal_frames)


def last_audible_frame(frames, count):
    for n in range(count - 1, -1, -1):
        if any(abs(v) > 1e-6 for v in frames[n]):
            return n
    return -1


def compare(lmms_path, reference_path, input_path, count, tolerance):
    count = int(count)
    tolerance = float(tolerance)
    rate, channels, rendered = read_wav(lmms_path)
    _, _, reference = read_wav(reference_path)
    _, _, dry = read_wav(input_path)
    if rate != RATE or channels != 2:
        return f"LMMS wrote {channels} channels at {rate} Hz, expected 2 at {RATE}"
    if len(rendered) < count or len(reference) < count:
        return f"too short: LMMS {len(rendered)} frames, reference {len(reference)}, need {count}"

    def max_difference(a, b):
        worst, where = 0.0, 0
        for n in range(count):
            for c in range(2):
                d = abs(a[n][c] - b[n][c])
                if not d <= worst:  # also catches NaN
                    worst, where = d, n
        return worst, where

    if last_audible_frame(reference, count) < count // 2:
        return "the reference render is (nearly) silent: nothing to compare against"
    if max_difference(reference, dry)[0] <= 1e-3:
        return "the reference render equals the dry input: the effect did nothing"
    worst, where = max_difference(rendered, reference)
    if worst <= tolerance:
        print(f"LMMS render matches the reference: largest difference {worst:.3g} "
              f"(tolerance {tolerance:g}) over {count} frames")
        return None
    dry_difference, _ = max_difference(rendered, dry)
    if dry_difference <= 1e-6:
        return "LMMS rendered the dry input: the plug-in did not load or did not process (see the LMMS log)"
    if last_audible_frame(rendered, count) < 0:
        return "LMMS rendered silence: the plug-in produced no output (crashed at once? see the LMMS log)"
    silent_from = last_audible_frame(rendered, count) + 1
    if silent_from < count and last_audible_frame(reference, count) >= silent_from + BLOCK:
        return (f"LMMS output falls silent from frame {silent_from} (block {silent_from // BLOCK}) while the "
                f"reference goes on: the plug-in crashed there (see the LMMS log)")
    return (f"LMMS render differs from the reference by {worst:.6g} at frame {where} "
            f"(LMMS {rendered[where]}, reference {reference[where]}; tolerance {tolerance:g})")


def main(argv):
    if len(argv) == 4 and argv[1] == "make-input":
        make_input(argv[2], argv[3])
        return 0
    if len(argv) == 7 and argv[1] == "compare":
        problem = compare(*argv[2:])
        if problem:
            print("FAIL: " + problem)
            return 1
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
