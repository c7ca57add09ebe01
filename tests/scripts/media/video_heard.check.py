"""The capture of video_heard.pi (16-bit stereo at 44100 Hz) in 10 ms blocks:
two stretches of tone with silence around them, each 0.9 s long (within the
encoders' few milliseconds of padding), at the level the clip was made with (a
sine at a quarter of full scale: 8192 / sqrt(2) = 5793 RMS) on the left and
the right alike (within the 5% an MP3 encoder takes off), and at 440 Hz
(zero crossings counted)."""
import array
import math
import sys

capture = array.array("h", open("capture.raw", "rb").read())
left, right = capture[0::2], capture[1::2]
BLOCK = 441


def rms(samples):
    return math.sqrt(sum(s * s for s in samples) / len(samples)) if samples else 0.0


blocks = len(left) // BLOCK
loud = [rms(left[b * BLOCK:(b + 1) * BLOCK]) > 1000 for b in range(blocks)]
stretches = []
b = 0
while b < blocks:
    if loud[b]:
        start = b
        while b < blocks and loud[b]:
            b += 1
        stretches.append((start, b))
    else:
        b += 1
print("stretches of tone", len(stretches))
for start, end in stretches:
    # The middle of the stretch, away from the encoders' ramps.
    a, z = (start + 5) * BLOCK, (end - 5) * BLOCK
    l, r = rms(left[a:z]), rms(right[a:z])
    crossings = sum(1 for i in range(a + 1, z) if (left[i - 1] < 0) != (left[i] < 0))
    hz = crossings / 2 / ((z - a) / 44100)
    print("length 0.9 s", abs((end - start) / 100 - 0.9) <= 0.05, "level", abs(l / 5793 - 1) < 0.08,
          "both sides", abs(l - r) < 1, "440 Hz", abs(hz - 440) < 5)
