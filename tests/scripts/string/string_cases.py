#!/usr/bin/env python3
"""Writes string.pi and string.out: the String natives over a table of cases.
Expected values come from python3 (base64, the % operator, URL and hex forms
built from the byte rules) or, where the rule is the engine's own (splitting,
HTML spaces, the fuzzy matcher's score), from the worked examples of its rules."""
import base64
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def lit(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def url(s):
    return "".join(c if c.isascii() and (c.isalnum() or c in "+./:") else "%%%02X" % ord(c) for c in s)


def hexs(b):
    return b.hex().upper()


ROWS = []


def row(label, expression, expected):
    ROWS.append((label, expression, expected))


def main():
    # Formatting: python's % operator gives each piece.
    fmt = [("%05d", "42", "%05d" % 42), ("%5.2f", "3.14159", "%5.2f" % 3.14159), ("%X", "255", "%X" % 255),
           ("%x", "-1", "%x" % (2 ** 32 - 1)), ("%c", "65", "A"), ("%-4s|", "12", "%-4s|" % "12"),
           ("%ld", "1234567890123L", "%d" % 1234567890123), ("%lf", "2.5L", "%f" % 2.5),
           ("%LU", "7L", "7"), ("100%%", "1", "100%%"), ("%d%%", "7", "7%"), ("%e", "1.5", "%e"),
           ("no conversion", "3", "no conversion")]
    for f, v, e in fmt:
        row("format %s" % f, "String_Format(%s, %s)" % (lit(f), v), e)
    row("format pairs", 'String_Format("Total: %d", 12, " (%s)", "ok")', "Total: 12 (ok)")
    row("format two pairs", 'String_Format("%05d", 42, " %s", "x")', "00042 x")
    row("format none", '"<" + String_Format() + ">"', "<>")
    row("format odd count", 'String_Format("a", 1, "[%d]")', "a[0]")
    for bad in ["%n", "%*d", "%d %d", "%d %e", "%hd", "%s%n", "%1234d", "%5"]:
        row("format refused %s" % bad, '"<" + String_Format(%s, 5) + ">"' % lit(bad), "<>")
    row("format long piece", "strlen(String_Format(%s, 1))" % lit("%0300d"), "255")
    # Base64 with RFC 4648's vectors.
    for s in ["", "f", "fo", "foo", "foob", "fooba", "foobar"]:
        e = base64.b64encode(s.encode()).decode()
        row("base64 '%s'" % s, '"<" + String_ToBase64(%s) + ">"' % lit(s), "<%s>" % e)
        row("from base64 '%s'" % e, '"<" + String_FromBase64(%s) + ">"' % lit(e), "<%s>" % s)
    row("from base64 stops", 'String_FromBase64("Zm9v!YmFy")', "foo")
    # Hex pairs.
    row("hex", 'String_ToHEX("AB~")', hexs(b"AB~"))
    row("from hex", 'String_ToHEX(String_FromHEX("41004"))', "4104")
    row("from hex bad pair", 'String_ToHEX(String_FromHEX("41zz42"))', "4142")
    # URLs: letters, digits and "+./:" stay.
    for s in ["a b&c/d:e.f+g~h", "100%?x=1"]:
        row("url '%s'" % s, "String_ToURL(%s)" % lit(s), url(s))
    row("from url", 'String_FromURL("a%20b+c%zz%4%41")', "a b c%zz%4A")
    # HTML.
    row("html spaces", 'String_ToHTML("a  b   c")', "a &nbsp;b &nbsp; c")
    row("html marks", 'String_ToHTML("<a href=\\"x\\">&</a>")', "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;")
    row("html byte", 'String_ToHTML(ascii(233))', "&#233;")
    row("html line", 'String_ToHTML("a\\nb")', "a&lt;br/&gt;b")
    row("from html", 'String_FromHTML("a & b &amp; c &lt;&GT; &#65;&nbsp;&zz;")', "a & b & c <> A &zz;")
    row("from html escape", 'String_FromHTML("\\\\u0041\\\\;x")', "A;x")
    # UTF-8 and UTF-16.
    row("utf8 of 233", "String_ToHEX(String_ToUTF8(ascii(233)))", hexs("\u00e9".encode()))
    row("utf8 of euro", "String_ToHEX(String_ToUTF8(unicode(8364)))", hexs("\u20ac".encode()))
    row("utf8 of 0x7ff", "String_ToHEX(String_ToUTF8(unicode(2047)))", hexs("\u07ff".encode()))
    row("utf8 back wide", "String_IsUnicode(String_FromUTF8(String_ToUTF8(unicode(8364))))", "true")
    row("utf8 round trip", 'String_FromUTF8(String_ToUTF8(unicode(8364) + "x")) == unicode(8364) + "x"', "true")
    row("utf8 back narrow", "String_IsUnicode(String_FromUTF8(String_ToUTF8(ascii(233))))", "false")
    row("unicode of plain", 'String_IsUnicode(String_ToUNICODE("ab"))', "true")
    row("unicode back", 'String_IsUnicode(String_FromUNICODE(String_ToUNICODE("ab")))', "false")
    # Searching and replacing.
    row("find whole word", 'String_FindStr("cat food", "cat", 0, 0, true)', "1")
    row("find whole word inside", 'String_FindStr("concat", "cat", 0, 0, true)', "0")
    row("find digit next to word", 'String_FindStr("cat9 cat", "cat", 1, 0, true)', "1")
    row("find ignoring case", 'String_FindStr("Hello", "LL")', "3")
    row("find with case", 'String_FindStr("Hello", "LL", 1)', "0")
    row("find from start", 'String_FindStr("abcabc", "abc", 1, 1)', "4")
    row("find start outside", 'String_FindStr("abc", "a", 1, 9)', "0")
    row("replace whole word", 'String_Replace("at cat", "at", "og", 0, true)', "og cat")
    row("replace digit is word", 'String_Replace("1at at_ at", "at", "X", 0, true)', "1at at_ X")
    row("replace all", 'String_Replace("aaa", "a", "b")', "bbb")
    row("replace from", 'String_Replace("aaa", "a", "b", 1)', "abb")
    row("count overlapping", 'String_Count("aaaa", "aa")', "3")
    row("count code", 'String_Count("banana", 97)', "3")
    row("count empty", 'String_Count("banana", "")', "0")
    row("token", 'String_GetToken("a,b;c", 0, ",;")', '["a", 2]')
    row("token last", 'String_GetToken("a,b;c", 4, ",;")', '["c", -1]')
    row("token past end", 'String_GetToken("abc", 3, ",")', '["", -1]')
    # Splitting.
    row("split a,,b", 'String_ToList("a,,b")', '["a", "", "b"]')
    row("split a,b,", 'String_ToList("a,b,")', '["a", "b"]')
    row("split ,a", 'String_ToList(",a")', '["", "a"]')
    row("split bars", 'String_ToList("x|y,z")', '["x", "y", "z"]')
    row("split quoted", 'String_ToList("x,\'y,z\'", ",", "\'")', '["x", "y,z"]')
    row("split unclosed", 'String_ToList("x,\'y,z", ",", "\'")', '["x", "y,z"]')
    row("split no separators", 'String_ToList("ab", "")', '["a", "b"]')
    row("split array", 'Array_GetItem(String_ToArray("p;q", ";"), 1)', "q")
    row("split array count", 'Array_GetItemCount(String_ToArray("a,,b"))', "3")
    # Slicing, case and white space.
    row("trim", '"<" + String_Trim(" a b \\t") + ">"', "<ab>")
    row("ltrim", '"<" + String_LTrim(" \\ta b ") + ">"', "<a b >")
    row("rtrim", '"<" + String_RTrim(" a b \\n") + ">"', "< a b>")
    row("substr", 'String_SubStr("abcdef", 2, 3)', "cde")
    row("substr to end", 'String_SubStr("abcdef", 2, -1)', "cdef")
    row("left long", 'String_Left("abc", 5)', "abc")
    row("left negative", '"<" + String_Left("abc", -1) + ">"', "<>")
    row("right", 'String_Right("abc", 2)', "bc")
    row("right negative", 'String_Right("abc", -1)', "abc")
    row("upper", 'String_UpperCase("abC1z")', "ABC1Z")
    row("lower", 'String_LowerCase("ABc1Z")', "abc1z")
    row("copy pads", '"<" + String_Copy("abc", 5) + ">"', "<abc  >")
    row("copy cuts", 'String_Copy("abcdef", 3)', "abc")
    row("copy negative", '"<" + String_Copy("abc", -1) + ">"', "<>")
    row("copy too large", 'strlen(String_Copy("abc", 100000000))', "0")
    row("fill", 'String_Fill("ab", 3)', "ababab")
    row("fill none", '"<" + String_Fill("ab", 0) + ">"', "<>")
    row("fill too large", 'strlen(String_Fill("abcdefgh", 10000000))', "0")
    row("new", '"<" + String_New(10) + ">"', "<>")
    row("new negative", 'strlen(String_New(-5))', "0")
    # Comparison.
    row("compare", 'String_Compare("a", "c")', "-2")
    row("compare wide", 'String_Compare(String_ToUNICODE("a"), "c")', "-1")
    row("compare high byte", 'String_Compare(ascii(233), "a")', str(-23 - 97))
    row("compare shorter", 'String_Compare("ab", "abc")', str(-99))
    row("compare no case", 'String_CompareIgnoreCase("ABC", "abd")', "-1")
    row("compare no case equal", 'String_CompareIgnoreCase("ABC", "abc")', "0")
    # The fuzzy matcher.
    row("fuzzy abc", 'String_FuzzyMatch("abc", 3, "abc", 3)', "[true, 62, [0, 1, 2]]")
    row("fuzzy x", 'String_FuzzyMatch("x", 1, "abc", 3)', "[false, -3, []]")
    row("fuzzy clamped", 'String_FuzzyMatch("abc", 99, "abc", 99)', "[true, 62, [0, 1, 2]]")
    # Buffers.
    row("to buffer", 'Buffer_Len(String_ToBuffer("abc"))', "4")
    row("to buffer bare", 'Buffer_Len(String_ToBuffer("abc", false))', "3")
    # Message files (made by the test: CR LF lines, UTF-16 with either mark).
    row("load line 2", 'String_Load("msg8.txt", 2)', "second line")
    row("load line 9", '"<" + String_Load("msg8.txt", 9) + ">"', "<>")
    row("load whole", 'String_Replace(String_Load("msg8.txt"), "\\r\\n", "|")', "first line|second line||after the gap")
    row("load utf16 line 2", 'String_ToHEX(String_ToUTF8(String_Load("msg16.txt", 2)))', hexs("two \u20ac".encode()))
    row("load utf16 wide", 'String_IsUnicode(String_Load("msg16.txt", 1))', "true")
    row("load big endian", 'String_Load("msg16be.txt", 2)', "endian")
    row("load missing", '"<" + String_Load("nothing.txt", 1) + ">"', "<>")
    pi = ["// The String natives over a table of cases. Written by string_cases.py;",
          "// the expected values are python3's or the worked examples of the rules.",
          "class Main {", '  state "Initial" {']
    out = []
    for label, expression, expected in ROWS:
        pi.append("    DebugLog(%s, %s);" % (lit(label), expression))
        out.append("%s %s " % (label, expected))
    pi += ["    System_Exit();", "  }", "}"]
    with open(os.path.join(HERE, "string.pi"), "w", encoding="latin-1") as f:
        f.write("\n".join(pi) + "\n")
    with open(os.path.join(HERE, "string.out"), "w", encoding="latin-1") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
