# What the run left on both sides: the download replaced the local file, the
# upload inside a folder went away with it, and no password reached the log.
import os
import sys

folder = sys.argv[1]
with open(os.path.join(folder, "got.txt"), "rb") as f:
    print("got.txt:", f.read())
root = os.path.join(folder, "ftp_root")
print("server files:", sorted(os.listdir(root)))
print("never.txt made:", os.path.exists(os.path.join(folder, "never.txt")))
with open(os.path.join(folder, "out.txt"), encoding="latin-1") as f:
    print("password in the log:", "secret" in f.read())
