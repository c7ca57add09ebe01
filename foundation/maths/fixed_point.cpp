// FixedPoint arithmetic. Raw values wrap instead of overflowing: sums and
// products go through unsigned 64-bit arithmetic, and every float-to-integer
// step is defined for NaN and out-of-range inputs.
#include "foundation/maths/fixed_point.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr int64_t kOne = FixedPoint::kOne;
constexpr int64_t kFixedPi = 3141592;
constexpr int64_t kFixedTwoPi = 6283185;
constexpr int64_t kFixedHalfPi = 1570796;
constexpr int64_t kE = 2718282;
constexpr int64_t kLn10 = 2302585;
// Below this raw value a quotient keeps its full 64 bits.
constexpr int64_t kWholeQuotientLimit = 4294;
// The series stop when a term no longer changes the sum; these bounds end them
// where the 32-bit products wrap and a term never settles.
constexpr int kExpMaxTerms = 1000;
constexpr int kLogMaxTerms = 1 << 21;
constexpr int kSqrtMaxSteps = 100;
// e^x below e^-15 rounds to 0 in six digits; above e^-7, e^-x still fits the
// 32-bit products.
constexpr int64_t kExpZeroBelow = -15 * kOne;
constexpr int64_t kExpDirectAbove = -7 * kOne;
// The largest square root whose square fits the 32-bit products (√2147.48):
// Newton's steps start no higher, so g × g never wraps on the way down.
constexpr int64_t kSqrtStartLimit = 46340950;

int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t WrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t WrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
// Keeps the low 32 bits, sign-extended.
int64_t Narrow32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
int32_t WrapMul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// Integer division that cannot trap: the one overflowing quotient wraps.
int64_t SafeDiv(int64_t a, int64_t b) {
  if (b == -1) return WrapSub(0, a);
  return a / b;
}
int64_t SafeRem(int64_t a, int64_t b) {
  if (b == -1) return 0;
  return a % b;
}
// Truncation toward zero; NaN and values outside int64 give INT64_MIN, as the
// x86 conversion does (its low word is 0).
int64_t TruncTo64(double v) {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (!(v >= -kLimit && v < kLimit)) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}
int64_t TruncTo32(double v) { return Narrow32(TruncTo64(v)); }

int64_t FromDouble(double x) { return TruncTo32(std::floor((x + 5e-7) * 1000000.0)); }
int64_t FromFloat(float x) { return TruncTo32(std::floor((x + 5e-7f) * 1000000.0f)); }

}  // namespace

FixedPoint::FixedPoint(float x) : raw_(FromFloat(x)) {}
FixedPoint::FixedPoint(double x) : raw_(FromDouble(x)) {}
FixedPoint::FixedPoint(int32_t n) : raw_(WrapMul32(n, 1000000)) {}
FixedPoint::FixedPoint(int16_t n) : raw_(WrapMul32(n, 1000000)) {}
FixedPoint::FixedPoint(uint16_t n) : raw_(WrapMul32(n, 1000000)) {}
FixedPoint::FixedPoint(int8_t n) : raw_(WrapMul32(n, 1000000)) {}
FixedPoint::FixedPoint(uint32_t n) : raw_(static_cast<uint32_t>(n * 1000000u)) {}
FixedPoint::FixedPoint(uint8_t n) : raw_(int64_t{n} * kOne) {}
FixedPoint::FixedPoint(int64_t n) : raw_(WrapMul(n, kOne)) {}
FixedPoint::FixedPoint(uint64_t n) : raw_(WrapMul(static_cast<int64_t>(n), kOne)) {}
FixedPoint::FixedPoint(uint32_t low, uint32_t high)
    : raw_(static_cast<int64_t>((uint64_t{high} << 32) | low)) {}

FixedPoint FixedPoint::FromRaw(int64_t raw) {
  FixedPoint f;
  f.raw_ = raw;
  return f;
}

