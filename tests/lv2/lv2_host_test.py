#!/usr/bin/env python3
"""The LV2 bundle in hosts that others wrote: its Turtle validates against the LV2 schemas
of Debian's lv2-dev (sord_validate), lilv finds exactly the one plug-in with its ports,
properties and presets (lv2ls, lv2info), and lilv's lv2apply renders through it exactly as
velquard-render does through the VST 2.x library: the defaults, every preset's values as
the bundle states them, other control values, at 44.1 and 96 kHz.

usage: lv2_host_test.py LV2_DIR VELQUARD_RENDER WORK_DIR
(LV2_DIR holds VelquardFuzz.lv2 and nothing else; it becomes LV2_PATH.)
"""
import math
import os
import random
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import float_wav  # noqa: E402

URI = "urn:velquard:fuzz"
PORTS = [  # index, symbol, name, minimum, maximum, default, properties
    (4, "amplify", "Amplify", 30, 100, 65, []),
    (5, "damping", "Damping", 0, 100, 35, []),
    (6, "gain", "Gain", 0, 2, 1, []),
    (7, "low", "Low", -24, 24, 1, []),
    (8, "middle", "Middle", -24, 24, -3, []),
    (9, "high", "High", -24, 24, 6, []),
    (10, "dis_eq", "Dis. EQ", 0, 1, 0, ["toggled"]),
    (11, "delay_r", "Delay R.", 0, 1, 1, ["toggled"]),
    (12, "invert_r", "Invert R", 0, 1, 1, ["toggled"]),
    (13, "method", "Method", 0, 2, 0, ["enumeration", "integer"]),
    (14, "quality", "Quality", 0, 1, 0, ["enumeration", "integer"]),
]
LATENCY_PORT = 15
PROGRAMS = ["Normal Fuzz", "Bright Fuzz", "Plastic Fuzz", "Mono Fuzz", "Blackout", "Smooth and clear",
            "X-Bass", "Trash", "Vintage combo"]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, file=sys.stderr)


