#include "foundation/maths/fixed_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

struct RawCase {
  const char* what;
  FixedPoint value;
  int64_t raw;
};

TEST(FixedPoint, ConversionsIntoTheRawValue) {
  const RawCase cases[] = {
      {"double 1.5", FixedPoint(1.5), 1500000},
      {"rounds down below the half", FixedPoint(0.1234564), 123456},
      {"rounds up above the half", FixedPoint(0.1234566), 123457},
      {"negative half", FixedPoint(-0.5), -500000},
      {"float", FixedPoint(2.25f), 2250000},
      {"float negative", FixedPoint(-0.75f), -750000},
      {"int", FixedPoint(int32_t{-42}), -42000000},
      // 3000 × 10^6 wraps in 32 bits for the small integer types …
      {"int wraps", FixedPoint(int32_t{3000}), 3000000000LL - 4294967296LL},
      {"short", FixedPoint(int16_t{-7}), -7000000},
      {"unsigned short", FixedPoint(uint16_t{65535}), 65535000000LL - 15 * 4294967296LL},
      {"signed char", FixedPoint(int8_t{-3}), -3000000},
      // … keeps the wrapped 32 bits unsigned for unsigned int …
      {"unsigned int", FixedPoint(uint32_t{3000}), 3000000000LL},
      // … and is exact in 64 bits for unsigned char and 64-bit integers.
      {"unsigned char", FixedPoint(uint8_t{200}), 200000000},
      {"int64", FixedPoint(int64_t{3000}), 3000000000LL},
      {"uint64", FixedPoint(uint64_t{5}), 5000000},
      {"raw words", FixedPoint(0x00000001u, 0xFFFFFFFFu), -4294967295LL},
      // Doubles keep 32 bits as well: 2200 × 10^6 wraps.
      {"double beyond 32 bits", FixedPoint(2200.0), 2200000000LL - 4294967296LL},
      {"NaN", FixedPoint(std::nan("")), 0},
      {"beyond int64", FixedPoint(1e300), 0},
  };
  for (const RawCase& c : cases) EXPECT_EQ(c.value.Raw(), c.raw) << c.what;
}

TEST(FixedPoint, ConversionsOut) {
  FixedPoint x(-2.7);
  EXPECT_EQ(static_cast<int32_t>(x), -2);
  EXPECT_EQ(static_cast<int64_t>(FixedPoint(2.999999)), 2);
  EXPECT_DOUBLE_EQ(static_cast<double>(x), -2.7);
  EXPECT_FLOAT_EQ(static_cast<float>(FixedPoint(0.25)), 0.25f);
  EXPECT_EQ(static_cast<int8_t>(FixedPoint(int32_t{300})), static_cast<int8_t>(300 - 256));
  EXPECT_EQ(FixedPoint(1.5).Low(), 1500000u);
  EXPECT_EQ(FixedPoint(-1.0).High(), 0xFFFFFFFFu);
}

TEST(FixedPoint, Comparisons) {
  FixedPoint x(1.5);
  EXPECT_TRUE(x == 1.5);
  EXPECT_TRUE(x != 1.0f);
  EXPECT_TRUE(x < int32_t{2});
  EXPECT_TRUE(x <= 1.5);
  EXPECT_TRUE(x > int16_t{1});
  EXPECT_TRUE(x >= FixedPoint(1500000u, 0u));
  EXPECT_FALSE(x > 1.5);
  EXPECT_TRUE(1.5 <= x);
  EXPECT_TRUE(1.0f <= x);
  EXPECT_FALSE(int32_t{2} <= x);
  EXPECT_TRUE(int16_t{1} <= x);
  // Raw values compare as 64-bit numbers, beyond the 32-bit conversions.
  EXPECT_TRUE(FixedPoint::FromRaw(int64_t{1} << 40) > FixedPoint::FromRaw(int64_t{1} << 39));
}

