#!/usr/bin/env python3
"""Writes lists.pi and lists.out: Path_Split, indexof, indexvalid,
List_Revert, List_ApplyFunction and qsort with script comparisons (orders and
splits from python3's own ntpath-free rules, sorted, str.find and reversed)."""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from oracle import row_raw, write  # noqa: E402


def split_path(p):
    """Drive: a letter and a colon, else a prefix through the first colon;
    directory through the last separator; extension from the last dot after it."""
    if len(p) >= 2 and p[1] == ":":
        drive = p[:2]
    elif ":" in p:
        drive = p[:p.index(":") + 1]
    else:
        drive = ""
    rest = p[len(drive):]
    cut = max(rest.rfind("/"), rest.rfind("\\")) + 1
    directory, file = rest[:cut], rest[cut:]
    dot = file.rfind(".")
    name, ext = (file, "") if dot < 0 else (file[:dot], file[dot:])
    return [x[:255] for x in (drive, directory, name, ext)]


def text(s):
    return '"%s"' % s.replace("\\", "\\\\")


def shown(items):
    def one(x):
        if isinstance(x, str):
            return '"%s"' % x
        if isinstance(x, list):
            return shown(x)
        return str(x)
    return "[" + ", ".join(one(x) for x in items) + "]"


PATHS = ["C:\\games\\data\\level.one.map", "name", "C:", "dir/sub/", "http://host/a/b.txt", "/usr/lib/x.so.1",
         "..\\up\\.hidden", "a.b.c", "D:file.", "x:y:z/w.q"]
LONGNAME = "n" * 300


def rows():
    out = []
    for p in PATHS:
        out.append(row_raw("Path_Split %s" % p.replace("\\", "/"), "Path_Split(%s)" % text(p), shown(split_path(p))))
    out.append(row_raw("Path_Split of a 300-character name",
                       "PathLengths(Path_Split(\"d/\" + longname + \".\" + longname))",
                       shown([len(x) for x in split_path("d/" + LONGNAME + "." + LONGNAME)])))
    for hay, needle in [("Hello World", "WORLD"), ("Hello World", "xyz"), ("Hello World", "hello"),
                        ("aAaA", "Aa"), ("abc", "c"), ("", "a")]:
        found = hay.lower().find(needle.lower())
        out.append(row_raw("indexof %r %r" % (hay, needle), "indexof(%s, %s)" % (text(hay), text(needle)), str(found)))
    out.append(row_raw("indexof in a list", "indexof([1, \"b\", 3, \"c\"], \"c\")", "3"))
    out.append(row_raw("indexof of a number in a list", "indexof([4, 5, 6], 6)", "2"))
    out.append(row_raw("indexof missing in a list", "indexof([4, 5, 6], 7)", "-1"))
    out.append(row_raw("indexof in an empty list", "indexof([], 7)", "-1"))
    out.append(row_raw("indexof in a number", "indexof(12345, 3)", "-1"))
    for value, index, expected in [("three", 2, True), ("three", 3, False), ("three", 5, False), ("three", -1, False),
                                   ("list3", 2, True), ("list3", 3, False), ("list3", -1, False),
                                   ("5", 0, False), ("\"\"", 0, False), ("[]", 0, False), ("\"abc\"", 2, True)]:
        out.append(row_raw("indexvalid %s %d" % (value.replace('"', "q"), index), "indexvalid(%s, %d)" % (value, index),
                           "true" if expected else "false"))
    for items in [[], [1], [1, 2, 3], ["a", [1, 2], 7]]:
        out.append(row_raw("List_Revert %s" % shown(items), "List_Revert(%s)" % shown(items),
                           shown(list(reversed(items)))))
    out.append(row_raw("List_Revert of a number", "List_Revert(7)", "[]"))
    out.append(row_raw("List_Revert leaves its list", "RevertKeeps()", shown([1, 2, 3])))
    numbers = [5, 3, 9, 1, 1, 7, -4, 12, 0, 8, 3]
    out.append(row_raw("qsort ascending", "qsort(%s, this, \"Up\")" % shown(numbers), shown(sorted(numbers))))
    out.append(row_raw("qsort descending", "qsort(%s, this, \"Down\")" % shown(numbers),
                       shown(sorted(numbers, reverse=True))))
    words = ["pear", "Apple", "fig", "banana", "kiwi"]
    out.append(row_raw("qsort texts by length then text", "qsort(%s, this, \"ByLength\")" % shown(words),
                       shown(sorted(words, key=lambda w: (len(w), w)))))
    big = [(i * 7919) % 101 for i in range(60)]
    out.append(row_raw("qsort of 60 items", "qsort(%s, this, \"Up\")" % shown(big), shown(sorted(big))))
    out.append(row_raw("qsort keeps its list", "SortKeeps()", shown([[3, 1, 2], [1, 2, 3]])))
    out.append(row_raw("qsort of none and one item call nothing", "CallsFor([]) + \" \" + CallsFor([4])", "0 0"))
    out.append(row_raw("qsort of two items calls", "CallsFor([2, 1]) > 0", "true"))
    pairs = [[2, "b"], [1, "z"], [3, "a"], [1, "a"]]
    out.append(row_raw("qsort with a nested qsort in the comparison", "qsort(%s, this, \"Nested\")" % shown(pairs),
                       shown(sorted(pairs, key=lambda p: p[0]))))
    out.append(row_raw("qsort without a script object", "qsort([3, 1, 2], 0, \"Up\")", "[3, 1, 2]"))
    out.append(row_raw("qsort of a number", "qsort(5, this, \"Up\")", "[]"))
    out.append(row_raw("List_ApplyFunction", "Apply()", "[10, 20, 30]"))
    # Reported once per sort; the items keep their order.
    out.append(row_raw("qsort with a missing comparison", "qsort([2, 1, 3], this, \"Missing\")", "[2, 1, 3]"))
    out.append(row_raw("List_ApplyFunction of a number", "ApplyNumber()", "[]"))
    return out


