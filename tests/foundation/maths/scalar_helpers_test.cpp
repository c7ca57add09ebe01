#include "foundation/maths/scalar_helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <thread>

namespace {

constexpr float kScalarPi = 3.14159265358979f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(ScalarRandom, FollowsTheScriptGeneratorSequence) {
  // The well-known first draws of this generator after seeding with 1.
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  RandomSeed(1);
  for (int e : expected) EXPECT_EQ(RandomDraw(), e);
  RandomSeed(1);
  EXPECT_EQ(RandomFloat(0, 32767), 41.0f);
  EXPECT_EQ(RandomInt(0, 99), 18467 % 100);
}

TEST(ScalarRandom, EachThreadHasItsOwnStateStartingAtOne) {
  RandomSeed(12345);
  RandomDraw();
  int first = -1;
  std::thread t([&] { first = RandomDraw(); });
  t.join();
  EXPECT_EQ(first, 41);
  RandomSeed(12345);
  int a = RandomDraw();
  std::thread u([] { RandomSeed(99); RandomDraw(); });
  u.join();
  RandomSeed(12345);
  EXPECT_EQ(RandomDraw(), a) << "another thread's seeding must not disturb this one";
}

TEST(ScalarRandom, RangesAndEqualBoundsDrawNothing) {
  RandomSeed(7);
  int next = RandomDraw();
  RandomSeed(7);
  EXPECT_EQ(RandomFloat(2, 2), 2.0f);
  EXPECT_EQ(RandomInt(5, 5), 5);
  EXPECT_EQ(RandomDraw(), next) << "equal bounds consumed a draw";

  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    int r = RandomInt(1, 6);
    ASSERT_GE(r, 1);
    ASSERT_LE(r, 6);
    seen.insert(r);
    float f = RandomFloat(-2, 3);
    ASSERT_GE(f, -2.0f);
    ASSERT_LE(f, 3.0f);
  }
  EXPECT_EQ(seen.size(), 6u);

  // The full int range neither overflows nor divides by zero.
  for (int i = 0; i < 100; ++i) {
    int r = RandomInt(INT_MIN, INT_MAX);
    EXPECT_LE(r, INT_MIN + 32767);
    int s = RandomInt(INT_MAX - 3, INT_MAX);
    EXPECT_GE(s, INT_MAX - 3);
  }
  // Bounds the wrong way round draw from the range between them.
  std::set<int> reversed;
  for (int i = 0; i < 500; ++i) reversed.insert(RandomInt(6, 1));
  EXPECT_EQ(reversed, (std::set<int>{1, 2, 3, 4, 5, 6}));
  for (int i = 0; i < 50; ++i) {
    int r = RandomInt(5, 4);
    EXPECT_TRUE(r == 4 || r == 5);
  }
}

TEST(ScalarWrappers, EvaluateInDoubleAndClampInverseTrig) {
  for (float x : {-2.5f, -0.3f, 0.0f, 0.7f, 1.3f, 100.0f}) {
    EXPECT_EQ(Cos(x), static_cast<float>(std::cos(double(x))));
    EXPECT_EQ(Sin(x), static_cast<float>(std::sin(double(x))));
    EXPECT_EQ(Tan(x), static_cast<float>(std::tan(double(x))));
    EXPECT_EQ(Atan(x), static_cast<float>(std::atan(double(x))));
    EXPECT_EQ(Atan2(x, -1.5f), static_cast<float>(std::atan2(double(x), -1.5)));
    EXPECT_EQ(Pow(2.0f, x), static_cast<float>(std::pow(2.0, double(x))));
  }
  EXPECT_EQ(Sqrt(2.0f), std::sqrt(2.0f));
  EXPECT_EQ(Acos(1.5f), 0.0f);
  EXPECT_NEAR(Acos(-7.0f), kScalarPi, 1e-6);
  EXPECT_NEAR(Asin(2.0f), kScalarPi / 2, 1e-6);
  EXPECT_NEAR(Asin(-2.0f), -kScalarPi / 2, 1e-6);
  EXPECT_NEAR(Acos(0.5f), kScalarPi / 3, 1e-6);
}

