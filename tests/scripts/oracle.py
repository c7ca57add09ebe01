"""Shared helpers of the generators that write a family's .pi case table and
its expected .out: 32-bit float rounding, the engine's printed forms, and the
script text around the rows. The expected values come from python3 alone
(math, colorsys), never from the engine."""
import ctypes
import math
import os

TWO40 = 2.0 ** 40


def f32(x):
    """x rounded to a 32-bit float (overflow gives an infinity)."""
    return ctypes.c_float(x).value


def ftext(x):
    """What the engine prints for a float: C's %f."""
    return "%f" % x


def exact(x):
    """The script helper F: NaN as "nan", else %f and, scaled by 2^40 in
    double, a text that tells every float apart."""
    x = f32(x)
    if math.isnan(x):
        return "nan"
    return "%s %s" % (ftext(x), ftext(x * TWO40))


def vector(values):
    """The script helper V: a list of floats through F."""
    return "[" + ", ".join(exact(v) for v in values) + "]"


def plain_list(values):
    """A list of floats as DebugLog prints it."""
    return "[" + ", ".join(ftext(f32(v)) for v in values) + "]"


HELPERS = """  // Floats as their text and, scaled by 2^40 in double, exactly; NaN as "nan"
  // (its sign is the platform's).
  function F(x) {
    if (isnan(x)) return "nan";
    return "" + x + " " + double(x) * 1099511627776.0L;
  }
  function V(l) {
    s = "[";
    for (i = 0; i < sizeof(l); i++) {
      if (i > 0) s = s + ", ";
      s = s + F(l[i]);
    }
    return s + "]";
  }
"""


def write(folder, name, comment, rows, extra_lines=(), prelude=""):
    """rows: (label, script statement printing it, expected text after the
    label). The script logs each row, then ends the run."""
    pi = ["// " + line for line in comment.strip().splitlines()]
    pi.append("// Written by %s.py; the expected values are python3's." % name)
    pi.append("class Main {")
    pi.append('  state "Initial" {')
    pi.extend("    " + line for line in prelude.strip().splitlines() if prelude)
    out = []
    for label, statement, expected in rows:
        label = label.replace('"', "'")
        pi.append("    " + statement.replace("LABEL", '"%s"' % label))
        out.append("%s %s " % (label, expected))
    pi.append("    System_Exit();")
    pi.append("  }")
    pi.append(HELPERS.rstrip("\n"))
    pi.extend(extra_lines)
    pi.append("}")
    with open(os.path.join(folder, name + ".pi"), "w", encoding="latin-1") as f:
        f.write("\n".join(pi) + "\n")
    with open(os.path.join(folder, name + ".out"), "w", encoding="latin-1") as f:
        f.write("\n".join(out) + "\n")


def row_f(label, expr, value):
    return (label, "DebugLog(LABEL, F(%s));" % expr, exact(value))


def row_v(label, expr, values):
    return (label, "DebugLog(LABEL, V(%s));" % expr, vector(values))


def row_raw(label, expr, text):
    return (label, "DebugLog(LABEL, %s);" % expr, text)
