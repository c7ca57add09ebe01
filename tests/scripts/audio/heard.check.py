"""Checks the capture of heard.pi against sox's rendering of its fixtures.

The device mixes to 16-bit stereo at 44100 Hz. The tone played at volume byte
128 on a device volume of 255 (128 × 255 / 255 = 128, -5.98 dB as the device
turns bytes into hundredths of a decibel) and pan byte 200 (voice pan
128 × 200 / 255 = 100, the right side 21.57 dB down) must appear once at
those levels; after the looping hum is stopped the rest is silence."""
import array
import math
import os
import subprocess
import sys

folder = sys.argv[1]


def db_hundredths(volume):
    return max(-10000, int(2000 * math.log10(volume / 255))) if volume else -10000


volume = 128 * 255 // 255
voice_pan = 128 * 200 // 255
pan = voice_pan * 20000 // 255 - 10000
gain = 10 ** (db_hundredths(volume) / 2000)
# A pan below 0 turns the right side down, one above 0 the left.
left = gain * 10 ** (min(0, -pan) / 2000)
right = gain * 10 ** (min(0, pan) / 2000)
print("volume byte", volume, "voice pan", voice_pan)

expected_raw = os.path.join(folder, "expected.raw")
subprocess.run(["sox", "-D", os.path.join(folder, "tone.wav"), "-t", "s16", expected_raw, "remix",
                "1v%.6f" % left, "2v%.6f" % right], check=True)
expected = array.array("h", open(expected_raw, "rb").read())
capture = array.array("h", open(os.path.join(folder, "capture.raw"), "rb").read())
frames = len(expected) // 2


def mismatch(at):
    worst = 0
    for i in range(0, len(expected)):
        worst = max(worst, abs(capture[at + i] - expected[i]))
        if worst > 2:
            break
    return worst


# The tone starts where the first frame of it lines up with sox's.
first = next((i for i in range(0, len(capture), 2) if abs(capture[i]) > 0), None)
found = None
if first is not None:
    for at in range(max(0, first - 8), first + 8, 2):
        if at + len(expected) <= len(capture) and mismatch(at) <= 2:
            found = at
            break
print("tone found at the expected levels", found is not None)
if found is not None:
    rest = capture[found + len(expected):]
    last_loud = max((i for i in range(len(rest)) if rest[i] != 0), default=-1)
    silent_tail = (len(rest) - 1 - last_loud) // 2
    hum = sum(1 for i in range(0, last_loud + 1, 2) if rest[i] != 0)
    print("hum heard after the tone", hum > 4410)
    # The script waited for a second of output after the stop; what the
    # device had mixed ahead before it may still carry the hum.
    print("half a second of silence at the end", silent_tail >= 22050)
