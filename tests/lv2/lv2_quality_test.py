#!/usr/bin/env python3
"""The quality mode through the LV2 bundle in lilv's lv2apply: sines and a plucked string
rendered with the quality port at 0 and at 1 and the presets' values on the other ports,
measured by lv2_quality_measure (alias suppression, harmonics and third-octave balance
against the standard mode, the delay against the latency port). With the quality port at
0 the bundle sounds bit for bit as velquard-render does through the VST 2.x build. Prints
the table of measurements.

usage: lv2_quality_test.py LV2_DIR VELQUARD_RENDER LV2_QUALITY_MEASURE WORK_DIR
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import float_wav  # noqa: E402
from lv2_host_test import PROGRAMS, URI, bundle_presets, lv2_env, run  # noqa: E402

SINE_RATES = (44100, 48000)
FREQUENCIES = (200, 1000, 3000, 5000, 8000)
AMPLITUDES = (0.5, 0.1)  # -6 and -20 dBFS
SINE_PROGRAMS = (0, 1, 2, 4, 7, 8)
BAND_RATES = (44100, 48000, 96000)
BAND_PROGRAMS = (0, 2, 7, 8)
DELAY_RATES = (44100, 48000, 96000)
DELAY_PROGRAMS = (0, 2)

failures = []


def measure(measure_program, args):
    """One row of the table; a missed target is a failure."""
    result = subprocess.run([measure_program] + args, capture_output=True, text=True)
    row = result.stdout.strip()
    print(row if row else result.stderr.strip())
    if result.returncode != 0:
        failures.append(row or " ".join(args))


class Renderer:
    def __init__(self, lv2_dir, render, work, presets):
        self.env = lv2_env(lv2_dir)
        self.render = render
        self.work = work
        self.presets = presets
        self.compared = 0

    def controls(self, program, quality):
        values = sorted(self.presets[PROGRAMS[program]].items())
        return [x for symbol, value in values for x in ("-c", symbol, value)] + ["-c", "quality", str(quality)]

    def lv2(self, source, program, quality):
        out = os.path.join(self.work, "q%d.wav" % quality)
        run(["lv2apply", "-i", source, "-o", out] + self.controls(program, quality) + [URI], self.env)
        return out

    # Both modes; the standard one also checked against the VST 2.x build, bit for bit.
    def both(self, source, program):
        standard, quality = self.lv2(source, program, 0), self.lv2(source, program, 1)
        vst = os.path.join(self.work, "vst.wav")
        run([self.render, "--program", str(program), source, vst])
        a, b = float_wav.read(standard)[2], float_wav.read(vst)[2]
        self.compared += 1
        if a != b:
            failures.append("%s, program %d: quality 0 differs from velquard-render" % (source, program))
            print("FAIL: %s, program %d: quality 0 differs from velquard-render" % (source, program))
        return standard, quality


def main():
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    lv2_dir, render, measure_program, work = (os.path.abspath(p) for p in sys.argv[1:])
    bundle = os.path.join(lv2_dir, "VelquardFuzz.lv2")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    renderer = Renderer(lv2_dir, render, work, bundle_presets(bundle))
    plugin = os.path.join(bundle, "velquard_fuzz.so")

    for rate in SINE_RATES:
        for frequency in FREQUENCIES:
            for amplitude in AMPLITUDES:
                source = os.path.join(work, "sine.wav")
                bin_ = run([measure_program, "sine-input", str(rate), str(frequency), str(amplitude), source]).strip()
                for program in SINE_PROGRAMS:
                    standard, quality = renderer.both(source, program)
                    measure(measure_program, ["sine", str(rate), bin_, str(program), str(amplitude), standard, quality])

    for rate in BAND_RATES:
        source = os.path.join(work, "guitar.wav")
        run([measure_program, "guitar-input", str(rate), "3", source])
        for program in BAND_PROGRAMS:
            standard, quality = renderer.both(source, program)
            measure(measure_program, ["bands", str(rate), str(program), standard, quality])
            if rate in DELAY_RATES and program in DELAY_PROGRAMS:
                measure(measure_program, ["delay", str(rate), str(program), plugin, standard, quality])

    shutil.rmtree(work, ignore_errors=True)
    print("quality 0 against velquard-render: %d renderings compared" % renderer.compared)
    if failures:
        print("%d targets missed" % len(failures), file=sys.stderr)
        return 1
    print("lv2 quality test: all targets met")
    return 0


if __name__ == "__main__":
    sys.exit(main())
