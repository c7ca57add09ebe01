// A signed decimal fixed-point number with six fractional digits (raw value =
// value × 1,000,000 in 64 bits), usable in place of float or double. Several
// conversions and products keep only 32 bits of the raw value, so the useful
// range of those operations is about ±2147.48; the arithmetic wraps outside it
// (it never traps: every wrap and every float-to-integer step is defined).
#pragma once
#include <cstdint>

class FixedPoint {
 public:
  static constexpr int64_t kOne = 1000000;

  FixedPoint() = default;
  // Floats: floor((x + 5e-7) × 1e6) in the source precision, kept to 32 bits.
  FixedPoint(float x);
  FixedPoint(double x);
  // Small integers: x × 1e6 in 32-bit arithmetic (wrapping), sign-extended.
  FixedPoint(int32_t n);
  FixedPoint(int16_t n);
  FixedPoint(uint16_t n);
  FixedPoint(int8_t n);
  // The same 32-bit product with a zero high word.
  FixedPoint(uint32_t n);
  // x × 1e6 in 64 bits.
  FixedPoint(uint8_t n);
  FixedPoint(int64_t n);
  FixedPoint(uint64_t n);
  // The two raw words, taken as they are.
  FixedPoint(uint32_t low, uint32_t high);

  static FixedPoint FromRaw(int64_t raw);
  int64_t Raw() const { return raw_; }
  uint32_t Low() const { return static_cast<uint32_t>(raw_); }
  uint32_t High() const { return static_cast<uint32_t>(static_cast<uint64_t>(raw_) >> 32); }

  explicit operator float() const;
  explicit operator double() const;
  // raw / 1e6 toward zero, then narrowed to the target.
  explicit operator int64_t() const;
  explicit operator uint64_t() const;
  explicit operator int32_t() const;
  explicit operator uint32_t() const;
  explicit operator int16_t() const;
  explicit operator uint16_t() const;
  explicit operator int8_t() const;
  explicit operator uint8_t() const;

  bool operator==(const FixedPoint& o) const { return raw_ == o.raw_; }
  bool operator!=(const FixedPoint& o) const { return raw_ != o.raw_; }
  bool operator<(const FixedPoint& o) const { return raw_ < o.raw_; }
  bool operator<=(const FixedPoint& o) const { return raw_ <= o.raw_; }
  bool operator>(const FixedPoint& o) const { return raw_ > o.raw_; }
  bool operator>=(const FixedPoint& o) const { return raw_ >= o.raw_; }

  FixedPoint operator+(const FixedPoint& y) const;
  FixedPoint operator-(const FixedPoint& y) const;
  // (x × y) / 1e6, kept to 32 bits.
  FixedPoint operator*(const FixedPoint& y) const;
  // A zero divisor gives raw −1.
  FixedPoint operator/(const FixedPoint& y) const;
  // Remainder with the sign of x; a zero divisor gives raw −1 like division.
  FixedPoint operator%(const FixedPoint& y) const;

  FixedPoint& operator++();
  FixedPoint& operator--();

  FixedPoint& operator+=(const FixedPoint& y);
  FixedPoint& operator-=(const FixedPoint& y);
  FixedPoint& operator+=(int32_t n);
  FixedPoint& operator-=(int32_t n);
  FixedPoint& operator+=(uint32_t n);
  FixedPoint& operator-=(uint32_t n);
  FixedPoint& operator+=(int16_t n);
  FixedPoint& operator-=(int16_t n);
  // d × 1e6 truncated to 32 bits, without the rounding offset of construction.
  FixedPoint& operator+=(double d);
  FixedPoint& operator-=(double d);
  FixedPoint& operator+=(float d);
  FixedPoint& operator-=(float d);

  FixedPoint& operator*=(int32_t n);  // low raw word × n in 32 bits
  FixedPoint& operator*=(int16_t n);
  FixedPoint& operator/=(int32_t n);  // raw / n; n = 0 gives raw −1
  FixedPoint& operator/=(int16_t n);
  FixedPoint& operator*=(const FixedPoint& y);
  FixedPoint& operator/=(const FixedPoint& y);  // always kept to 32 bits
  FixedPoint& operator*=(double d);  // (raw × d) truncated to 32 bits
  FixedPoint& operator/=(double d);
  FixedPoint& operator*=(float d);
  FixedPoint& operator/=(float d);

  // Series evaluated in the type's own arithmetic; sine and cosine use three
  // Taylor terms after folding the angle into [0, π/2].
  static FixedPoint Sin(const FixedPoint& x);
  static FixedPoint Cos(const FixedPoint& x);
  static FixedPoint Tan(const FixedPoint& x);
  // Negative arguments go through e^-x (or squares of e^(x/2)) so the series
  // terms stay within the 32-bit products.
  static FixedPoint Exp(const FixedPoint& x);
  // Negative arguments give 0 (the series has no answer for them).
  static FixedPoint Log(const FixedPoint& x);
  static FixedPoint Log10(const FixedPoint& x);
  static FixedPoint Pow(const FixedPoint& x, const FixedPoint& y);
  // 0 for x ≤ 0; Newton's steps start at most at √2147.48 so the squares stay
  // within the 32-bit products.
  static FixedPoint Sqrt(const FixedPoint& x);
  static FixedPoint Floor(const FixedPoint& x);  // toward −∞
  static FixedPoint Ceil(const FixedPoint& x);   // toward +∞
  static FixedPoint Abs(const FixedPoint& x);
  static FixedPoint Negate(const FixedPoint& x);

 private:
  int64_t raw_ = 0;
};

// With the number on the left only ≤ and subtraction exist.
bool operator<=(double d, const FixedPoint& x);
bool operator<=(float d, const FixedPoint& x);
bool operator<=(int32_t n, const FixedPoint& x);
bool operator<=(int16_t n, const FixedPoint& x);
FixedPoint operator-(double d, const FixedPoint& x);
FixedPoint operator-(float d, const FixedPoint& x);
FixedPoint operator-(int32_t n, const FixedPoint& x);
FixedPoint operator-(int16_t n, const FixedPoint& x);

// d op= x: d = d op (x as d's type).
double& operator+=(double& d, const FixedPoint& x);
double& operator-=(double& d, const FixedPoint& x);
double& operator*=(double& d, const FixedPoint& x);
double& operator/=(double& d, const FixedPoint& x);
float& operator+=(float& d, const FixedPoint& x);
float& operator-=(float& d, const FixedPoint& x);
float& operator*=(float& d, const FixedPoint& x);
float& operator/=(float& d, const FixedPoint& x);
