#!/usr/bin/env python3
"""Regenerates the natives reference into the build folder and compares it with
the committed docs/natives.md. Usage: check_natives_reference.py TOOL DOC OUT"""
import difflib
import subprocess
import sys

tool, doc, out = sys.argv[1:4]
subprocess.run([tool, out], check=True)
with open(out, encoding="utf-8") as f:
    fresh = f.read().splitlines(keepends=True)
try:
    with open(doc, encoding="utf-8") as f:
        committed = f.read().splitlines(keepends=True)
except FileNotFoundError:
    committed = []
if fresh != committed:
    diff = list(difflib.unified_diff(committed, fresh, doc, out))
    sys.stdout.writelines(diff[:60])
    if len(diff) > 60:
        print(f"... {len(diff) - 60} more diff lines")
    print(f"\n{doc} does not match the registration tables.")
    print(f"See the whole difference with: diff -u {doc} {out}")
    print("Regenerate it with: scripts/natives-reference")
    sys.exit(1)
print(f"{doc} matches the registration tables")