def run(args, env=None):
    result = subprocess.run(args, env=env, capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit("command failed (%d): %s\n%s" % (result.returncode, " ".join(args), result.stderr))
    return result.stdout


def lv2_env(lv2_dir):
    env = dict(os.environ)
    env["LV2_PATH"] = lv2_dir
    return env


# --- Turtle and lilv ---------------------------------------------------------------------

def check_schemas(bundle):
    schemas = [f for f in run(["dpkg", "-L", "lv2-dev"]).split() if f.startswith("/usr/lib/lv2/") and f.endswith(".ttl")]
    ours = sorted(os.path.join(bundle, f) for f in os.listdir(bundle) if f.endswith(".ttl"))
    result = subprocess.run(["sord_validate"] + schemas + ours, capture_output=True, text=True)
    report = (result.stdout + result.stderr).strip()
    check(result.returncode == 0 and "Found 0 errors" in report, "sord_validate: " + report)
    print("sord_validate: " + report.splitlines()[-1])


def check_lilv(lv2_dir):
    env = lv2_env(lv2_dir)
    plugins = run(["lv2ls"], env).split()
    check(plugins == [URI], "lv2ls lists %s" % plugins)
    info = run(["lv2info", URI], env)
    check("Name:              Velquard Fuzz" in info, "lv2info: name")
    check("Author:            Velquard Software" in info, "lv2info: maintainer")
    # The class's label comes from lv2-dev's lv2core bundle.
    with_specs = run(["lv2info", URI], lv2_env(lv2_dir + ":/usr/lib/lv2"))
    check("Class:             Distortion" in with_specs, "lv2info: class")
    check("hardRTCapable" in info and "Required Features" not in info, "lv2info: features")
    blocks = re.split(r"\n\tPort (\d+):\n", info)
    ports = {int(blocks[i]): blocks[i + 1] for i in range(1, len(blocks) - 1, 2)}
    check(sorted(ports) == list(range(16)), "lv2info: ports %s" % sorted(ports))
    for index, symbol, direction, kind in [(0, "in_l", "Input", "Audio"), (1, "in_r", "Input", "Audio"),
                                           (2, "out_l", "Output", "Audio"), (3, "out_r", "Output", "Audio")]:
        text = ports.get(index, "")
        check("Symbol:      %s\n" % symbol in text and "#%sPort" % direction in text and "#%sPort" % kind in text,
              "lv2info: audio port %d" % index)
    for index, symbol, name, low, high, default, properties in PORTS:
        text = ports.get(index, "")
        check("Symbol:      %s\n" % symbol in text, "lv2info: port %d symbol" % index)
        check("Name:        %s\n" % name in text, "lv2info: port %d name" % index)
        check("#ControlPort" in text and "#InputPort" in text, "lv2info: port %d type" % index)
        for label, value in [("Minimum", low), ("Maximum", high), ("Default", default)]:
            check("%s:     %f\n" % (label, value) in text, "lv2info: port %d %s" % (index, label))
        for p in properties:
            check("lv2core#" + p in text, "lv2info: port %d property %s" % (index, p))
    for point in ['0 = "Normal"', '1 = "Bright"', '2 = "Plastique"']:
        check(point in ports.get(13, ""), "lv2info: method scale point " + point)
    for point in ['0 = "Standard"', '1 = "High"']:
        check(point in ports.get(14, ""), "lv2info: quality scale point " + point)
    latency = ports.get(LATENCY_PORT, "")
    check("Symbol:      latency\n" in latency and "#ControlPort" in latency and "#OutputPort" in latency,
          "lv2info: latency port")
    check("Designation: http://lv2plug.in/ns/lv2core#latency\n" in latency, "lv2info: latency designation")
    for p in ["integer", "reportsLatency"]:
        check("lv2core#" + p in latency, "lv2info: latency port property " + p)
    check("Has latency:       yes, reported by port %d\n" % LATENCY_PORT in info, "lv2info: latency port found")
    presets = info.split("Presets:", 1)[1].split("\tPort 0:")[0] if "Presets:" in info else ""
    check(sorted(p.strip() for p in presets.strip().splitlines()) == sorted(PROGRAMS), "lv2info: presets")


# The presets as the bundle states them: label -> {symbol: value}, read from its N-Triples.
def bundle_presets(bundle):
    triples = run(["serdi", "-i", "turtle", "-o", "ntriples", os.path.join(bundle, "presets.ttl")])
    subjects = {}
    for line in triples.splitlines():
        m = re.match(r'(\S+) <([^>]+)> (.+) \.$', line)
        if m:
            subjects.setdefault(m.group(1), []).append((m.group(2), m.group(3)))

    def literal(term):
        return re.match(r'"(.*)"', term).group(1)

    presets = {}
    for subject, pairs in subjects.items():
        props = dict((p, o) for p, o in pairs)
        label = props.get("http://www.w3.org/2000/01/rdf-schema#label")
        if not label:
            continue
        values = {}
        for p, o in pairs:
            if p == "http://lv2plug.in/ns/lv2core#port":
                port = dict(subjects[o])
                values[literal(port["http://lv2plug.in/ns/lv2core#symbol"])] = literal(
                    port["http://lv2plug.in/ns/ext/presets#value"])
        presets[literal(label)] = values
    return presets


# --- Audio -------------------------------------------------------------------------------

# Noise, a sawtooth and silence, exact floats, 1.5 s: loud, tonal and decaying parts.
def test_frames(rate):
    rng = random.Random(5)
    frames = []
    for n in range(int(1.5 * rate)):
        if n < rate // 2:
            frames.append((rng.randint(-2 ** 22, 2 ** 22) / 2 ** 23, rng.randint(-2 ** 21, 2 ** 21) / 2 ** 23))
        elif n < rate:
            saw = ((n * 37) % 256 - 128) / 256
            frames.append((saw, 0.0))
        else:
            frames.append((0.0, 0.0))
    return frames


def largest_difference(a, b):
    if len(a) != len(b):
        return math.inf
    worst = 0.0
    for x, y in zip(a, b):
        d = abs(x - y)
        if not d <= worst:
            worst = d if d == d else math.inf
    return worst


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    lv2_dir, render, work = (os.path.abspath(p) for p in sys.argv[1:])  # lilv needs absolute paths
    bundle = os.path.join(lv2_dir, "VelquardFuzz.lv2")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)

    check_schemas(bundle)
    check_lilv(lv2_dir)
    presets = bundle_presets(bundle)
    check(sorted(presets) == sorted(PROGRAMS), "presets.ttl labels: %s" % sorted(presets))

    # (label, lv2apply controls, velquard-render options)
    cases = [("defaults", [], ["--program", "0"])]
    for number, name in enumerate(PROGRAMS):
        controls = [x for symbol, value in sorted(presets.get(name, {}).items()) for x in ("-c", symbol, value)]
        cases.append((name, controls, ["--program", str(number)]))
    changed = {"amplify": ("82.5", "0.75"), "damping": ("25", "0.25"), "low": ("-12", "0.25"),
               "method": ("1", "0.5"), "dis_eq": ("1", "1"), "gain": ("0.5", "0.25")}
    names = {"dis_eq": "dis. eq"}
    cases.append(("changed values",
                  [x for s, (u, _) in changed.items() for x in ("-c", s, u)],
                  [x for s, (_, v) in changed.items() for x in ("--set", "%s=%s" % (names.get(s, s), v))]))
    cases.append(("Plastique, no delay",
                  ["-c", "method", "2", "-c", "delay_r", "0", "-c", "high", "-24"],
                  ["--set", "method=1", "--set", "delay r.=0", "--set", "high=0"]))

    worst = 0.0
    for rate in (44100, 96000):
        source = os.path.join(work, "in_%d.wav" % rate)
        float_wav.write(source, rate, 2, [x for frame in test_frames(rate) for x in frame])
        for label, controls, options in cases:
            lv2_out = os.path.join(work, "lv2.wav")
            vst_out = os.path.join(work, "vst.wav")
            run(["lv2apply", "-i", source, "-o", lv2_out] + controls + [URI], lv2_env(lv2_dir))
            run([render] + options + [source, vst_out])
            a, b = float_wav.read(lv2_out)[2], float_wav.read(vst_out)[2]
            difference = largest_difference(a, b)
            worst = max(worst, difference)
            print("%6d Hz  %-20s largest difference %g over %d samples" % (rate, label, difference, len(a)))
            check(len(a) == len(b) and len(a) == 2 * int(1.5 * rate), "%s at %d Hz: lengths" % (label, rate))
            check(difference == 0.0, "%s at %d Hz: lv2apply differs from the VST 2.x build by %g" %
                  (label, rate, difference))
            check(max(abs(x) for x in a) > 0.05, "%s at %d Hz: silent output" % (label, rate))

    shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d checks failed" % len(failures), file=sys.stderr)
        return 1
    print("lv2 host test: all checks passed (largest difference %g)" % worst)
    return 0


if __name__ == "__main__":
    sys.exit(main())
