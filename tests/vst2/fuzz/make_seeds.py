#!/usr/bin/env python3
"""Writes the hand-made seeds of the fuzz target into tests/vst2/fuzz/corpus/ (or the directory
given): one small file per kind of call, in the byte format that fuzz_host.cpp decodes."""
import math
import os
import struct
import sys

# Call kinds, in the order of CallKind in fuzz_host.cpp.
DISPATCH, SET_PARAM, GET_PARAM, PROGRAM, SAMPLE_RATE, BLOCK_AND_RATE, PROCESS, QUERY_TEXTS = range(8)

# Indexes into the special-value table of ByteReader::anyFloat.
SPECIAL = {"0": 0, "-0": 1, "1": 2, "-1": 3, "0.5": 4, "1e30": 5, "-1e30": 6, "max": 7, "-max": 8,
           "inf": 9, "-inf": 10, "nan": 11, "denorm": 12, "min": 13, "1e-30": 14, "2": 15}

# Buffer modes, in the order of BufferMode.
(REPLACING, IN_PLACE, NULL_SECOND, NULL_SECOND_IN_PLACE, SHARED_INPUT,
 ACCUMULATE_ZEROED, ACCUMULATE_OVER_DATA, ACCUMULATE_IN_PLACE) = range(8)

OPCODE_TEXT_INPUT = {4, 27, 51}


def raw_float(f):
    return bytes([0xC0]) + struct.pack("<f", f)


def special(name):
    return bytes([SPECIAL[name]])


def index(i):
    if -3 <= i <= 12:
        return bytes([i + 3])
    return bytes([0xF0]) + struct.pack("<i", i)


def value(v):
    if -8 <= v <= 231:
        return bytes([v + 8])
    return bytes([0xF0]) + struct.pack("<i", v)


def rate(r):
    return bytes([0x80]) + struct.pack("<f", r)


def frames(n):
    return struct.pack("<H", n)


def dispatch(opcode, idx=0, val=0, opt=b"\x00", text=b"", null_ptr=False):
    if 0 <= opcode < 59:
        out = bytes([DISPATCH, opcode])
    else:
        out = bytes([DISPATCH, 0xF0]) + struct.pack("<i", opcode)
    out += index(idx) + value(val)
    out += rate(44100.0) if opcode in (10, 43) else opt
    out += bytes([0 if null_ptr else 1])
    if opcode in OPCODE_TEXT_INPUT:
        out += bytes([len(text)]) + bytes(c | 1 for c in text)
    return out


def set_param(idx, f):
    return bytes([SET_PARAM]) + index(idx) + f


def signal_zero():
    return b"\x00"


def signal_const(f):
    return b"\x01" + f


def signal_sine(amplitude, period=98):
    return b"\x02" + amplitude + bytes([period])


def signal_noise(amplitude, seed=7, spike_at=None, spike=b"\x00"):
    kind = 3 if spike_at is None else 4
    return bytes([kind]) + amplitude + bytes([seed]) + struct.pack("<H", spike_at or 0) + spike


def signal_raw(values):
    return b"\x05" + bytes([len(values) - 1]) + b"".join(struct.pack("<f", v) for v in values)


def process(mode, n, a=None, b=None, c=None, d=None):
    out = bytes([PROCESS, mode]) + frames(n)
    out += a or signal_sine(raw_float(0.5))
    out += b or signal_noise(raw_float(0.25))
    if mode == ACCUMULATE_OVER_DATA:
        out += (c or signal_const(raw_float(0.1))) + (d or signal_zero())
    return out


