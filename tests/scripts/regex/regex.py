#!/usr/bin/env python3
"""Writes regex.pi and regex.out: Regex_Match, Regex_Search and Regex_Replace
with ECMAScript patterns (results from python3's re, whose grammar agrees on
these patterns), the POSIX grammars, the options and the match and format
flags, refused patterns and dead handles."""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from oracle import row_raw, write  # noqa: E402


def lit(s):
    return '"%s"' % s.replace("\\", "\\\\")


def shown_match(m):
    if not m:
        return "[]"
    parts = []
    for i in range(len(m.groups()) + 1):
        text = m.group(i)
        # A group that took no part shows as an empty text at the match's end.
        pos = m.start(i) if text is not None else None
        parts.append((text or "", pos))
    return "[" + ", ".join('["%s", %s]' % (t, "P" if p is None else p) for t, p in parts) + "]"


# (pattern, text) pairs where python's re and ECMAScript agree.
CASES = [(r"(\d+)-(\d+)", "12-345"), (r"(\d+)-(\d+)", "x12-345"), (r"(\d+)-(\d+)", "a 1-2 and 33-44"),
         (r"[a-z]+", "hello"), (r"[a-z]+", "Hello"), (r"(a|b)*c", "ababc"), (r"\w+@\w+\.com", "mail bob@site.com now"),
         (r"^(\s*)(\S+)", "  lead"), (r"colou?r", "the color red"), (r"(x)(y)?(z)", "xz")]
REPLACES = [(r"a\d", "a1 b2 a3", "X", 0, "X b2 X"),
            (r"a\d", "a1 b2 a3", "X", "REGEX_FORMAT_FIRSTONLY", "X b2 a3"),
            (r"a\d", "a1 b2 a3", "X", "REGEX_FORMAT_NOCOPY", "XX"),
            (r"(\w+) (\w+)", "hello world", "$2 $1", 0, "world hello"),
            (r"(\d)", "a1b2", "<$&>", 0, "a<1>b<2>"),
            (r"(\d)", "a1b2", "$$", 0, "a$b$"),
            (r"(\d)", "a1b2", "[\\1]", "REGEX_FORMAT_SED", "a[1]b[2]"),
            (r"(\d)", "a1b2", "[&]", "REGEX_FORMAT_SED", "a[1]b[2]"),
            (r"(\d)", "a1b2", "[$1]", "REGEX_FORMAT_NOCOPY + REGEX_FORMAT_FIRSTONLY", "[1]"),
            (r"z", "abc", "X", 0, "abc"),
            (r"z", "abc", "X", "REGEX_FORMAT_NOCOPY", "")]


