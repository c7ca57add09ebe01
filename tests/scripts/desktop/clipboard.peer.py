"""Reads the engine's clipboard text with xclip once there is one, then puts
a text of its own there (xclip stays in the background to serve it)."""
import subprocess
import sys

print("ready", flush=True)
text = b""
for attempt in range(2000):
    read = subprocess.run(["xclip", "-o", "-selection", "clipboard"], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=10)
    if read.returncode == 0 and read.stdout:
        text = read.stdout
        break
print("xclip read:", text.decode("utf-8", "replace"), flush=True)
subprocess.run(["xclip", "-i", "-selection", "clipboard"], input="from xclip: Zoë ✓".encode("utf-8"),
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
