// Double-precision 2-D and 3-D vectors and homogeneous matrices, the working
// types of the Bezier nearest-point search. Functions write to a caller-given
// output (which may be an input) and return it, or change a vector in place and
// return it. New and Duplicate allocate with malloc; release them with free.
#pragma once

struct DMatrix3 {
  double m[3][3];  // row by row; a point is the row vector (x, y, 1)
  static DMatrix3* Multiply(const DMatrix3& a, const DMatrix3& b, DMatrix3* out);
};

struct DMatrix4 {
  double m[4][4];  // row by row; a point is the row vector (x, y, z, 1)
  static DMatrix4* Multiply(const DMatrix4& a, const DMatrix4& b, DMatrix4* out);
};

struct DVec2 {
  double x, y;

  static double LengthSq(const DVec2& v);
  static double Length(const DVec2& v);
  static DVec2* Negate(DVec2* v);
  static DVec2* Normalize(DVec2* v);  // a zero vector is left unchanged
  static DVec2* SetLength(DVec2* v, double length);  // likewise
  static DVec2* Add(const DVec2& a, const DVec2& b, DVec2* out);
  static DVec2* Sub(const DVec2& a, const DVec2& b, DVec2* out);
  static double Dot(const DVec2& a, const DVec2& b);
  static DVec2* Lerp(const DVec2& lo, const DVec2& hi, double t, DVec2* out);
  static DVec2* Combine(const DVec2& a, const DVec2& b, DVec2* out, double sa, double sb);
  static DVec2* MulComponents(const DVec2& a, const DVec2& b, DVec2* out);
  static double Distance(const DVec2& a, const DVec2& b);
  static DVec2* Perpendicular(const DVec2& v, DVec2* out);  // (−y, x)
  static DVec2* New(double x, double y);  // null when memory runs out
  static DVec2* Duplicate(const DVec2& v);
  // In place by M; the result is divided by w unless w = 0.
  static DVec2* TransformHomogeneous(DVec2* v, const DMatrix3& m);
};

struct DVec3 {
  double x, y, z;

  static double LengthSq(const DVec3& v);
  static double Length(const DVec3& v);
  static DVec3* Negate(DVec3* v);
  static DVec3* Normalize(DVec3* v);
  static DVec3* SetLength(DVec3* v, double length);
  static DVec3* Add(const DVec3& a, const DVec3& b, DVec3* out);
  static DVec3* Sub(const DVec3& a, const DVec3& b, DVec3* out);
  static double Dot(const DVec3& a, const DVec3& b);
  static DVec3* Lerp(const DVec3& lo, const DVec3& hi, double t, DVec3* out);
  static DVec3* Combine(const DVec3& a, const DVec3& b, DVec3* out, double sa, double sb);
  static DVec3* MulComponents(const DVec3& a, const DVec3& b, DVec3* out);
  static double Distance(const DVec3& a, const DVec3& b);
  static DVec3* Cross(const DVec3& a, const DVec3& b, DVec3* out);
  static DVec3* New(double x, double y, double z);
  static DVec3* Duplicate(const DVec3& v);
  static DVec3* TransformHomogeneous(DVec3* v, const DMatrix4& m);
};
