// The maths, conversion and colour natives: the standard functions in float,
// random numbers, rounding, interpolation, clamping, number texts in bases
// 2, 8 and 16, character codes, colour packing and HSV, IPv4 texts, list
// minimum and maximum and nested lists.
#pragma once

class QEN_Array;
class QEN_ScriptContext;
class QEN_ScriptValue;

namespace maths_natives {

#define KOLVEN_MATHS_NATIVE(name) QEN_ScriptValue* name(QEN_Array* arguments, QEN_ScriptContext* context)
KOLVEN_MATHS_NATIVE(strlen);
KOLVEN_MATHS_NATIVE(DegToRad);
KOLVEN_MATHS_NATIVE(RadToDeg);
KOLVEN_MATHS_NATIVE(rand);
KOLVEN_MATHS_NATIVE(frand);
KOLVEN_MATHS_NATIVE(pow);
KOLVEN_MATHS_NATIVE(sign);
KOLVEN_MATHS_NATIVE(exp);
KOLVEN_MATHS_NATIVE(log);
KOLVEN_MATHS_NATIVE(log10);
KOLVEN_MATHS_NATIVE(sqrt);
KOLVEN_MATHS_NATIVE(abs);
KOLVEN_MATHS_NATIVE(cos);
KOLVEN_MATHS_NATIVE(sin);
KOLVEN_MATHS_NATIVE(acos);
KOLVEN_MATHS_NATIVE(asin);
KOLVEN_MATHS_NATIVE(tan);
KOLVEN_MATHS_NATIVE(atan);
KOLVEN_MATHS_NATIVE(atan2);
KOLVEN_MATHS_NATIVE(dim);
KOLVEN_MATHS_NATIVE(min);
KOLVEN_MATHS_NATIVE(max);
KOLVEN_MATHS_NATIVE(hex);
KOLVEN_MATHS_NATIVE(oct);
KOLVEN_MATHS_NATIVE(bin);
KOLVEN_MATHS_NATIVE(hex2int);
KOLVEN_MATHS_NATIVE(oct2int);
KOLVEN_MATHS_NATIVE(bin2int);
KOLVEN_MATHS_NATIVE(ascii);
KOLVEN_MATHS_NATIVE(isdigit);
KOLVEN_MATHS_NATIVE(isalpha);
KOLVEN_MATHS_NATIVE(unicode);
KOLVEN_MATHS_NATIVE(ceil);
KOLVEN_MATHS_NATIVE(floor);
KOLVEN_MATHS_NATIVE(round);
KOLVEN_MATHS_NATIVE(srand);
KOLVEN_MATHS_NATIVE(slerp);
KOLVEN_MATHS_NATIVE(angleSlerp);
KOLVEN_MATHS_NATIVE(clamp);
KOLVEN_MATHS_NATIVE(ARGB);
KOLVEN_MATHS_NATIVE(RGB);
KOLVEN_MATHS_NATIVE(HSLToRGB);
KOLVEN_MATHS_NATIVE(RGBToHSL);
KOLVEN_MATHS_NATIVE(IPToString);
#undef KOLVEN_MATHS_NATIVE

}  // namespace maths_natives
