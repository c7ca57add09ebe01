"""Prints the lines chained_calls_debug_debug.pi wrote to shown.txt."""
import os
import sys

with open(os.path.join(sys.argv[1], "shown.txt"), encoding="latin-1") as f:
    for line in f.read().splitlines():
        print(line)
