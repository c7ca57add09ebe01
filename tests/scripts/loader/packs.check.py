# The loader thread's refusal is logged at no fixed place among the script's
# lines (the comparison leaves it out): it must be there once.
import os
import sys

with open(os.path.join(sys.argv[1], "out.txt"), encoding="latin-1") as f:
    count = sum(1 for line in f if line.rstrip("\n").rstrip() == "ResourceLoader :: String_Left can't run in the loader")
print("loader refusal logged", count)
