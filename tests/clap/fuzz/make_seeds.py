#!/usr/bin/env python3
"""Writes the hand-made seeds of the CLAP fuzz target into tests/clap/fuzz/corpus/ (or the
directory given): one small file per kind of call, in the byte format that clap_fuzz.cpp
decodes."""
import math
import os
import struct
import sys

# Call kinds, in the order of CallKind in clap_fuzz.cpp; NEW_INSTANCE is kNewInstance.
(ACTIVATE, DEACTIVATE, START, STOP, RESET, PROCESS, FLUSH, LOAD, SAVE, TEXTS, PARAM_INFO, LATENCY,
 EXTENSION, PROCESS_AGAIN) = range(14)
NEW_INSTANCE = 0xFE
HOST_ALL = 0x07  # params and latency extensions, request callbacks
PARAM_VALUE_SIZE = 56
QUALITY = 10
DEFAULTS = [65.0, 35.0, 1.0, 1.0, -3.0, 6.0, 0.0, 1.0, 1.0, 0.0]


def raw_float(f):
    return b"\xC0" + struct.pack("<f", f)


def raw_double(d):
    return b"\xF0" + struct.pack("<d", d)


def rate(r):
    return b"\x80" + struct.pack("<d", r)  # sampleRate: 0x80 and up read any bits


def activate(r=48000.0, min_frames=1, max_frames=4096):
    return bytes([ACTIVATE]) + rate(r) + struct.pack("<HI", min_frames, max_frames)


def sine(amplitude=raw_float(0.5), period=98):
    return b"\x02" + amplitude + bytes([period])


def const(value):
    return b"\x01" + value


def noise_with(special, at=17):
    return b"\x04" + raw_float(0.5) + b"\x07" + struct.pack("<H", at) + special


def event(pid, value, time=0, size_sel=0, shape=0x00, space=None, etype=None, flags=0):
    out = bytes([shape, size_sel, time])
    if shape >= 0xE0:
        out += struct.pack("<H", space)
    if shape >= 0xC0:
        out += bytes([etype])
    return out + bytes([flags, pid]) + value


NULL_EVENT = b"\xFF"


def events(*items):
    return bytes([len(items)]) + b"".join(items)


# layout: input channels (bits 0-1), output channels (bits 2-3), in place (0x10), no input
# pointer array (0x20), no output pointer array (0x40), null channel pointers follow (0x80)
STEREO = 2 | (2 << 2)


def process(frames, layout=STEREO, signals=None, evs=events(), in_bus=1, out_bus=1, holes=None):
    out = bytes([PROCESS]) + struct.pack("<H", frames) + bytes([layout])
    if layout & 0x80:
        out += bytes([holes])
    if signals is None:
        signals = [sine(), sine(raw_float(0.25), 31), sine()]
    out += b"".join(signals[c] for c in range(layout & 3) if not (holes or 0) & (1 << c))
    return out + evs + bytes([in_bus, out_bus])


def state_load(records, chunk=0, fail_at=0xFF, truncate=None):
    kind = 2 if truncate is not None else 0
    out = bytes([LOAD, kind, len(records)])
    for pid, value in records:
        out += bytes([pid]) + raw_double(value)
    if truncate is not None:
        out += bytes([truncate])
    return out + bytes([chunk, fail_at])


def raw_load(data, chunk=0, fail_at=0xFF):
    return bytes([LOAD, 1]) + struct.pack("<H", len(data)) + data + bytes([chunk, fail_at])


def texts(pid, value, capacity, typed):
    return bytes([TEXTS, pid]) + value + bytes([capacity, len(typed)]) + typed


