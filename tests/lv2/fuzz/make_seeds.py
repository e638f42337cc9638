#!/usr/bin/env python3
"""Writes the hand-made seeds of the LV2 fuzz target into tests/lv2/fuzz/corpus/ (or the
directory given): one small file per kind of call, in the byte format that lv2_fuzz.cpp
decodes. Ports are numbered as lv2/lv2_ports.h numbers them: audio 0 to 3, then controls."""
import math
import os
import struct
import sys

# Call kinds, in the order of CallKind in lv2_fuzz.cpp.
CONNECT, CONTROL, RUN, RUN_AGAIN, ACTIVATE, DEACTIVATE, REINSTANTIATE, RUN_WITHOUT_OUTPUT = range(8)
IN_L, IN_R, OUT_L, OUT_R, FIRST_CONTROL = range(5)
NONE, OWN, IN_PLACE = range(3)


def raw_float(f):
    return b"\xC0" + struct.pack("<f", f)


def rate(r):
    return b"\x80" + struct.pack("<d", r)


def instance(r=48000.0, features=1):
    return rate(r) + bytes([features])


def sine(amplitude=raw_float(0.5), period=98):
    return b"\x02" + amplitude + bytes([period])


def noise_with(special, at=17):
    return b"\x04" + raw_float(0.5) + b"\x07" + struct.pack("<H", at) + special


def run(frames, signals=(sine(), sine(raw_float(0.25), 31))):
    """A run with both inputs connected (pass fewer signals after disconnecting one)."""
    if frames > 8192:
        head = b"\xF0" + struct.pack("<I", frames)
    else:
        head = b"\x00" + struct.pack("<H", frames)
    return bytes([RUN]) + head + b"".join(signals)


def connect(port, how):
    if port < 0xF0:
        return bytes([CONNECT, port, how])
    return bytes([CONNECT, 0xF0]) + struct.pack("<I", port) + bytes([how])


def control(index, value):
    """Control port FIRST_CONTROL + index (modulo the number of controls) set to any float bits."""
    return bytes([CONTROL, index, 1]) + value


def seeds():
    s = {}
    start = instance() + bytes([ACTIVATE])
    s["runs"] = start + run(512) + run(1) + run(0) + run(8192) + run(65536) + bytes([DEACTIVATE])
    s["every_control_extremes"] = start + b"".join(
        control(i, raw_float(v)) + run(256) for i in range(12) for v in (0.0, 1e30, -1e30, math.nan, math.inf))
    s["every_control_in_range"] = start + b"".join(control(i, raw_float(v)) for i, v in enumerate(
        (100.0, 100.0, 2.0, 24.0, -24.0, 24.0, 1.0, 1.0, 1.0, 2.0, 1.0))) + run(1024) + run(1024)
    s["quality_like_controls"] = start + control(10, raw_float(1.0)) + run(300) + run(300) + control(10, raw_float(0.0)) + \
        run(300, signals=(noise_with(b"\x0B"), sine())) + run(300) + run(300)
    s["nan_then_finite"] = start + run(300, signals=(noise_with(b"\x0B"), sine())) + run(300) + run(300) + run(1)
    s["in_place"] = start + connect(OUT_L, IN_PLACE) + connect(OUT_R, IN_PLACE) + run(512) + run(512)
    s["disconnected_inputs"] = start + connect(IN_L, NONE) + run(256, signals=(sine(),)) + connect(IN_R, NONE) + \
        run(256, signals=()) + connect(IN_L, OWN) + run(256, signals=(sine(),))
    s["disconnected_outputs"] = start + connect(OUT_L, NONE) + run(256) + bytes([RUN_WITHOUT_OUTPUT]) + \
        struct.pack("<I", 0xFFFFFFFF) + connect(OUT_L, OWN) + run(256)
    s["disconnected_controls"] = start + b"".join(connect(FIRST_CONTROL + i, NONE) for i in range(12)) + run(256) + \
        b"".join(connect(FIRST_CONTROL + i, OWN) for i in range(12)) + run(256)
    s["ports_beyond"] = start + connect(0x100, OWN) + connect(0xFFFFFFFF, NONE) + run(64)
    s["activation_cycles"] = instance() + run(64) + bytes([ACTIVATE, ACTIVATE, DEACTIVATE, DEACTIVATE]) + run(64) + \
        bytes([ACTIVATE]) + run(64) + bytes([REINSTANTIATE]) + instance(96000.0, 0) + bytes([ACTIVATE]) + run(64)
    for r in (0.0, -1.0, 1.0, 199.0, 1e9, 1e300, math.inf, math.nan, 5e-324, 384000.0):
        tag = str(r).replace(".", "_").replace("-", "m")
        s[f"rate_{tag}"] = instance(r) + bytes([ACTIVATE]) + run(1024) + run(1024)
    return s


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus")
    os.makedirs(out_dir, exist_ok=True)
    for name, data in seeds().items():
        with open(os.path.join(out_dir, "seed_" + name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