FixedPoint::operator float() const { return static_cast<float>(raw_) / 1000000.0f; }
FixedPoint::operator double() const { return static_cast<double>(raw_) / 1000000.0; }
FixedPoint::operator int64_t() const { return raw_ / kOne; }
FixedPoint::operator uint64_t() const { return static_cast<uint64_t>(raw_ / kOne); }
FixedPoint::operator int32_t() const { return static_cast<int32_t>(raw_ / kOne); }
FixedPoint::operator uint32_t() const { return static_cast<uint32_t>(raw_ / kOne); }
FixedPoint::operator int16_t() const { return static_cast<int16_t>(raw_ / kOne); }
FixedPoint::operator uint16_t() const { return static_cast<uint16_t>(raw_ / kOne); }
FixedPoint::operator int8_t() const { return static_cast<int8_t>(raw_ / kOne); }
FixedPoint::operator uint8_t() const { return static_cast<uint8_t>(raw_ / kOne); }

FixedPoint FixedPoint::operator+(const FixedPoint& y) const { return FromRaw(WrapAdd(raw_, y.raw_)); }
FixedPoint FixedPoint::operator-(const FixedPoint& y) const { return FromRaw(WrapSub(raw_, y.raw_)); }

FixedPoint FixedPoint::operator*(const FixedPoint& y) const {
  return FromRaw(Narrow32(WrapMul(raw_, y.raw_) / kOne));
}

FixedPoint FixedPoint::operator/(const FixedPoint& y) const {
  if (y.raw_ == 0) return FromRaw(-1);
  int64_t q = SafeDiv(WrapMul(raw_, kOne), y.raw_);
  return FromRaw(raw_ < kWholeQuotientLimit ? q : Narrow32(q));
}

FixedPoint FixedPoint::operator%(const FixedPoint& y) const {
  if (y.raw_ == 0) return FromRaw(-1);
  return FromRaw(SafeRem(raw_, y.raw_));
}

FixedPoint& FixedPoint::operator++() {
  raw_ = WrapAdd(raw_, kOne);
  return *this;
}
FixedPoint& FixedPoint::operator--() {
  raw_ = WrapSub(raw_, kOne);
  return *this;
}

FixedPoint& FixedPoint::operator+=(const FixedPoint& y) { return *this = *this + y; }
FixedPoint& FixedPoint::operator-=(const FixedPoint& y) { return *this = *this - y; }
FixedPoint& FixedPoint::operator+=(int32_t n) {
  raw_ = WrapAdd(raw_, WrapMul32(n, 1000000));
  return *this;
}
FixedPoint& FixedPoint::operator-=(int32_t n) {
  raw_ = WrapSub(raw_, WrapMul32(n, 1000000));
  return *this;
}
FixedPoint& FixedPoint::operator+=(uint32_t n) { return *this += static_cast<int32_t>(n); }
FixedPoint& FixedPoint::operator-=(uint32_t n) { return *this -= static_cast<int32_t>(n); }
FixedPoint& FixedPoint::operator+=(int16_t n) { return *this += int32_t{n}; }
FixedPoint& FixedPoint::operator-=(int16_t n) { return *this -= int32_t{n}; }
FixedPoint& FixedPoint::operator+=(double d) {
  raw_ = WrapAdd(raw_, TruncTo32(d * 1000000.0));
  return *this;
}
FixedPoint& FixedPoint::operator-=(double d) {
  raw_ = WrapSub(raw_, TruncTo32(d * 1000000.0));
  return *this;
}
FixedPoint& FixedPoint::operator+=(float d) {
  raw_ = WrapAdd(raw_, TruncTo32(d * 1000000.0f));
  return *this;
}
FixedPoint& FixedPoint::operator-=(float d) {
  raw_ = WrapSub(raw_, TruncTo32(d * 1000000.0f));
  return *this;
}