def rows():
    out = []
    for pattern, text in CASES:
        full = re.fullmatch(pattern, text)
        first = re.search(pattern, text)
        for label, m, native in (("match", full, "Regex_Match"), ("search", first, "Regex_Search")):
            shown = shown_match(m)
            if "P" in shown:
                continue  # the position of a group that took no part is the library's own
            out.append(row_raw("%s %s in %s" % (label, pattern.replace("\\", "/"), text),
                               "%s(Regex_New(%s), %s, 0)" % (native, lit(pattern), lit(text)), shown))
    for pattern, text, fmt, flags, expected in REPLACES:
        assert flags != 0 or re.sub(pattern, fmt.replace("$2", r"\2").replace("$1", r"\1").replace("$&", r"\g<0>")
                                    .replace("$$", "$"), text) == expected
        out.append(row_raw("replace %s in %s by %s flags %s" % (pattern.replace("\\", "/"), text, fmt.replace("\\", "/"),
                                                                 flags),
                           "Regex_Replace(Regex_New(%s), %s, %s, %s)" % (lit(pattern), lit(text), lit(fmt), flags),
                           expected))
    # Options: case, grammars, no sub-expressions.
    out.append(row_raw("ICASE abc on ABC", "Regex_Match(Regex_New(\"abc\", REGEX_ICASE + REGEX_ECMASCRIPT), \"ABC\", 0)",
                       '[["ABC", 0]]'))
    out.append(row_raw("no ICASE abc on ABC", "Regex_Match(Regex_New(\"abc\"), \"ABC\", 0)", "[]"))
    out.append(row_raw("ICASE alone", "Regex_Search(Regex_New(\"b+\", REGEX_ICASE), \"aBbB\", 0)", '[["BbB", 1]]'))
    out.append(row_raw("BASIC groups", "Regex_Match(Regex_New(\"\\\\(a*\\\\)b\", REGEX_BASIC), \"aab\", 0)",
                       '[["aab", 0], ["aa", 0]]'))
    out.append(row_raw("BASIC plus is a character", "Regex_Match(Regex_New(\"a+\", REGEX_BASIC), \"a+\", 0)",
                       '[["a+", 0]]'))
    out.append(row_raw("EXTENDED alternation", "Regex_Search(Regex_New(\"(cat|dog)s?\", REGEX_EXTENDED), \"hot dogs\", 0)",
                       '[["dogs", 4], ["dog", 4]]'))
    out.append(row_raw("EXTENDED digit class",
                       "Regex_Search(Regex_New(\"[[:digit:]]+\", REGEX_EXTENDED), \"ab123\", 0)", '[["123", 2]]'))
    out.append(row_raw("EGREP", "Regex_Search(Regex_New(\"x|y\", REGEX_EGREP), \"abyx\", 0)", '[["y", 2]]'))
    out.append(row_raw("NOSUBS", "Regex_Match(Regex_New(\"(a)(b)\", REGEX_NOSUBS), \"ab\", 0)", '[["ab", 0]]'))
    # Match flags.
    out.append(row_raw("CONTINUOUS at the start", "Regex_Search(Regex_New(\"a\\\\d\"), \"a1 a2\", REGEX_MATCH_CONTINUOUS)",
                       '[["a1", 0]]'))
    out.append(row_raw("CONTINUOUS later", "Regex_Search(Regex_New(\"\\\\d\"), \"a1\", REGEX_MATCH_CONTINUOUS)", "[]"))
    out.append(row_raw("NOTBOL", "Regex_Search(Regex_New(\"^a\"), \"ab\", REGEX_MATCH_NOTBOL)", "[]"))
    out.append(row_raw("NOTEOL", "Regex_Search(Regex_New(\"b$\"), \"ab\", REGEX_MATCH_NOTEOL)", "[]"))
    out.append(row_raw("NOTBOW", "Regex_Search(Regex_New(\"\\\\bab\"), \"ab\", REGEX_MATCH_NOTBOW)", "[]"))
    out.append(row_raw("NOTNULL", "Regex_Search(Regex_New(\"x*\"), \"ab\", REGEX_MATCH_NOTNULL)", "[]"))
    out.append(row_raw("null match allowed", "Regex_Search(Regex_New(\"x*\"), \"ab\", 0)", '[["", 0]]'))
    out.append(row_raw("PREVAVAIL reads nothing before the text",
                       "Regex_Search(Regex_New(\"^a\"), \"ab\", REGEX_MATCH_PREVAVAIL)", '[["a", 0]]'))
    # Refused patterns and handles.
    out.append(("refused pattern", "r = Regex_New(\"(ab\"); DebugLog(LABEL, r);", "0"))
    out.append(("refused bracket", "r = Regex_New(\"[z-a]\"); DebugLog(LABEL, r);", "0"))
    out.append(row_raw("1024 characters matched", "sizeof(Regex_Match(Regex_New(\"(a|b)*\"), s1024, 0))", "2"))
    out.append(("1025 characters refused", "n = sizeof(Regex_Match(Regex_New(\"(a|b)*\"), s1024 + \"a\", 0)); DebugLog(LABEL, n);",
                "0"))
    out.append(row_raw("match with a null handle", "Regex_Match(0, \"a\", 0)", "[]"))
    out.append(row_raw("dead handle", "Dead()", '[[], [], ""]'))
    out.append(row_raw("text ends at NUL-free whole text", "Regex_Replace(Regex_New(\"b\"), \"abc\", \"\", 0)", "ac"))
    return out


EXTRA = """  function Dead() {
    r = Regex_New("a"); Regex_Delete(r); Regex_Delete(r); Regex_Delete(0);
    b = Buffer_New(4);
    return [Regex_Match(r, "a", 0), Regex_Search(b, "a", 0), Regex_Replace(r, "a", "b", 0)];
  }""".splitlines()

if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    write(here, "regex", """
The regular-expression natives: whole-text match, first-match search and
replace with ECMAScript and sed formats, the POSIX grammars, case and
no-subexpression options, the match and format flags (each translated to the
standard library's own), refused patterns and texts, dead handles.""", rows(), extra_lines=EXTRA,
          prelude="s1024 = \"\"; for (i = 0; i < 512; i++) s1024 = s1024 + \"ab\";")
    # A refused pattern leaves a log line before its row.
    path = os.path.join(here, "regex.out")
    text = open(path, encoding="latin-1").read()
    text = text.replace("1025 characters refused 0 \n", "Regex: text of 1025 characters refused\n1025 characters refused 0 \n")
    for pattern, label in (("(ab", "refused pattern"), ("[z-a]", "refused bracket")):
        text = text.replace(label + " 0 \n", 'Regex_New: pattern "%s" refused\n%s 0 \n' % (pattern, label))
    with open(path, "w", encoding="latin-1") as f:
        f.write(text)
