#!/usr/bin/env python3
"""Writes json.pi and json.out: JSON texts made by python3's json module are
opened, walked, converted and printed; the expected lines come from python's
own reading of the same texts (numbers rounded to 32-bit floats, printed
"%f"; strings escaped as the engine's printer escapes them)."""
import ctypes
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def f32(x):
    return ctypes.c_float(x).value


def text(s):
    out = []
    for ch in s:
        c = ord(ch)
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\r":
            out.append("\\r")
        elif ch == "\t":
            out.append("\\t")
        elif c < 0x20 or c > 0xFF:
            out.append("\\u%04x" % c)
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def printed(v):
    if isinstance(v, dict):
        return "{ " + ", ".join(text(k) + " : " + printed(x) for k, x in v.items()) + " }"
    if isinstance(v, list):
        return "[ " + ", ".join(printed(x) for x in v) + " ]"
    if isinstance(v, bool):
        return "true" if v else "false"
    if v is None:
        return "null"
    if isinstance(v, (int, float)):
        return "%f" % f32(v)
    return text(v)


def script_literal(s):
    """A .pi string literal holding s."""
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


DOCS = [
    {"a": 1, "b": [True, None, "x"]},
    {"name": "Kolven", "ratio": 0.1, "big": 16777217, "neg": -3.5e-2, "exp": 1.5e+20, "nested": {"k": [1, [2, 3], {}]}},
    {"quote": "say \"hi\"", "path": "C:\\games\\x", "tab": "a\tb", "line": "1\n2", "e": "caf\u00e9", "euro": "\u20ac5"},
    {"empty": {}, "list": [], "t": True, "f": False},
]


def dl(label, expression):
    return "    DebugLog(%s, %s);" % (script_literal(label), expression)


def main():
    pi, out = [], []
    for n, doc in enumerate(DOCS):
        source = json.dumps(doc, ensure_ascii=True)
        var = "d%d" % n
        pi.append("    %s = JSON_Open(%s);" % (var, script_literal(source)))
        pi.append("    r%d = JSON_GetRootObject(%s);" % (n, var))
        pi.append(dl("doc %d printed" % n, "JSON_ToString(%s)" % var))
        out.append("doc %d printed %s " % (n, printed(doc)))
        pi.append(dl("doc %d count" % n, "JSON_CountObjectItems(r%d)" % n))
        out.append("doc %d count %d " % (n, len(doc)))
        for i, key in enumerate(doc):
            pi.append(dl("doc %d key %d" % (n, i), "JSON_GetObjectKey(r%d, %d)" % (n, i)))
            out.append("doc %d key %d %s " % (n, i, key))
        pi.append("    JSON_Close(%s);" % var)
    with open(os.path.join(HERE, "json.pi"), "w", encoding="latin-1") as f:
        f.write("// JSON texts written by python3's json module: opened, walked by key and\n")
        f.write("// printed back. Written by json_texts.py; the expected values are python3's.\n")
        f.write("class Main {\n  state \"Initial\" {\n")
        f.write("\n".join(pi) + "\n")
        f.write("    System_Exit();\n  }\n}\n")
    with open(os.path.join(HERE, "json.out"), "w", encoding="latin-1") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
