#!/usr/bin/env python3
"""Writes the hand-made seeds of the VST 3 fuzz target into tests/vst3/fuzz/corpus/ (or the
directory given): one small file per kind of call, in the byte format that vst3_fuzz.cpp
decodes."""
import math
import os
import struct
import sys

# Call kinds, in the order of CallKind in vst3_fuzz.cpp.
(SETUP, ARRANGEMENTS, ACTIVE, PROCESSING, PROCESS, PROCESS_AGAIN, LOAD_STATE, SAVE_STATE, SET_PARAMETER,
 TEXTS, CONVERSIONS, QUERIES, REINITIALIZE, MESSAGE) = range(14)
QUALITY, BYPASS, PROGRAM = 10, 11, 12
DEFAULTS = [65.0, 35.0, 1.0, 1.0, -3.0, 6.0, 0.0, 1.0, 1.0, 0.0]
STEREO, MONO, EMPTY = 0, 1, 2  # indexes into the target's arrangement table


def raw_float(f):
    return b"\xC0" + struct.pack("<f", f)


def raw_double(d):
    return b"\xF0" + struct.pack("<d", d)


def rate(r):
    return b"\x80" + struct.pack("<d", r)


def setup(r=48000.0, sample_size=0, max_block=4096, mode=0):
    size = bytes([sample_size]) if sample_size in (0, 1) else b"\xF0" + struct.pack("<i", sample_size)
    return bytes([SETUP, mode]) + size + struct.pack("<i", max_block) + rate(r)


def arrangements(ins=(STEREO, STEREO), outs=(STEREO, STEREO), num_ins=1, num_outs=1, null_ins=False, null_outs=False):
    counts = num_ins | (num_outs << 2) | (0x10 if null_ins else 0) | (0x20 if null_outs else 0)
    return bytes([ARRANGEMENTS, *ins, *outs, counts])


def active(on):
    return bytes([ACTIVE, 1 if on else 0])


def processing(on):
    return bytes([PROCESSING, 1 if on else 0])


def sine(amplitude=raw_float(0.5), period=98):
    return b"\x02" + amplitude + bytes([period])


def noise_with(special, at=17):
    return b"\x04" + raw_float(0.5) + b"\x07" + struct.pack("<H", at) + special


def bus(channels=2, silence=None, no_array=False, holes=None):
    shape = channels | (0x40 if silence is not None else 0) | (0x20 if no_array else 0) | (0x10 if holes is not None else 0)
    out = bytes([shape])
    if silence is not None:
        out += struct.pack("<Q", silence)
    if holes is not None:
        out += bytes([holes])
    return out


def point(timing, value):
    return bytes([timing]) + value


def queue(pid, *points, separate=False):
    return bytes([pid, 1 if separate else 0, len(points)]) + b"".join(points)


def changes(*queues):
    return bytes([len(queues)]) + b"".join(queues)


def process(frames, sample_size=32, negative=None, inputs=None, outputs=None, in_place=False, num_ins=1, num_outs=1,
            null_ins=False, null_outs=False, null_changes=False, no_report=False, signals=None, qs=changes()):
    shape = 0x08 if no_report else 0
    if negative is not None:
        shape |= 0x80 | (0x40 if negative == "min" else 0)
    if sample_size == 64:
        shape |= 0x20
    elif sample_size != 32:
        shape |= 0x30
    out = bytes([PROCESS, shape]) + struct.pack("<H", frames)
    if negative is not None and negative != "min":
        out += bytes([negative])
    if sample_size not in (32, 64):
        out += struct.pack("<i", sample_size)
    inputs = inputs or [bus(), bus()]
    outputs = outputs or [bus(), bus()]
    layout = (1 if in_place else 0) | (num_ins << 1) | (num_outs << 3) | (0x20 if null_ins else 0) | \
        (0x40 if null_outs else 0) | (0x80 if null_changes else 0)
    out += b"".join(inputs) + b"".join(outputs) + bytes([layout])
    channels = inputs[0][0] & 0x03 if not inputs[0][0] & 0x80 else 0
    if not inputs[0][0] & 0x20:
        holes = inputs[0][-1] if inputs[0][0] & 0x10 else 0
        signals = signals or [sine(), sine(raw_float(0.25), 31), sine()]
        out += b"".join(signals[c] for c in range(channels) if not holes & (1 << c))
    return out + qs