TEST(FixedPoint, BinaryArithmetic) {
  const RawCase cases[] = {
      {"2.5 × 2.5", FixedPoint(2.5) * FixedPoint(2.5), 6250000},
      {"−1.5 × 4", FixedPoint(-1.5) * int32_t{4}, -6000000},
      {"product kept to 32 bits", FixedPoint(int32_t{100}) * FixedPoint(int32_t{30}),
       3000000000LL - 4294967296LL},
      {"1 ÷ 3", FixedPoint(int32_t{1}) / FixedPoint(int32_t{3}), 333333},
      {"−7 ÷ 2", FixedPoint(int32_t{-7}) / int32_t{2}, -3500000},
      {"÷ 0", FixedPoint(12.5) / FixedPoint(), -1},
      // A quotient of a raw value below 4294 keeps all 64 bits …
      {"small dividend kept whole", FixedPoint::FromRaw(4000) / FixedPoint::FromRaw(1),
       4000000000LL},
      // … a larger one is cut to 32.
      {"large dividend narrowed", FixedPoint::FromRaw(5000) / FixedPoint::FromRaw(1),
       5000000000LL - 4294967296LL},
      {"sum", FixedPoint(1.25) + 2.5, 3750000},
      {"difference with a short", FixedPoint(1.25) - int16_t{3}, -1750000},
      {"remainder has the dividend's sign", FixedPoint(-7.5) % FixedPoint(int32_t{2}), -1500000},
      {"remainder by an int", FixedPoint(7.25) % int32_t{2}, 1250000},
      {"remainder by 0", FixedPoint(7.25) % FixedPoint(), -1},
      {"number − fixed", 10.0 - FixedPoint(2.5), 7500000},
      {"int − fixed", int32_t{1} - FixedPoint(2.5), -1500000},
      {"float − fixed", 0.5f - FixedPoint(0.25), 250000},
  };
  for (const RawCase& c : cases) EXPECT_EQ(c.value.Raw(), c.raw) << c.what;
}

TEST(FixedPoint, CompoundAssignment) {
  FixedPoint x(1.0);
  EXPECT_EQ((++x).Raw(), 2000000);
  EXPECT_EQ((--x).Raw(), 1000000);
  x += int32_t{2};
  EXPECT_EQ(x.Raw(), 3000000);
  x -= int16_t{1};
  EXPECT_EQ(x.Raw(), 2000000);
  x += uint32_t{1};
  EXPECT_EQ(x.Raw(), 3000000);
  // Adding a double truncates d × 10^6 without the rounding offset.
  x += 0.1234566;
  EXPECT_EQ(x.Raw(), 3123456);
  x -= 0.0000019f;
  EXPECT_EQ(x.Raw(), 3123455);
  x = FixedPoint(1.5);
  x *= int32_t{3};
  EXPECT_EQ(x.Raw(), 4500000);
  x /= int32_t{4};
  EXPECT_EQ(x.Raw(), 1125000);
  x /= int32_t{0};
  EXPECT_EQ(x.Raw(), -1);
  x = FixedPoint(2.0);
  x *= FixedPoint(1.5);
  EXPECT_EQ(x.Raw(), 3000000);
  x /= FixedPoint(int32_t{4});
  EXPECT_EQ(x.Raw(), 750000);
  x *= 2.0;
  EXPECT_EQ(x.Raw(), 1500000);
  x /= 0.5f;
  EXPECT_EQ(x.Raw(), 3000000);
  x /= 0.0;  // an infinite quotient converts to 0, never traps
  EXPECT_EQ(x.Raw(), 0);
  // The minimum raw value divided by −1 wraps instead of trapping.
  FixedPoint lowest = FixedPoint::FromRaw(std::numeric_limits<int64_t>::min());
  lowest /= int32_t{-1};
  EXPECT_EQ(lowest.Raw(), std::numeric_limits<int64_t>::min());

  double d = 1.0;
  d += FixedPoint(0.5);
  d *= FixedPoint(4.0);
  d -= FixedPoint(1.0);
  d /= FixedPoint(2.5);
  EXPECT_DOUBLE_EQ(d, 2.0);
  float f = 3.0f;
  f /= FixedPoint(2.0);
  EXPECT_FLOAT_EQ(f, 1.5f);
}

struct FunctionCase {
  double x;
  double reference;
};

// The three-term sine series is good to about 0.0046 at π/2; elsewhere the
// six decimal digits limit the rest.
TEST(FixedPoint, SineCosineTangentAgainstLibm) {
  for (double x : {0.0, 0.5, 1.0, 1.5707, 2.0, 3.141592, 4.0, 5.0, -1.0, 10.0, -10.0, 100.0}) {
    EXPECT_NEAR(static_cast<double>(FixedPoint::Sin(FixedPoint(x))), std::sin(x), 0.0047) << x;
    EXPECT_NEAR(static_cast<double>(FixedPoint::Cos(FixedPoint(x))), std::cos(x), 0.0047) << x;
  }
  for (double x : {0.3, 0.7, 1.0, -1.2}) {
    EXPECT_NEAR(static_cast<double>(FixedPoint::Tan(FixedPoint(x))), std::tan(x), 0.005) << x;
  }
  EXPECT_NEAR(static_cast<double>(FixedPoint::Sin(FixedPoint::FromRaw(3141592))), 0.0, 1e-5);
  EXPECT_NEAR(static_cast<double>(FixedPoint::Sin(FixedPoint::FromRaw(1570796))), 1.0, 0.0046);
}