def seeds():
    start = bytes([HOST_ALL]) + activate() + bytes([START])
    s = {}
    s["draft_host"] = b"\x80" + activate()
    s["bare_host"] = b"\x00" + activate() + process(64) + bytes([SAVE, LATENCY])
    s["blocks"] = start + process(512) + process(1) + process(0) + process(8192) + bytes([STOP, DEACTIVATE])
    s["every_param_sorted"] = start + process(512, evs=events(
        *[event(i, raw_double(v), time=10 * i + 1) for i, v in enumerate([30.0, 100.0, 2.0, 24.0, -24.0, 24.0, 1.0, 0.0, 0.0, 2.0])]))
    s["unsorted_times"] = start + process(256, evs=events(
        event(0, raw_double(40.0), time=200), event(1, raw_double(80.0), time=3), event(9, raw_double(1.0), time=0xEF),
        event(7, raw_double(1.0), time=100)))
    s["non_finite_values"] = start + process(256, evs=events(
        *[event(i, raw_double(v)) for i, v in ((0, math.nan), (1, math.inf), (2, -math.inf), (3, 1e308), (9, -1e308))]))
    s["ids_out_of_range"] = start + process(64, evs=events(
        event(11, raw_double(1.0)), event(12, raw_double(1.0)), event(13, raw_double(1.0))))
    s["wrong_sizes"] = start + process(64, evs=events(
        *[event(0, raw_double(50.0), size_sel=sel) for sel in range(1, 9)], NULL_EVENT))
    s["other_types_and_spaces"] = start + process(64, evs=events(
        *[event(0, raw_double(50.0), shape=0xC0, etype=t) for t in range(14)],
        event(0, raw_double(50.0), shape=0xE0, space=1, etype=5)))
    s["quality_on_off"] = start + process(300, evs=events(event(QUALITY, raw_double(1.0), time=100))) + \
        bytes([LATENCY]) + process(300) + bytes([DEACTIVATE]) + activate() + bytes([LATENCY]) + \
        process(300, evs=events(event(QUALITY, raw_double(0.0), time=5))) + bytes([LATENCY])
    s["quality_nan_input"] = start + process(64, evs=events(event(QUALITY, raw_double(1.0)))) + \
        process(64, signals=[noise_with(b"\x0B"), sine()]) + process(64) + process(64) + process(1) + process(1)
    s["nan_then_finite"] = start + process(300, signals=[noise_with(b"\x0B"), sine()]) + process(300) + process(300)
    s["huge_input"] = start + process(512, signals=[const(b"\x10"), const(b"\x10")]) + process(512) + process(512)
    for layout in (0x10 | STEREO, 1 | (2 << 2), 0 | (2 << 2), 2 | (1 << 2), 2, 0x20 | STEREO, 0x40 | STEREO, 3 | (3 << 2)):
        s[f"layout_{layout:02x}"] = start + process(128, layout=layout) + process(128, layout=layout)
    s["null_channel_pointers"] = start + b"".join(process(64, layout=0x80 | STEREO, holes=h) for h in (1, 2, 0x10, 0x20, 0x11))
    s["no_buses"] = start + process(64, in_bus=0) + process(64, out_bus=0) + process(0, out_bus=0)
    for r in (0.0, -1.0, 1.0, 199.0, 1e9, 1e300, math.inf, math.nan, 5e-324, 384000.0):
        tag = str(r).replace(".", "_").replace("-", "m")
        s[f"rate_{tag}"] = bytes([HOST_ALL]) + activate(r) + bytes([START]) + process(1024) + process(1024)
    s["activation_cycles"] = bytes([HOST_ALL]) + activate() + activate() + bytes([DEACTIVATE, DEACTIVATE]) + \
        activate(96000.0) + bytes([RESET]) + process(64) + bytes([STOP, START, DEACTIVATE]) + process(64)
    full = [(i, v) for i, v in enumerate(DEFAULTS)] + [(QUALITY, 1.0)]
    s["load_full_state"] = start + state_load(full) + process(64) + bytes([SAVE])
    s["load_inactive_chunked"] = bytes([HOST_ALL]) + state_load(full, chunk=3) + bytes([SAVE]) + activate() + process(64)
    s["load_refused"] = start + state_load([(0, 29.0)]) + state_load([(0, 40.0), (0, 40.0)]) + \
        state_load(full, truncate=5) + state_load(full, fail_at=2) + raw_load(b"VQFZ") + raw_load(b"") + bytes([SAVE])
    s["flush"] = bytes([HOST_ALL, FLUSH]) + events(event(0, raw_double(80.0)), event(QUALITY, raw_double(1.0))) + b"\x01" + \
        activate() + bytes([FLUSH]) + events(event(9, raw_double(2.0))) + b"\x00" + bytes([LATENCY])
    s["texts"] = bytes([HOST_ALL]) + b"".join(
        texts(i, raw_double(v), cap, t) for i, v, cap, t in (
            (0, 65.0, 64, b"65 dB"), (2, 0.0, 7, b"-oo"), (2, 2.0, 3, b"6.020599 dB"), (9, 2.0, 10, b"Plastique"),
            (9, 2.0, 9, b"Plastiqu"), (QUALITY, 1.0, 5, b"High"), (QUALITY, 0.0, 8, b"standard"), (11, 0.0, 64, b"1")))
    s["info_and_extensions"] = bytes([HOST_ALL]) + b"".join(bytes([PARAM_INFO, i]) for i in range(13)) + \
        b"".join(bytes([EXTENSION, i]) for i in range(6))
    s["new_instances"] = start + process(64) + bytes([NEW_INSTANCE]) + activate() + process(64) + bytes([NEW_INSTANCE])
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
