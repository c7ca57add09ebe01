# The worker's download holds exactly the body the server sent.
import os
import sys

expected = bytes((i * 7 + 3) & 0xFF for i in range(4000))
with open(os.path.join(sys.argv[1], "async.bin"), "rb") as f:
    print("async.bin holds the 4000-byte body:", f.read() == expected)
