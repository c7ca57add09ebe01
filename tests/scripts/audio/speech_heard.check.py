"""Checks what speech_heard.pi made heard: the capture (16-bit stereo at
44100 Hz) holds speech, a stretch of sound at least half a second long, and
the device fell silent again after it."""
import array
import os
import sys

capture = array.array("h", open(os.path.join(sys.argv[1], "capture.raw"), "rb").read())
left = capture[0::2]
loud = [i for i, v in enumerate(left) if abs(v) > 300]
print("speech heard", bool(loud))
if loud:
    print("at least half a second of it", loud[-1] - loud[0] >= 22050)
    print("silence after it", all(v == 0 for v in left[loud[-1] + 4410:]))
