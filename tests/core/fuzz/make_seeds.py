#!/usr/bin/env python3
"""Writes the hand-made seeds of the state and text fuzz targets into
tests/core/fuzz/corpus/state/ and corpus/text/ (or under the directory given), in the byte
formats that state_fuzz.cpp and text_fuzz.cpp decode. The states and texts are the ones the
CLAP and VST 3 host tests load and type."""
import math
import os
import struct
import sys

NUM_PARAMS = 10
QUALITY, BYPASS, PROGRAM = 10, 11, 12
DEFAULTS = [65.0, 35.0, 1.0, 1.0, -3.0, 6.0, 0.0, 1.0, 1.0, 0.0]


def state(records, version=1, count=None):
    count = len(records) if count is None else count
    out = b"VQFZ" + struct.pack("<II", version, count)
    for pid, value in records:
        out += struct.pack("<Id", pid, value)
    return out


def full_state(quality=0.0, bypass=0.0, program=0.0):
    return state(list(enumerate(DEFAULTS)) + [(QUALITY, quality), (BYPASS, bypass), (PROGRAM, program)])


# --- state_fuzz.cpp: chunk size, failure position, CLAP active flag, then the state ----------

def state_input(body, chunk=0, fail_at=0xFF, active=0):
    return bytes([chunk, fail_at, active]) + body


def state_seeds():
    s = {}
    s["full"] = state_input(full_state(1.0, 1.0, 8.0))
    s["full_chunks_of_1"] = state_input(full_state(), chunk=1)
    s["full_chunks_of_5_active"] = state_input(full_state(1.0), chunk=5, active=1)
    s["clap_saved"] = state_input(state(list(enumerate(DEFAULTS)) + [(QUALITY, 1.0)]))
    s["older_without_quality"] = state_input(state(list(enumerate(DEFAULTS))))
    s["one_record"] = state_input(state([(5, -2.0)]), chunk=3)
    s["reversed_order"] = state_input(state(list(reversed(list(enumerate(DEFAULTS))))))
    s["stream_fails_in_header"] = state_input(full_state(), chunk=4, fail_at=1)
    s["stream_fails_in_records"] = state_input(full_state(), fail_at=5)
    s["trailing_bytes"] = state_input(full_state() + b"more bytes after the state")
    s["truncated"] = state_input(full_state()[:-3])
    s["version_2"] = state_input(state([(0, 40.0)], version=2))
    s["count_0"] = state_input(state([], count=0))
    s["count_65"] = state_input(state([(0, 40.0)] * 65))
    s["count_huge"] = state_input(state([(0, 40.0)], count=0xFFFFFFFF))
    s["fewer_records_than_counted"] = state_input(state([(0, 40.0)], count=2))
    s["nan"] = state_input(state([(0, math.nan)]))
    s["inf"] = state_input(state([(0, math.inf)]))
    s["below_range"] = state_input(state([(0, 29.0)]))
    s["method_3"] = state_input(state([(9, 3.0)]))
    s["method_1_5"] = state_input(state([(9, 1.5)]))
    s["unknown_id"] = state_input(state([(13, 1.0)]))
    s["bypass_2"] = state_input(state([(BYPASS, 2.0)]))
    s["program_half"] = state_input(state([(PROGRAM, 0.5)]))
    s["duplicate"] = state_input(state([(0, 40.0), (0, 50.0)]))
    s["negative_zero"] = state_input(state([(3, -0.0), (6, -0.0)]))
    s["negative_zero_extras"] = state_input(state([(QUALITY, -0.0), (BYPASS, -0.0), (PROGRAM, -0.0)]))
    s["empty"] = state_input(b"")
    return s


# --- text_fuzz.cpp: calls of five kinds -------------------------------------------------------

PLAIN, CORE_WRITERS, CLAP_TEXTS, VST3_TEXTS, CONVERSIONS = range(5)

def text(t):
    """A text as raw bytes (shape bit 7 set), so that the seed holds it as it is."""
    assert len(t) < 72
    return bytes([0x80 | len(t)]) + t


