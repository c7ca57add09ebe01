#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus: the script texts of the compiler tests.

Every C++ string literal of tests/script/compiler/*.cpp that holds a class
becomes a seed as it is; statement lists of the statement and expression
tests are wrapped into a small class. Printed trees and messages (what the
tests expect back) are left out. Run from anywhere; it rewrites
tests/fuzz/corpus/.
"""
import hashlib
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parents[2]
SOURCES = sorted((ROOT / "tests" / "script" / "compiler").glob("*.cpp"))
CORPUS = ROOT / "tests" / "fuzz" / "corpus"

LITERAL = re.compile(r'R"(?P<delim>[^(\s]*)\((?P<raw>.*?)\)(?P=delim)"|"(?P<text>(?:[^"\\\n]|\\.)*)"', re.S)
ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", '"': '"', "\\": "\\", "'": "'"}
# What the tests expect back (printed trees, messages), not script text.
PRINTED = re.compile(r"\b(set\d+|call:|int:|str:|dbl:|flt:|ADD\(|SUB\(|MUL\()|Waiting for|not found|was not")
MESSAGE = re.compile(r"^[A-Z][a-z]+ [a-z]+ ")


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            nxt = text[i + 1]
            if nxt == "x":
                digits = re.match(r"[0-9a-fA-F]{1,2}", text[i + 2:])
                if digits:
                    out.append(chr(int(digits.group(0), 16)))
                    i += 2 + len(digits.group(0))
                    continue
            out.append(ESCAPES.get(nxt, nxt))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def seeds_of(path):
    source = path.read_text(encoding="utf-8")
    statements = path.name in ("parser_statement_test.cpp", "parser_expression_test.cpp")
    for match in LITERAL.finditer(source):
        text = match.group("raw") if match.group("raw") is not None else unescape(match.group("text"))
        if len(text) < 4 or PRINTED.search(text) or MESSAGE.search(text):
            continue
        if re.search(r"\bclass\b", text) and re.search(r"[{;]", text):
            yield text
        elif statements and ";" in text:
            yield 'class Seed {\n  properties:\n    a = 1; b = 2;\n  state "Run" {\n' + text + "\n  }\n}\n"
        elif statements and re.search(r"[-+*/<>=!&|^%]", text):
            yield 'class Seed {\n  properties:\n    a = 1; b = 2; v = 0;\n  state "Run" {\n    v = ' + text + ";\n  }\n}\n"


def main():
    CORPUS.mkdir(parents=True, exist_ok=True)
    for old in CORPUS.glob("*.pi"):
        old.unlink()
    written = set()
    for path in SOURCES:
        for text in seeds_of(path):
            digest = hashlib.sha1(text.encode("latin-1", "replace")).hexdigest()[:12]
            if digest in written:
                continue
            written.add(digest)
            (CORPUS / f"{digest}.pi").write_bytes(text.encode("latin-1", "replace"))
    print(f"{len(written)} seeds in {CORPUS.relative_to(ROOT)}")


if __name__ == "__main__":
    main()