def state_records(records, where=0, chunk=0, fail_at=0xFF, truncate=None):
    kind = 2 if truncate is not None else 0
    out = bytes([LOAD_STATE, where, kind, len(records)])
    for pid, value in records:
        out += bytes([pid]) + raw_double(value)
    if truncate is not None:
        out += bytes([truncate])
    return out + bytes([chunk, fail_at])


def state_raw(data, where=0, chunk=0, fail_at=0xFF):
    return bytes([LOAD_STATE, where, 1]) + struct.pack("<H", len(data)) + data + bytes([chunk, fail_at])


def set_parameter(pid, value):
    return bytes([SET_PARAMETER, pid]) + value


def texts(pid, value, typed):
    return bytes([TEXTS, pid]) + value + bytes([len(typed)]) + typed


def seeds():
    start = setup() + arrangements() + active(True) + processing(True)
    s = {}
    s["blocks"] = start + process(512) + process(1) + process(0) + process(8192) + processing(False) + active(False)
    s["every_param"] = start + process(512, qs=changes(
        *[queue(i, point(10 * i + 1, raw_double(v))) for i, v in enumerate([0.0, 1.0, 1.0, 0.0, 1.0, 0.5, 1.0, 0.0, 0.0, 1.0])]))
    s["points_unsorted_and_outside"] = start + process(256, qs=changes(
        queue(0, point(200, raw_double(0.2)), point(3, raw_double(0.8)), point(0xF0, b"") + struct.pack("<i", -5) + raw_double(0.5)),
        queue(1, point(0xF0, b"") + struct.pack("<i", 1 << 30) + raw_double(0.1))))
    s["non_finite_points"] = start + process(256, qs=changes(
        *[queue(i, point(5, raw_double(v))) for i, v in ((0, math.nan), (1, math.inf), (2, -math.inf), (3, 1e308), (9, -5.0))]))
    s["ids_out_of_range_and_duplicates"] = start + process(64, qs=changes(
        queue(13, point(1, raw_double(1.0))), queue(0, point(1, raw_double(1.0))), queue(0, point(2, raw_double(0.0)), separate=True),
        queue(5), b"\xF0" + struct.pack("<I", 0xFFFFFFFF) + b"\x00\x01" + point(1, raw_double(1.0))))
    s["program_and_bypass"] = start + process(512, qs=changes(
        queue(PROGRAM, point(10, raw_double(0.5)), point(200, raw_double(1.0))), queue(BYPASS, point(100, raw_double(1.0))))) + \
        process(512, qs=changes(queue(BYPASS, point(50, raw_double(0.0)))))
    s["quality"] = start + process(300, qs=changes(queue(QUALITY, point(100, raw_double(1.0))))) + bytes([QUERIES, 0, 1]) + \
        process(300, signals=[noise_with(b"\x0B"), sine()]) + process(300) + process(300)
    s["nan_then_finite"] = start + process(300, signals=[noise_with(b"\x0B"), sine()]) + process(300) + process(300)
    s["sample_size_64"] = setup(sample_size=1) + arrangements() + active(True) + processing(True) + \
        process(256, sample_size=64) + process(256, sample_size=7) + process(256)
    s["negative_counts"] = start + process(64, negative=5) + process(64, negative="min") + process(64)
    s["silence_flags"] = start + process(128, inputs=[bus(silence=3), bus()], outputs=[bus(silence=0xFFFFFFFFFFFFFFFF), bus()])
    s["in_place"] = start + process(128, in_place=True) + process(128, in_place=True)
    s["mono_and_no_channels"] = start + process(64, inputs=[bus(1), bus()]) + process(64, outputs=[bus(1), bus()]) + \
        process(64, inputs=[bus(0), bus()]) + process(64, outputs=[bus(3), bus()]) + process(64, inputs=[bus(3), bus()])
    s["missing_buffers"] = start + process(64, num_ins=0) + process(64, num_outs=0) + process(64, null_ins=True) + \
        process(64, null_outs=True) + process(64, inputs=[bus(no_array=True), bus()]) + \
        process(64, outputs=[bus(holes=2), bus()]) + process(64, inputs=[bus(holes=1), bus()]) + process(0, num_outs=0)
    s["flush"] = start + process(0, num_ins=0, num_outs=0, qs=changes(queue(0, point(0, raw_double(0.3))))) + \
        process(0, null_changes=True)
    s["arrangements"] = arrangements(ins=(MONO, STEREO)) + arrangements(num_ins=0) + arrangements(num_outs=2) + \
        arrangements(null_ins=True) + arrangements(outs=(EMPTY, STEREO)) + bytes([ARRANGEMENTS, 3, 4, 3, 4, 0x05])
    for r in (0.0, -1.0, 1.0, 199.0, 1e9, math.inf, math.nan, 5e-324):
        tag = str(r).replace(".", "_").replace("-", "m")
        s[f"rate_{tag}"] = setup(r) + arrangements() + active(True) + processing(True) + process(1024) + process(1024)
    s["active_orders"] = processing(True) + process(64) + active(True) + active(True) + setup(96000.0) + process(64) + \
        active(False) + process(64) + bytes([REINITIALIZE]) + process(64) + active(True) + processing(False) + process(64)
    full = [(i, v) for i, v in enumerate(DEFAULTS)] + [(QUALITY, 1.0), (BYPASS, 1.0), (PROGRAM, 4.0)]
    for where in range(3):
        s[f"state_full_{where}"] = start + state_records(full, where=where) + process(64) + bytes([SAVE_STATE])
        s[f"state_chunked_{where}"] = state_records(full, where=where, chunk=1) + start + process(64)
        s[f"state_refused_{where}"] = start + state_records([(0, 29.0)], where=where) + \
            state_records(full, where=where, truncate=5) + state_records(full, where=where, fail_at=3) + \
            state_raw(b"VQFZ", where=where) + state_raw(b"", where=where) + bytes([SAVE_STATE])
    s["set_parameters"] = b"".join(set_parameter(i, raw_double(v)) for i, v in (
        (0, 0.5), (PROGRAM, 0.5), (PROGRAM, 0.5), (QUALITY, 1.0), (QUALITY, 1.0), (BYPASS, 1.0), (13, 1.0), (2, math.nan),
        (3, -1.0), (4, 2.0)))
    s["texts"] = b"".join(texts(i, raw_double(v), t) for i, v, t in (
        (0, 0.5, b"65 dB"), (2, 0.0, b"-oo"), (9, 1.0, b"Plastique"), (QUALITY, 1.0, b"High"), (BYPASS, 0.0, b"Off"),
        (PROGRAM, 0.5, b"x-bass"), (PROGRAM, 1.0, b"Blackou"), (13, 0.0, b"1"), (1, math.nan, b"nan")))
    s["conversions_and_queries"] = b"".join(bytes([CONVERSIONS, i]) + raw_double(v) for i in range(14) for v in (0.0, 1.0, math.nan)) + \
        b"".join(bytes([QUERIES, i, 1]) for i in range(14))
    # The controller's quality message: on, a block, off, then other ids, no value, none at all.
    on, off = struct.pack("<H", 32768 + 1), struct.pack("<H", 32768)
    s["messages"] = start + bytes([MESSAGE, 4]) + on + bytes([QUERIES, 0, 1]) + process(64) + \
        bytes([MESSAGE, 4]) + off + bytes([MESSAGE, 5]) + on + bytes([MESSAGE, 0, MESSAGE, 8, QUERIES, 0, 1]) + process(64)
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