PRELUDE = """three = "abc";
list3 = [1, 2, 3];
longname = "";
for (i = 0; i < 300; i++) longname = longname + "n";"""

PROPERTIES = """  properties:
    calls : int = 0;
    seen = [];"""

EXTRA = """  function PathLengths(parts) {
    return [strlen(parts[0]), strlen(parts[1]), strlen(parts[2]), strlen(parts[3])];
  }
  function RevertKeeps() { l = [1, 2, 3]; r = List_Revert(l); return l; }
  function Up(a, b) { calls++; return a - b; }
  function Down(a, b) { return b - a; }
  function ByLength(a, b) {
    if (strlen(a) != strlen(b)) return strlen(a) - strlen(b);
    if (a < b) return -1;
    if (a > b) return 1;
    return 0;
  }
  // Sorts its own small list on the way: the outer sort keeps its comparison.
  function Nested(a, b) {
    inner = qsort([b[0], a[0], 9], this, "Down");
    return a[0] - b[0];
  }
  function SortKeeps() { l = [3, 1, 2]; s = qsort(l, this, "Up"); return [l, s]; }
  function CallsFor(l) { calls = 0; s = qsort(l, this, "Up"); return calls; }
  function Collect(x) { seen = seen + [x * 10]; }
  function Apply() { seen = []; List_ApplyFunction([1, 2, 3], "Collect"); return seen; }
  function ApplyNumber() { seen = []; List_ApplyFunction(4, "Collect"); return seen; }""".splitlines()

if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    write(here, "lists", """
The list, search, sort and path natives: paths with drives, folders, names with
two dots and over-long parts; indexof ignoring case in texts and by value in
lists; indexvalid; List_Revert; List_ApplyFunction; qsort with script
comparisons, nested sorts, no comparison for none or one item.""", rows(), extra_lines=EXTRA, prelude=PRELUDE)
    # Members the comparisons count and collect in; errors end the run.
    path = os.path.join(here, "lists.pi")
    text = open(path, encoding="latin-1").read().replace("class Main {\n", "class Main {\n" + PROPERTIES + "\n", 1)
    text = "// options: -stopwhenerrors\n" + text
    with open(path, "w", encoding="latin-1") as f:
        f.write(text)
    # The missing comparison's warning, with the line of its call in the script.
    line = next(i + 1 for i, t in enumerate(text.splitlines()) if '"Missing"' in t)
    out_path = os.path.join(here, "lists.out")
    out = open(out_path, encoding="latin-1").read()
    label = "qsort with a missing comparison"
    warning = ("Warning in main.pi(%d, 13) :: main.pi :: STATE:Initial - PC:0055 - REPCOUNT:0000 - REPCOND:no - "
               "Function <Missing> with args number <2> not found!\n>>> Stack Trace <<<\nMem: 1168(Max:1168)/0\n---\n"
               % line)
    with open(out_path, "w", encoding="latin-1") as f:
        f.write(out.replace(label, warning + label, 1))