def index(i):
    return bytes([i + 2])  # anyIndex: byte - 2


def pid(i):
    return bytes([i])


def raw_double(d):
    return b"\xF0" + struct.pack("<d", d)  # anyDouble: 0xE0 and up read any bits


def raw_float(f):
    return b"\xC0" + struct.pack("<f", f)  # anyFloat: 0xC0 and up read any bits


def capacity(n):
    return bytes([n]) if n < 72 else b"\xF0" + struct.pack("<H", n)


def plain_reader(i, t):
    return bytes([PLAIN]) + index(i) + text(t)


def core_writer(i, internal, cap=64):
    return bytes([CORE_WRITERS]) + index(i) + raw_float(internal) + capacity(cap)


def clap_texts(i, value, cap, t):
    return bytes([CLAP_TEXTS]) + pid(i) + raw_double(value) + capacity(cap) + text(t)


def vst3_texts(i, normalized, t):
    return bytes([VST3_TEXTS]) + pid(i) + raw_double(normalized) + b"\x00" + text(t)


def conversions(wide, cap, narrow):
    return bytes([CONVERSIONS]) + b"\x00" + text(wide) + capacity(cap) + text(narrow)


TYPED = [  # (parameter, text) as the host tests type them
    (0, b"65 dB"), (0, b" 65.0 "), (0, b"200 dB"), (0, b"65 %"), (0, b"loud"), (0, b""), (0, b"nan"),
    (0, b"inf dB"), (1, b"35.0 %"), (1, b"101"), (2, b"-oo dB"), (2, b"-oo"), (2, b"0.000000 dB"),
    (2, b"6.020599 dB"), (2, b"-inf"), (2, b"20 dB"), (3, b"-24.0 dB"), (5, b"24.5"), (6, b"on"),
    (6, b"OFF"), (7, b"maybe"), (9, b"Plastique"), (9, b"bright"), (9, b"1"), (9, b"Plastiqu"),
    (9, b"Plast"), (9, b"1.5"), (9, b"3"), (8, b"2"), (10, b"High"), (10, b" standard "), (10, b"2"),
    (11, b"on"), (12, b"Blackout"), (12, b"x-bass"), (12, b"Blackou"), (13, b"1"), (-1, b"1"),
]


def text_seeds():
    s = {}
    for n, (i, t) in enumerate(TYPED):
        s[f"typed_{n:02d}"] = plain_reader(i, t) + clap_texts(max(i, 0), 0.5, 64, t) + vst3_texts(max(i, 0), 0.5, t)
    s["core_displays_edges"] = b"".join(
        core_writer(i, v) for i in range(-1, 11) for v in (0.0, 1.0, -1.0, 1e30, math.inf, math.nan, 2.0, 100.0))
    s["core_display_small_buffers"] = b"".join(core_writer(i, 65.0, cap) for i in (0, 2, 9) for cap in (0, 1, 2, 3, 8, 9))
    s["clap_values_edges"] = b"".join(
        clap_texts(i, v, 256, b"") for i in range(0, 12) for v in (0.0, 1.0, 2.0, -24.0, 24.0, 100.0, 30.0, math.nan))
    s["clap_small_buffers"] = b"".join(clap_texts(i, 1.0, cap, b"") for i in (2, 9, 10) for cap in (0, 1, 3, 5, 9))
    s["vst3_values_edges"] = b"".join(
        vst3_texts(i, v, b"") for i in range(0, 14) for v in (0.0, 1.0, 0.5, 1.0 / 3, -1.0, 2.0, math.nan))
    s["vst3_conversions"] = conversions(b"65 dB", 8, b"Vintage combo") + conversions(b"", 0, b"") + \
        conversions(b"x" * 70, 64, b"y" * 70) + conversions(b"\xe9t\xe9", 4, b"\xff\xfe")
    return s


def write(out_dir, seeds):
    os.makedirs(out_dir, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(out_dir, "seed_" + name), "wb") as f:
            f.write(data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus")
    write(os.path.join(root, "state"), state_seeds())
    write(os.path.join(root, "text"), text_seeds())


if __name__ == "__main__":
    main()