TEST(FixedPoint, ExponentialAgainstLibm) {
  for (double x : {0.0, 1.0, -1.0, 2.5, -3.0, 5.0, 7.0, -0.001}) {
    double reference = std::exp(x);
    EXPECT_NEAR(static_cast<double>(FixedPoint::Exp(FixedPoint(x))), reference,
                2e-6 + 2e-6 * reference)
        << x;
  }
  // The alternating series alone would wrap its 32-bit terms here.
  for (double x : {-8.0, -10.0, -12.5}) {
    EXPECT_NEAR(static_cast<double>(FixedPoint::Exp(FixedPoint(x))), std::exp(x), 2e-6) << x;
  }
  EXPECT_EQ(FixedPoint::Exp(FixedPoint(-40.0)).Raw(), 0);
}

TEST(FixedPoint, LogarithmsAgainstLibm) {
  for (double x : {0.5, 1.0, 1.5, 1.999, 2.0, 2.718282, 10.0, 100.0, 1000.0, 0.1}) {
    EXPECT_NEAR(static_cast<double>(FixedPoint::Log(FixedPoint(x))), std::log(x), 1e-4) << x;
  }
  EXPECT_EQ(FixedPoint::Log(FixedPoint(1.0)).Raw(), 0);
  EXPECT_NEAR(static_cast<double>(FixedPoint::Log10(FixedPoint(1000.0))), 3.0, 1e-5);
  EXPECT_NEAR(static_cast<double>(FixedPoint::Log10(FixedPoint(2.0))), std::log10(2.0), 1e-5);
  // No answer for negative numbers; 0 ends a bounded series well below zero.
  EXPECT_EQ(FixedPoint::Log(FixedPoint(-4.0)).Raw(), 0);
  EXPECT_LT(static_cast<double>(FixedPoint::Log(FixedPoint())), -13.0);
}

TEST(FixedPoint, PowerAndSquareRoot) {
  const struct {
    double x, y;
  } powers[] = {{2, 10}, {-2, 3}, {-2, 2}, {9, 0.5}, {2, -1}, {1.5, 2.5}, {0, 2}};
  for (const auto& p : powers) {
    double reference = std::pow(p.x, p.y);
    EXPECT_NEAR(static_cast<double>(FixedPoint::Pow(FixedPoint(p.x), FixedPoint(p.y))), reference,
                1e-5 + 1e-4 * std::fabs(reference))
        << p.x << "^" << p.y;
  }
  // An odd or fractional exponent of a negative base gives a negative result.
  EXPECT_LT(FixedPoint::Pow(FixedPoint(-2.0), FixedPoint(0.5)).Raw(), 0);

  for (double x : {2.0, 9.0, 0.25, 50.0, 1000.0, 2000.0, 2147.0}) {
    EXPECT_NEAR(static_cast<double>(FixedPoint::Sqrt(FixedPoint(x))), std::sqrt(x),
                1e-3 * std::sqrt(x))
        << x;
  }
  EXPECT_EQ(FixedPoint::Sqrt(FixedPoint()).Raw(), 0);
  EXPECT_EQ(FixedPoint::Sqrt(FixedPoint(-4.0)).Raw(), 0);
}

TEST(FixedPoint, RoundingAbsAndNegate) {
  const struct {
    double x, floor, ceil;
  } cases[] = {{-2.7, -3, -2}, {2.7, 2, 3}, {2.0, 2, 2}, {-2.0, -2, -2}, {0.000001, 0, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(FixedPoint::Floor(FixedPoint(c.x)).Raw(), FixedPoint(c.floor).Raw()) << c.x;
    EXPECT_EQ(FixedPoint::Ceil(FixedPoint(c.x)).Raw(), FixedPoint(c.ceil).Raw()) << c.x;
  }
  EXPECT_EQ(FixedPoint::Abs(FixedPoint(-3.25)).Raw(), 3250000);
  EXPECT_EQ(FixedPoint::Negate(FixedPoint(3.25)).Raw(), -3250000);
}

}  // namespace
