#!/usr/bin/env python3
"""Writes time.pi and time.out: GetTimeInfo's split of millisecond counts
(python3's divmod) and the wall clock's range."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from oracle import row_raw, write  # noqa: E402

COUNTS = [0, 999, 1000, 59999, 60000, 3599999, 3723456, 90000000, 86399999, 2147483647, -1]
# 2020-01-01 in milliseconds since 1970: the clock reads past it.
Y2020 = 1577836800000


def split(ms):
    ms %= 2 ** 32  # read as unsigned
    seconds = ms // 1000
    hours, rest = divmod(seconds, 3600)
    return [hours, rest // 60, seconds % 60, ms % 1000]


def rows():
    out = [row_raw("GetTimeInfo(%d)" % n, "GetTimeInfo(%d)" % n, "[" + ", ".join(map(str, split(n))) + "]")
           for n in COUNTS]
    out.append(row_raw("GetLocalTime after 2020", "GetLocalTime() > %dL" % Y2020, "true"))
    out.append(row_raw("GetLocalTime before 2200", "GetLocalTime() < %dL" % (Y2020 * 5), "true"))
    return out


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    write(here, "time", """
GetTimeInfo's split of millisecond counts into hours (not folded into days),
minutes, seconds and milliseconds, and the wall clock in milliseconds since
1970.""", rows())
