"""Measures the stretches tempo.pi marked in its capture with sox's stat.

Each stretch of 16-bit stereo at 44100 Hz must sound at the fixture's own
frequency (sox's reading of song.wav) x tempo / 128, within 3 %."""
import os
import re
import struct
import subprocess
import sys

folder = sys.argv[1]


def rough_frequency(args):
    # stat reads one channel right: the capture's left one.
    run = subprocess.run(["sox"] + args + ["-n", "remix", "1", "stat"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=True)
    found = re.search(r"Rough\s+frequency:\s+(\d+)", run.stdout.decode("latin-1"))
    return int(found.group(1)) if found else None


made = rough_frequency([os.path.join(folder, "song.wav")])
with open(os.path.join(folder, "marks.bin"), "rb") as f:
    marks = struct.unpack("<8i", f.read(32))
with open(os.path.join(folder, "capture.raw"), "rb") as f:
    capture = f.read()
for i, tempo in enumerate((128, 64, 256, 128)):
    start, end = marks[2 * i], marks[2 * i + 1]
    stretch = os.path.join(folder, "stretch%d.raw" % i)
    with open(stretch, "wb") as f:
        f.write(capture[start - start % 4:end - end % 4])
    heard = rough_frequency(["-t", "raw", "-r", "44100", "-e", "signed", "-b", "16", "-c", "2", stretch])
    expected = made * tempo / 128
    print("tempo", tempo, "heard at the piece's frequency x", tempo / 128, heard is not None and abs(heard - expected) <= expected * 0.03)
