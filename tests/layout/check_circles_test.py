#!/usr/bin/env python3
"""The layer checker's circle rule on small trees: each case writes a few files
with their includes, runs the checker and compares its verdict."""
import os
import subprocess
import sys
import tempfile

# (files with the headers each includes, the files the refusal must name or
# None when the checker must accept the tree)
CASES = [
    # Two sources, each including the other's header.
    ({"app/scene/a.h": [], "app/scene/a.cpp": ["app/scene/a.h", "app/scene/b.h"],
      "app/scene/b.h": [], "app/scene/b.cpp": ["app/scene/b.h", "app/scene/a.h"]},
     ["app/scene/a.cpp", "app/scene/b.cpp"]),
    # Three units round, one step through a header alone.
    ({"app/loop/a.h": ["app/loop/b.h"], "app/loop/b.h": [],
      "app/loop/b.cpp": ["app/loop/c.h"], "app/loop/c.h": [], "app/loop/c.cpp": ["app/loop/a.h"]},
     ["app/loop/a.h", "app/loop/b.cpp", "app/loop/c.cpp"]),
    # Headers alone.
    ({"app/x.h": ["app/y.h"], "app/y.h": ["app/x.h"]}, ["app/x.h", "app/y.h"]),
    # A source and its own header, and a chain without a way back.
    ({"app/scene/a.h": ["app/scene/b.h"], "app/scene/a.cpp": ["app/scene/a.h"],
      "app/scene/b.h": ["app/scene/c.h"], "app/scene/b.cpp": ["app/scene/b.h", "app/scene/c.h"],
      "app/scene/c.h": []}, None),
    # Round through two folders (of one room: between rooms the ranking
    # refuses the way back): each folder alone has no circle.
    ({"app/scene/hub.h": ["app/scene/parts/part.h"], "app/scene/hub.cpp": ["app/scene/hub.h"],
      "app/scene/parts/part.h": [], "app/scene/parts/part.cpp": ["app/scene/parts/part.h", "app/scene/hub.h"]},
     None),
    # Same names in two folders are different units.
    ({"app/scene/a.h": [], "app/scene/a.cpp": ["app/scene/fx/a.h"],
      "app/scene/fx/a.h": [], "app/scene/fx/a.cpp": ["app/scene/a.h"]}, None),
    # Folders below the shell are not held to the rule.
    ({"render/a.h": [], "render/a.cpp": ["render/b.h"], "render/b.h": [], "render/b.cpp": ["render/a.h"]}, None),
]


def write(top, path, includes):
    full = os.path.join(top, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        if path.endswith(".h"):
            f.write("#pragma once\n")
        for header in includes:
            f.write(f'#include "{header}"\n')


def main():
    checker = sys.argv[1]
    failures = []
    for files, named in CASES:
        with tempfile.TemporaryDirectory() as top:
            for path, includes in files.items():
                write(top, path, includes)
            run = subprocess.run([sys.executable, checker, top], capture_output=True, text=True)
            tree = ", ".join(sorted(files))
            if named is None and run.returncode != 0:
                failures.append(f"{tree}: refused\n{run.stdout}")
            if named is not None:
                missing = [path for path in named if path not in run.stdout]
                if run.returncode == 0 or "circle" not in run.stdout or missing:
                    failures.append(f"{tree}: accepted, or {missing} not named\n{run.stdout}")
    for failure in failures:
        print(failure)
    print(f"{len(CASES) - len(failures)} of {len(CASES)} cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