TEST(ScalarClamp, LowIsTestedFirst) {
  struct Case {
    float v, lo, hi, expected;
  } cases[] = {{5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {0, 0, 10, 0},
               {10, 0, 10, 10}, {3, 5, 1, 5}, {7, 5, 1, 1}};
  for (const Case& c : cases) EXPECT_EQ(Clamp(c.v, c.lo, c.hi), c.expected);
  EXPECT_EQ(ClampInt(-5, 0, 3), 0);
  EXPECT_EQ(ClampInt(5, 0, 3), 3);
  EXPECT_EQ(ClampInt(2, 0, 3), 2);
  EXPECT_EQ(ClampInt(2, 5, 1), 5);
  EXPECT_EQ(ClampInt(9, 5, 1), 1);
  EXPECT_EQ(Min3(3, 1, 2), 1.0f);
  EXPECT_EQ(Max3(3, 1, 2), 3.0f);
  EXPECT_EQ(MinFloat(-1, 1), -1.0f);
  EXPECT_EQ(MaxFloat(-1, 1), 1.0f);
}

TEST(ScalarTowards, StepAndEase) {
  struct Case {
    float value, target, amount, step, ease;
  } cases[] = {
      {0.0f, 1.0f, 0.3f, 0.3f, 0.3f},
      {0.9f, 1.0f, 0.3f, 1.0f, 0.93f},
      {1.0f, 0.0f, 0.3f, 0.7f, 0.7f},
      {2.0f, 2.0f, 0.3f, 2.0f, 2.0f},
      {0.995f, 1.0f, 0.5f, 1.0f, 1.0f},  // within 0.01: the target
      {0.0f, 1.0f, 2.0f, 1.0f, 1.0f},    // never passes the target
      {0.0f, -4.0f, 0.25f, -0.25f, -1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(StepTowards(c.value, c.target, c.amount), c.step);
    EXPECT_FLOAT_EQ(EaseTowards(c.value, c.target, c.amount), c.ease);
  }
  EXPECT_DOUBLE_EQ(StepTowardsDouble(0.0, 1.0, 0.3), 0.3);
  EXPECT_DOUBLE_EQ(StepTowardsDouble(0.9, 1.0, 0.3), 1.0);
  EXPECT_DOUBLE_EQ(StepTowardsDouble(1.0, 0.0, 0.25), 0.75);
}

TEST(ScalarTowards, AnglesTakeTheShortWayRound) {
  EXPECT_FLOAT_EQ(StepAngleTowards(0.0f, 1.0f, 0.3f), 0.3f);
  EXPECT_FLOAT_EQ(StepAngleTowards(0.9f, 1.0f, 0.3f), 1.0f);
  EXPECT_FLOAT_EQ(StepAngleTowards(1.0f, 1.0f, 0.3f), 1.0f);
  // 0.2 towards 6.0 goes backwards through 0.
  EXPECT_FLOAT_EQ(StepAngleTowards(0.2f, 6.0f, 0.3f), -0.1f);

  const float two_pi = 6.2831855f;
  // Direct way is shortest: a fraction (factor / 2π) of it.
  EXPECT_FLOAT_EQ(EaseAngleTowards(0.0f, 1.0f, 0.5f), 0.5f / two_pi);
  // Forwards across 2π from 6.0 to 0.2.
  EXPECT_FLOAT_EQ(EaseAngleTowards(6.0f, 0.2f, 1.0f), 6.0f + (0.2f + two_pi - 6.0f) / two_pi);
  // Backwards across 0 from 0.2 to 6.0.
  EXPECT_FLOAT_EQ(EaseAngleTowards(0.2f, 6.0f, 1.0f), 0.2f + (6.0f - (0.2f + two_pi)) / two_pi);
  // Large factors: overshooting past the target by a turn snaps to it.
  EXPECT_FLOAT_EQ(EaseAngleTowards(6.0f, 0.2f, 50.0f), 0.2f);
  EXPECT_FLOAT_EQ(EaseAngleTowards(0.2f, 6.0f, 50.0f),
                  0.2f + (6.0f - (0.2f + two_pi)) * 50.0f / two_pi);
  EXPECT_FLOAT_EQ(EaseAngleTowards(0.2f, 6.0f, 100.0f), 6.0f);
  EXPECT_EQ(EaseAngleTowards(3.0f, 3.0f, 0.5f), 3.0f);
  // Angles beyond a turn are reduced first.
  EXPECT_NEAR(EaseAngleTowards(two_pi + 1.0f, 1.0f, 0.5f), 1.0f, 1e-6);

  EXPECT_NEAR(AngleSlerp(0.0f, kScalarPi / 2, 0.5f), kScalarPi / 4, 1e-6);
  EXPECT_NEAR(std::fabs(AngleSlerp(3.0f, -3.0f, 0.5f)), kScalarPi, 1e-6) << "through π, not through 0";
  EXPECT_EQ(AngleSlerp(1.0f, 2.0f, 0.0f), 1.0f);
  EXPECT_EQ(AngleSlerp(1.0f, 2.0f, 1.0f), 2.0f);
  EXPECT_EQ(AngleSlerp(5.0f, 5.0f, 0.3f), 5.0f);
}

TEST(ScalarRounding, HalvesAwayFromZeroAndDefinedOutOfRange) {
  struct Case {
    float x;
    int32_t expected;
  } cases[] = {{2.5f, 3},    {-2.5f, -3},        {-0.4f, 0},           {0.4f, 0},
               {1.49f, 1},   {-1.5f, -2},        {1e10f, INT32_MIN},   {-1e10f, INT32_MIN},
               {kNaN, INT32_MIN}, {kInf, INT32_MIN}, {-2147483648.0f, INT32_MIN},
               {2147483520.0f, 2147483520}};
  for (const Case& c : cases) EXPECT_EQ(RoundToInt(c.x), c.expected) << c.x;

  EXPECT_EQ(RoundFloat(2.5f), 3.0f);
  EXPECT_EQ(RoundFloat(-2.5f), -3.0f);
  EXPECT_EQ(RoundFloat(1e10f), 1e10f);
  EXPECT_EQ(RoundFloat(-kInf), -kInf);
  EXPECT_TRUE(std::isnan(RoundFloat(kNaN)));

  struct Trunc {
    double x;
    int32_t expected;
  } truncs[] = {{2147483647.9, INT32_MAX}, {2147483648.0, INT32_MIN}, {-2147483648.9, INT32_MIN},
                {-2147483649.0, INT32_MIN}, {-7.9, -7},                {7.9, 7},
                {double(kNaN), INT32_MIN},  {-double(kInf), INT32_MIN}};
  for (const Trunc& t : truncs) EXPECT_EQ(TruncateToInt(t.x), t.expected) << t.x;
}

TEST(ScalarAngles, BetweenAndSigned) {
  EXPECT_NEAR(AngleBetween(Vec3(1, 0, 0), Vec3(0, 1, 0)), kScalarPi / 2, 1e-6);
  EXPECT_EQ(AngleBetween(Vec3(1, 0, 0), Vec3(1.0000001f, 0, 0)), 0.0f) << "dot clamped";
  EXPECT_NEAR(AngleBetween(Vec3(1, 0, 0), Vec3(-1, 0, 0)), kScalarPi, 1e-6);

  struct Case {
    float (*fn)(const Vec3&, const Vec3&);
    Vec3 a, b;
    float expected;
  } cases[] = {
      {SignedAngleAroundZ, {1, 0, 0}, {0, 1, 0}, -kScalarPi / 2},
      {SignedAngleAroundZ, {0, 1, 0}, {1, 0, 0}, kScalarPi / 2},
      {SignedAngleAroundZ, {1, 0, 5}, {1, 0, -5}, -0.0f},  // zero cross product: −acos
      {SignedAngleAroundY, {0, 0, 1}, {1, 0, 0}, -kScalarPi / 2},
      {SignedAngleAroundY, {1, 0, 0}, {0, 0, 1}, kScalarPi / 2},
      {SignedAngleAroundX, {0, 1, 0}, {0, 0, 1}, -kScalarPi / 2},
      {SignedAngleAroundX, {0, 0, 1}, {0, 1, 0}, kScalarPi / 2},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.fn(c.a, c.b), c.expected, 1e-6);
  EXPECT_NEAR(SignedAngle2D(Vec2(1, 0), Vec2(0, 1)), -kScalarPi / 2, 1e-6);
  EXPECT_NEAR(SignedAngle2D(Vec2(0, 1), Vec2(1, 0)), kScalarPi / 2, 1e-6);
}

TEST(ScalarColor, HSVSectorsAndByteOrder) {
  struct Case {
    float h, s, v;
    uint32_t argb;
  } cases[] = {
      {0, 1, 1, 0xFFFF0000u},          {1.0f / 6, 1, 1, 0xFFFFFF00u},
      {1.0f / 3, 1, 1, 0xFF00FF00u},   {0.5f, 1, 1, 0xFF00FFFFu},
      {2.0f / 3, 1, 1, 0xFF0000FFu},   {5.0f / 6, 1, 1, 0xFFFF00FFu},
      {1, 1, 1, 0xFFFF00FFu},          // last sector with f = 0
      {0.5f, 0, 0.5f, 0xFF808080u},    // grey
      {0, 0.5f, 1, 0xFFFF8080u},       {0.25f, 1, 0.5f, 0xFF408000u},
      {0, 0, 0, 0xFF000000u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ColorFromHSV(c.h, c.s, c.v), c.argb) << c.h << " " << c.s << " " << c.v;

  uint32_t red = ColorFromHSV(0, 1, 1);
  unsigned char bytes[4];
  std::memcpy(bytes, &red, 4);
  EXPECT_EQ(bytes[0], 0);    // blue
  EXPECT_EQ(bytes[2], 255);  // red
  EXPECT_EQ(bytes[3], 255);  // alpha

  // Out-of-range and NaN input stay defined (the sanitizers watch the casts).
  EXPECT_EQ(ColorFromHSV(kNaN, 1, 1) >> 24, 0xFFu);
  EXPECT_EQ(ColorFromHSV(1e30f, 1, 1) >> 24, 0xFFu);
  EXPECT_EQ(ColorFromHSV(0, 1, 2) & 0x00FF0000u, (uint32_t(510.5f) & 0xFFu) << 16);
}

}  // namespace