FixedPoint& FixedPoint::operator*=(int32_t n) {
  raw_ = WrapMul32(static_cast<int32_t>(Low()), n);
  return *this;
}
FixedPoint& FixedPoint::operator*=(int16_t n) { return *this *= int32_t{n}; }
FixedPoint& FixedPoint::operator/=(int32_t n) {
  raw_ = n == 0 ? -1 : SafeDiv(raw_, n);
  return *this;
}
FixedPoint& FixedPoint::operator/=(int16_t n) { return *this /= int32_t{n}; }
FixedPoint& FixedPoint::operator*=(const FixedPoint& y) { return *this = *this * y; }
FixedPoint& FixedPoint::operator/=(const FixedPoint& y) {
  FixedPoint q = *this / y;
  raw_ = Narrow32(q.raw_);
  return *this;
}
FixedPoint& FixedPoint::operator*=(double d) {
  raw_ = TruncTo32(static_cast<double>(raw_) * d);
  return *this;
}
FixedPoint& FixedPoint::operator/=(double d) {
  raw_ = TruncTo32(static_cast<double>(raw_) / d);
  return *this;
}
FixedPoint& FixedPoint::operator*=(float d) {
  raw_ = TruncTo32(static_cast<float>(raw_) * d);
  return *this;
}
FixedPoint& FixedPoint::operator/=(float d) {
  raw_ = TruncTo32(static_cast<float>(raw_) / d);
  return *this;
}

// ---- functions ----

FixedPoint FixedPoint::Sin(const FixedPoint& x) {
  int64_t r = SafeRem(x.raw_, kFixedTwoPi);
  if (r < 0) r += kFixedTwoPi;
  bool negate = false;
  if (r > kFixedPi) {
    r -= kFixedPi;
    negate = true;
  }
  if (r > kFixedHalfPi) r = kFixedHalfPi - (r - kFixedHalfPi);
  FixedPoint a = FromRaw(r);
  FixedPoint a3 = a * a * a;
  FixedPoint a5 = a3 * a * a;
  FixedPoint result = a / FixedPoint(1) - a3 / FixedPoint(6) + a5 / FixedPoint(120);
  return negate ? Negate(result) : result;
}

FixedPoint FixedPoint::Cos(const FixedPoint& x) { return Sin(FromRaw(WrapAdd(x.raw_, kFixedHalfPi))); }

FixedPoint FixedPoint::Tan(const FixedPoint& x) { return Sin(x) / Cos(x); }

namespace {

// The Taylor series, summed until a term no longer changes the sum.
FixedPoint ExpSeries(const FixedPoint& x) {
  FixedPoint sum(1);
  FixedPoint term(1);
  for (int32_t c = 1; c <= kExpMaxTerms; ++c) {
    if (sum + term == sum) break;
    term = term * (x / FixedPoint(c));
    sum += term;
  }
  return sum;
}

// For x < 0 the alternating series' terms outgrow the 32-bit products long
// before e^x leaves the format (e^-10 summed directly comes out near −1970), so
// e^x is taken as 1 / e^-x while e^-x fits, and by squaring e^(x/2) below that.
FixedPoint ExpOfNegative(const FixedPoint& x) {
  if (x.Raw() < kExpZeroBelow) return FixedPoint();
  if (x.Raw() >= kExpDirectAbove) return FixedPoint(1) / ExpSeries(FixedPoint::Negate(x));
  FixedPoint half = ExpOfNegative(FixedPoint::FromRaw(x.Raw() / 2));
  return half * half;
}

}  // namespace

FixedPoint FixedPoint::Exp(const FixedPoint& x) {
  return x.raw_ < 0 ? ExpOfNegative(x) : ExpSeries(x);
}

