#!/usr/bin/env python3
"""The file work of ardour_render_test.sh, which drives Ardour itself.

  ardour_render.py signal DIR
      writes the test signal, 32-bit float at 44.1 kHz: DIR/in.wav in stereo for
      velquard-render and its channels as DIR/in-L.wav and DIR/in-R.wav for the session
  ardour_render.py add-region SESSION_FILE LEFT RIGHT LENGTH
      puts the two mono files (already in the session's audio folder) as one stereo region
      at the start of the session's only playlist, with fades and gain envelope off, and
      makes it the session range; LENGTH is the region's length as Ardour writes a position
  ardour_render.py compare ARDOUR_WAV VELQUARD_WAV
      prints how the two renders compare; exits 1 with the reason when they differ
"""
import os
import random
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import float_wav  # noqa: E402

RATE = 44100
# Silence first. Ardour runs the plug-in on silence from the moment the session loads, so
# the export meets it settled in its idle state (it puts out a small constant bias then),
# while velquard-render starts it fresh; the lead-in lets velquard-render's instance settle
# the same way (it takes about 1,400 frames) and is left out of the comparison.
LEAD_IN = RATE // 4
FRAMES = LEAD_IN + RATE * 3 // 2
TOLERANCE = 1e-6


def test_frames():
    """Lead-in silence, then noise, a sawtooth and silence of half a second each: exact
    floats, loud, tonal and decaying parts, the channels different."""
    rng = random.Random(5)
    frames = [(0.0, 0.0)] * LEAD_IN
    for n in range(RATE * 3 // 2):
        if n < RATE // 2:
            frames.append((rng.randint(-2 ** 22, 2 ** 22) / 2 ** 23, rng.randint(-2 ** 21, 2 ** 21) / 2 ** 23))
        elif n < RATE:
            saw = ((n * 37) % 256 - 128) / 256
            frames.append((saw, -saw / 2))
        else:
            frames.append((0.0, 0.0))
    return frames


def signal(directory):
    frames = test_frames()
    float_wav.write(directory + "/in.wav", RATE, 2, [x for frame in frames for x in frame])
    float_wav.write(directory + "/in-L.wav", RATE, 1, [left for left, _ in frames])
    float_wav.write(directory + "/in-R.wav", RATE, 1, [right for _, right in frames])


def add_region(session_file, left, right, length):
    tree = ET.parse(session_file)
    root = tree.getroot()
    playlists = root.findall("Playlists/Playlist")
    if len(playlists) != 1:
        raise SystemExit("%s has %d playlists, not one" % (session_file, len(playlists)))
    # New object ids above every id the session has handed out, and the counter past them.
    counter = int(root.get("id-counter"))
    ids = [str(counter + k) for k in range(1, 6)]
    root.set("id-counter", str(counter + 6))

    for source_id, name in zip(ids, (left, right)):
        ET.SubElement(root.find("Sources"), "Source", {
            "name": name, "type": "audio", "flags": "", "id": source_id, "take-id": "", "timestamp": "0",
            "natural-position": "a0", "captured-for": "", "channel": "0", "origin": "", "gain": "1"})

    def region(parent, region_id, name, whole_file):
        ET.SubElement(parent, "Region", {
            "name": name, "id": region_id, "type": "audio", "channels": "2",
            "source-0": ids[0], "source-1": ids[1], "master-source-0": ids[0], "master-source-1": ids[1],
            "start": "a0", "length": "%s@a0" % length,
            "sync-position": "a0", "ancestral-start": "a0", "ancestral-length": "a0@a0",
            "whole-file": "1" if whole_file else "0", "automatic": "1" if whole_file else "0",
            "import": "1", "external": "0", "muted": "0", "opaque": "1", "locked": "0", "video-locked": "0",
            "hidden": "0", "position-locked": "0", "sync-marked": "0", "left-of-split": "0",
            "right-of-split": "0", "valid-transients": "0", "stretch": "1", "shift": "1", "layering-index": "0",
            "scale-amplitude": "1", "envelope-active": "0", "fade-in-active": "0", "fade-out-active": "0",
            "default-fade-in": "0", "default-fade-out": "0"})

    region(root.find("Regions"), ids[2], "in", True)        # the whole file, as import leaves it
    region(playlists[0], ids[3], "in.1", False)             # its use on the track
    ET.SubElement(root.find("Locations"), "Location", {
        "id": ids[4], "name": "session", "start": "a0", "end": length, "flags": "IsSessionRange",
        "locked": "0", "timestamp": "0", "cue": "0"})
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)


def compare(ardour_path, velquard_path):
    try:
        a_channels, a_rate, a = float_wav.read(ardour_path)
        v_channels, v_rate, v = float_wav.read(velquard_path)
    except ValueError as e:
        raise SystemExit(str(e))
    if (a_channels, a_rate) != (2, RATE) or (v_channels, v_rate) != (2, RATE):
        raise SystemExit("formats: Ardour %d channels at %d Hz, velquard-render %d channels at %d Hz"
                         % (a_channels, a_rate, v_channels, v_rate))
    if len(a) != len(v) or len(a) != 2 * FRAMES:
        raise SystemExit("lengths: Ardour %d frames, velquard-render %d, input %d"
                         % (len(a) // 2, len(v) // 2, FRAMES))
    start = 2 * LEAD_IN
    worst, at = 0.0, start
    for i in range(start, len(a)):
        d = abs(a[i] - v[i])
        if not d <= worst:          # NaN counts as worst
            worst, at = (d if d == d else float("inf")), i
    peak = max(abs(x) for x in v[start:])
    if peak < 0.05 or max(abs(x) for x in a[start:]) < 0.05:
        raise SystemExit("a render is silent (peaks: Ardour %g, velquard-render %g)"
                         % (max(abs(x) for x in a[start:]), peak))
    if worst > TOLERANCE:
        raise SystemExit("largest difference %g at frame %d of channel %d; %s"
                         % (worst, at // 2, at % 2, describe_mismatch(a, v, start)))
    print("largest difference %g over 2 x %d samples" % (worst, FRAMES - LEAD_IN))


def describe_mismatch(a, v, start):
    """Offset (Ardour late by so many frames) and gain that fit the Ardour render best."""
    best = None
    window = range(start + 128, start + 2 * 8192)
    for lag in range(-64, 65):
        pairs = [(a[i + 2 * lag], v[i]) for i in window]
        num = sum(x * y for x, y in pairs)
        den = sum(y * y for _, y in pairs) or 1.0
        gain = num / den
        residual = max(abs(x - gain * y) for x, y in pairs)
        if best is None or residual < best[2]:
            best = (lag, gain, residual)
    return "best fit: offset %d frames, gain %.6g, leaving %g" % best


if __name__ == "__main__":
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "signal" and len(sys.argv) == 3:
        signal(sys.argv[2])
    elif command == "add-region" and len(sys.argv) == 6:
        add_region(*sys.argv[2:])
    elif command == "compare" and len(sys.argv) == 4:
        compare(*sys.argv[2:])
    else:
        raise SystemExit(__doc__)
