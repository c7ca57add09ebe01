# The downloaded files hold exactly the bodies the server sent.
import os
import sys


def pattern(n):
    return bytes((i * 7 + 3) & 0xFF for i in range(n))


folder = sys.argv[1]
for name, size in (("down.bin", 5000), ("stepped.bin", 3000)):
    with open(os.path.join(folder, name), "rb") as f:
        data = f.read()
    print("%s holds the %d-byte body: %s" % (name, size, data == pattern(size)))
# The Part closes the file of a download that could not be sent; it stays, empty.
print("never.bin size:", os.path.getsize(os.path.join(folder, "never.bin")))