def seeds():
    start = b"\x01"  # the host answers the version query
    s = {}
    s["version_zero"] = b"\x00"
    s["open_close"] = start + dispatch(0) + dispatch(1)

    for first in range(0, 59, 8):
        body = b"".join(dispatch(op, idx=1, val=1) for op in range(first, min(first + 8, 59)) if op != 1)
        s[f"opcodes_{first:02d}_{min(first + 7, 58):02d}"] = start + body
    s["opcodes_out_of_range"] = start + b"".join(
        dispatch(op) for op in (59, 60, 99, -1, -2**31, 2**31 - 1))
    s["editor_opcodes"] = start + b"".join(dispatch(op) for op in (13, 14, 19, 15, 16, 17, 18, 20, 21))

    s["set_program_name_long"] = start + dispatch(4, text=b"A program name far longer than any host allows it to be") + \
        dispatch(5) + dispatch(29, idx=0)
    s["can_do_strings"] = start + dispatch(51, text=b"receiveVstEvents") + dispatch(51, text=b"2in2out") + \
        dispatch(27, idx=0, text=b"0.5")

    for name in ("nan", "inf", "-inf", "max", "1e30", "-1e30", "denorm", "-1", "2"):
        body = b"".join(set_param(i, special(name)) for i in range(10))
        s[f"params_{name}_texts"] = start + body + bytes([QUERY_TEXTS]) + process(REPLACING, 512) + \
            process(REPLACING, 512) + process(REPLACING, 512)
    s["params_out_of_range_index"] = start + set_param(-1, special("1")) + set_param(10, special("1")) + \
        set_param(2**31 - 1, special("nan")) + bytes([GET_PARAM]) + index(-2**31) + bytes([GET_PARAM]) + index(11)
    s["params_raw_bits"] = start + b"".join(
        set_param(i, raw_float(v)) for i, v in enumerate((1e-40, -3.5, 7.0, 1e6, -1e6, 0.3, 0.49999997, 0.5, -0.5, 0.6666667)))

    s["programs_all"] = start + b"".join(
        bytes([PROGRAM]) + value(p) + process(REPLACING, 256) for p in range(-1, 11))
    s["programs_raw"] = start + bytes([PROGRAM]) + value(-2**31) + bytes([PROGRAM]) + value(2**31 - 1)

    for r in (0.0, -1.0, 1.0, 199.0, 200.0, 8000.0, 22050.0, 48000.0, 192000.0, 1e9, 3.4e38,
              math.inf, -math.inf, math.nan, 1e-45):
        tag = str(r).replace(".", "_").replace("-", "m")
        s[f"rate_{tag}"] = start + bytes([SAMPLE_RATE]) + rate(r) + process(REPLACING, 1024) + \
            process(IN_PLACE, 1024) + process(REPLACING, 1024)
    s["block_and_rate"] = start + bytes([BLOCK_AND_RATE]) + frames(0) + rate(96000.0) + \
        bytes([BLOCK_AND_RATE]) + frames(0xFFFF) + rate(math.nan) + process(REPLACING, 64)

    for mode in range(8):
        s[f"buffers_mode{mode}"] = start + process(mode, 7) + process(mode, 513) + process(mode, 1)
    s["block_sizes_edges"] = start + process(REPLACING, 0) + process(REPLACING, 8192) + \
        process(REPLACING, 0xFFFE) + process(ACCUMULATE_ZEROED, 0)
    s["nan_then_finite"] = start + process(REPLACING, 300, a=signal_noise(raw_float(0.5), spike_at=17, spike=special("nan"))) + \
        process(REPLACING, 300) + process(REPLACING, 300) + process(REPLACING, 1)
    s["inf_input_delay_ring"] = start + process(REPLACING, 1, a=signal_const(special("inf"))) + \
        b"".join(process(REPLACING, 1) for _ in range(6)) + process(REPLACING, 400)
    s["huge_input"] = start + process(REPLACING, 512, a=signal_const(special("max")), b=signal_const(special("-max"))) + \
        process(REPLACING, 512) + process(REPLACING, 512)
    s["raw_audio_bits"] = start + process(REPLACING, 64, a=signal_raw([1e-40, -0.0, 1.0, -1.0, 1e3, -1e3]),
                                          b=signal_raw([math.nan, 0.0])) + process(REPLACING, 64)
    s["extreme_params_loud_input"] = start + set_param(0, special("1e30")) + set_param(1, special("-1e30")) + \
        set_param(2, special("1e30")) + set_param(3, special("max")) + set_param(9, special("1")) + \
        process(REPLACING, 2048, a=signal_sine(raw_float(1000.0))) + process(REPLACING, 2048) + process(REPLACING, 2048)
    s["close_then_more"] = start + dispatch(1) + process(REPLACING, 64)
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
