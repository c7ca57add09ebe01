#!/usr/bin/env python3
"""Writes systime.pi and systime.out: SysTime objects set from milliseconds,
read back field by field, printed through patterns and parsed from texts.
The reference for each instant is coreutils' date (date -u -d @<seconds>), as
the tests run with TZ=UTC."""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
MONTHS = ["Janary", "Fabruary", "March", "April", "May", "June", "July", "Agust", "September", "October",
          "November", "December"]
DAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"]
# Instants in milliseconds: the epoch, a leap day, a Sunday, the 32-bit edge, far ahead.
# The engine's own report of the error ends with its value count.
MEM_LINE = "Mem: 336(Max:336)/0"
INSTANTS = [0, 951782400123, 1704585600007, 2147483647999, 4102444799500, 1710239400000]


def fields(ms):
    out = subprocess.run(["date", "-u", "-d", "@%d" % (ms // 1000), "+%Y %m %d %H %M %S %w"],
                         env={"TZ": "UTC", "LC_ALL": "C"}, capture_output=True, text=True, check=True).stdout
    y, mo, d, h, mi, s, w = (int(x) for x in out.split())
    return y, mo, d, h, mi, s, ms % 1000, w


def main():
    pi, out = [], []

    def row(label, expression, expected):
        pi.append('    DebugLog("%s", %s);' % (label, expression))
        out.append("%s %s " % (label, expected))

    pi.append("    t = SysTime_New();")
    row("new printed", 't, "YYYY-MM-DD hh:mm:ss"', None)
    pi.pop()
    out.pop()
    row("new printed", 'SysTime_ToString(t, "YYYY-MM-DD hh:mm:ss")', "0000-00-00 00:00:00")
    row("new names", '"<" + SysTime_ToString(t, "ddd DD mmm YYYY") + ">"', "<Sunday 00  0000>")
    for ms in INSTANTS:
        y, mo, d, h, mi, s, msec, w = fields(ms)
        pi.append("    SysTime_SetMilliseconds(t, %dL);" % ms)
        row("%d fields" % ms, "SysTime_Get(t)", "[%d, %d, %d, %d, %d, %d, %d, %d]" % (y, mo, d, h, mi, s, msec, w))
        row("%d back" % ms, "SysTime_ToMilliseconds(t)", "%d" % ms)
        row("%d printed" % ms, 'SysTime_ToString(t, "ddd DD mmm(MM) YYYY YY hh:mm:ss.ms")',
            "%s %02d %s(%02d) %04d %02d %02d:%02d:%02d.%02d" % (DAYS[w], d, MONTHS[mo - 1], mo, y, y - 1900, h, mi,
                                                              s, msec))
    # Parsing: fields the pattern names change, the others stay.
    pi.append("    SysTime_Set(t, 2000, 1, 2, 3, 4, 59, 7);")
    pi.append('    SysTime_Format(t, "DD/MM/YYYY hh:mm", "12/03/2024 10:30");')
    row("parsed", "SysTime_Get(t)", "[2024, 3, 12, 10, 30, 59, 7, %d]" % fields(1710239400000)[7])
    pi.append('    SysTime_Format(t, "DD/MM/YY", "25/12/99");')
    row("parsed YY", 'SysTime_ToString(t, "YYYY YY")', "1999 99")
    pi.append('    SysTime_Format(t, "YY", "124");')
    row("parsed YY 124", 'SysTime_ToString(t, "YYYY YY")', "2024 124")
    pi.append('    SysTime_Format(t, "ss x ms", "5 junk 3x");')
    row("parsed skip", 'SysTime_ToString(t, "ss.ms")', "05.03")
    pi.append('    SysTime_Format(t, "hh:mm", "7");')
    row("parsed short text", 'SysTime_ToString(t, "hh:mm")', "07:30")
    pi.append('    SysTime_Format(t, "hh", "ab");')
    row("parsed not a number", 'SysTime_ToString(t, "hh")', "00")
    # Comparison ignores milliseconds.
    pi.append("    u = SysTime_New();")
    pi.append("    SysTime_Set(t, 2024, 5, 6, 7, 8, 9, 100);")
    pi.append("    SysTime_Set(u, 2024, 5, 6, 7, 8, 9, 900);")
    row("compare ms only", "SysTime_Compare(t, u)", "0")
    pi.append("    SysTime_Set(u, 2024, 5, 6, 7, 8, 10, 0);")
    row("compare earlier", "SysTime_Compare(t, u)", "-1")
    row("compare later", "SysTime_Compare(u, t)", "1")
    pi.append("    SysTime_Update(u);")
    row("update after 2020", "SysTime_ToMilliseconds(u) > 1577836800000L", "true")
    # Under the test clock the current date is its start, a Thursday.
    row("update", "SysTime_Get(u)", "[2026, 1, 1, 0, 0, 0, 0, 4]")
    pi.append("    SysTime_Delete(u);")
    pi.append("    SysTime_Delete(u);")  # no longer listed: nothing happens
    # A dead handle is an error that ends the run (t is freed by the final step).
    pi.append('    DebugLog("deleted handle");')
    out.append("deleted handle ")
    pi.append("    SysTime_ToMilliseconds(u);")
    pi.append('    DebugLog("never");')
    out += ["main.pi :: STATE:Initial - SysTime is Bad Pointer", ">>> Stack Trace <<<", MEM_LINE, "---"]
    with open(os.path.join(HERE, "systime.pi"), "w") as f:
        f.write("// options: -stopwhenerrors\n")
        f.write("// SysTime objects against coreutils' date: fields from milliseconds and\n"
                "// back, patterns with names before numbers, parsing that sets only the\n"
                "// fields it names, comparison by whole seconds, dead handles.\n"
                "// Written by systime_cases.py.\n")
        f.write('class Main {\n  state "Initial" {\n' + "\n".join(pi) + "\n    System_Exit();\n  }\n")
        f.write("}\n")
    with open(os.path.join(HERE, "systime.out"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