FixedPoint FixedPoint::Log(const FixedPoint& x) {
  if (x.raw_ == kOne) return FixedPoint();
  if (x.raw_ < 0) return FixedPoint();
  FixedPoint v = x;
  int32_t count = 0;
  while (Abs(v) >= FixedPoint(2)) {
    v = v / FromRaw(kE);
    ++count;
  }
  FixedPoint y = v - FixedPoint(1);
  FixedPoint power = y;
  FixedPoint sum;
  for (int32_t n = 1; n <= kLogMaxTerms; ++n) {
    FixedPoint term = power;
    term /= n;
    FixedPoint next = (n % 2 == 1) ? sum + term : sum - term;
    if (next == sum) break;
    sum = next;
    power = power * y;
  }
  return sum + FixedPoint(count);
}

FixedPoint FixedPoint::Log10(const FixedPoint& x) { return Log(x) / FromRaw(kLn10); }

FixedPoint FixedPoint::Pow(const FixedPoint& x, const FixedPoint& y) {
  if (x >= FixedPoint()) return Exp(y * Log(x));
  FixedPoint magnitude = Exp(y * Log(Negate(x)));
  return (y % FixedPoint(2)) != FixedPoint() ? Negate(magnitude) : magnitude;
}

FixedPoint FixedPoint::Sqrt(const FixedPoint& x) {
  if (x <= FixedPoint()) return FixedPoint();
  FixedPoint g = x / FixedPoint(2);
  if (g.raw_ > kSqrtStartLimit) g = FromRaw(kSqrtStartLimit);
  FixedPoint tolerance = x;
  tolerance *= 0.001;
  for (int step = 0; step < kSqrtMaxSteps; ++step) {
    FixedPoint e = g * g - x;
    FixedPoint twice = g + g;
    g = g - e / twice;
    if (Negate(tolerance) <= e && e <= tolerance) break;
  }
  return g;
}

FixedPoint FixedPoint::Floor(const FixedPoint& x) {
  int64_t whole = x.raw_ / kOne;
  if (x.raw_ < 0 && x.raw_ % kOne != 0) --whole;
  return FromRaw(WrapMul(whole, kOne));
}

FixedPoint FixedPoint::Ceil(const FixedPoint& x) {
  int64_t whole = x.raw_ / kOne;
  if (x.raw_ > 0 && x.raw_ % kOne != 0) ++whole;
  return FromRaw(WrapMul(whole, kOne));
}

FixedPoint FixedPoint::Abs(const FixedPoint& x) { return x.raw_ < 0 ? Negate(x) : x; }

FixedPoint FixedPoint::Negate(const FixedPoint& x) { return FixedPoint() - x; }

// ---- number on the left ----

bool operator<=(double d, const FixedPoint& x) { return FixedPoint(d) <= x; }
bool operator<=(float d, const FixedPoint& x) { return FixedPoint(d) <= x; }
bool operator<=(int32_t n, const FixedPoint& x) { return FixedPoint(n) <= x; }
bool operator<=(int16_t n, const FixedPoint& x) { return FixedPoint(n) <= x; }
FixedPoint operator-(double d, const FixedPoint& x) { return FixedPoint(d) - x; }
FixedPoint operator-(float d, const FixedPoint& x) { return FixedPoint(d) - x; }
FixedPoint operator-(int32_t n, const FixedPoint& x) { return FixedPoint(n) - x; }
FixedPoint operator-(int16_t n, const FixedPoint& x) { return FixedPoint(n) - x; }

double& operator+=(double& d, const FixedPoint& x) { return d = d + static_cast<double>(x); }
double& operator-=(double& d, const FixedPoint& x) { return d = d - static_cast<double>(x); }
double& operator*=(double& d, const FixedPoint& x) { return d = d * static_cast<double>(x); }
double& operator/=(double& d, const FixedPoint& x) { return d = d / static_cast<double>(x); }
float& operator+=(float& d, const FixedPoint& x) { return d = d + static_cast<float>(x); }
float& operator-=(float& d, const FixedPoint& x) { return d = d - static_cast<float>(x); }
float& operator*=(float& d, const FixedPoint& x) { return d = d * static_cast<float>(x); }
float& operator/=(float& d, const FixedPoint& x) { return d = d / static_cast<float>(x); }
