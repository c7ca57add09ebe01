// Effect descriptions as SDL haptic effects: each kind's parameter block,
// levels scaled from 10000 to 32767 and by the gain, microseconds to
// milliseconds, infinite durations, directions by the coordinate flags and
// trigger buttons. No haptic device exists here, so the device itself is
// only checked for refusing what it cannot do.
#include "platform/haptic.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/input_devices.h"

namespace {

void PutInt(std::vector<uint8_t>* block, int32_t value) {
  for (int i = 0; i < 4; ++i) block->push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
}

plat::ForceEffect Effect(plat::ForceKind kind, std::initializer_list<int32_t> parameters) {
  plat::ForceEffect e;
  e.kind = kind;
  e.flags = plat::kForceCartesian | plat::kForceObjectOffsets;
  e.duration = 1500000;
  e.start_delay = 250000;
  e.trigger_repeat = 40000;
  e.axes = {0, 4};
  e.directions = {1, -1};
  for (int32_t p : parameters) PutInt(&e.parameters, p);
  return e;
}

}  // namespace

TEST(Haptic, EachKindMapsItsParameterBlock) {
  std::vector<uint16_t> samples;
  SDL_HapticEffect out;

  ASSERT_TRUE(ToHapticEffect(Effect(plat::ForceKind::kConstant, {-5000}), &out, &samples));
  EXPECT_EQ(out.type, SDL_HAPTIC_CONSTANT);
  EXPECT_EQ(out.constant.level, -16383);
  EXPECT_EQ(out.constant.length, 1500u);
  EXPECT_EQ(out.constant.delay, 250);
  EXPECT_EQ(out.constant.interval, 40);
  EXPECT_EQ(out.constant.direction.type, SDL_HAPTIC_CARTESIAN);
  EXPECT_EQ(out.constant.direction.dir[0], 1);
  EXPECT_EQ(out.constant.direction.dir[1], -1);
  EXPECT_EQ(out.constant.button, 0);

  ASSERT_TRUE(ToHapticEffect(Effect(plat::ForceKind::kRamp, {10000, -10000}), &out, &samples));
  EXPECT_EQ(out.type, SDL_HAPTIC_RAMP);
  EXPECT_EQ(out.ramp.start, 32767);
  EXPECT_EQ(out.ramp.end, -32767);

  const struct {
    plat::ForceKind kind;
    uint16_t type;
  } periodic[] = {{plat::ForceKind::kSine, SDL_HAPTIC_SINE},
                  {plat::ForceKind::kSquare, SDL_HAPTIC_SINE},
                  {plat::ForceKind::kTriangle, SDL_HAPTIC_TRIANGLE},
                  {plat::ForceKind::kSawtoothUp, SDL_HAPTIC_SAWTOOTHUP},
                  {plat::ForceKind::kSawtoothDown, SDL_HAPTIC_SAWTOOTHDOWN}};
  for (const auto& c : periodic) {
    ASSERT_TRUE(ToHapticEffect(Effect(c.kind, {10000, 2000, 9000, 20000}), &out, &samples));
    EXPECT_EQ(out.type, c.type);
    EXPECT_EQ(out.periodic.magnitude, 32767);
    EXPECT_EQ(out.periodic.offset, 6553);
    EXPECT_EQ(out.periodic.phase, 9000);
    EXPECT_EQ(out.periodic.period, 20);  // 20000 microseconds
  }

  const struct {
    plat::ForceKind kind;
    uint16_t type;
  } conditions[] = {{plat::ForceKind::kSpring, SDL_HAPTIC_SPRING},
                    {plat::ForceKind::kDamper, SDL_HAPTIC_DAMPER},
                    {plat::ForceKind::kInertia, SDL_HAPTIC_INERTIA},
                    {plat::ForceKind::kFriction, SDL_HAPTIC_FRICTION}};
  for (const auto& c : conditions) {
    // Two axes: offset, positive and negative coefficient, saturations, dead band.
    ASSERT_TRUE(ToHapticEffect(Effect(c.kind, {1000, 5000, -5000, 10000, 5000, 100, -1000, 10000, 0, 0, 10000, 0}),
                               &out, &samples));
    EXPECT_EQ(out.type, c.type);
    EXPECT_EQ(out.condition.center[0], 3276);
    EXPECT_EQ(out.condition.right_coeff[0], 16383);
    EXPECT_EQ(out.condition.left_coeff[0], -16383);
    EXPECT_EQ(out.condition.right_sat[0], 65535);
    EXPECT_EQ(out.condition.left_sat[0], 32767);
    EXPECT_EQ(out.condition.deadband[0], 655);
    EXPECT_EQ(out.condition.center[1], -3276);
    EXPECT_EQ(out.condition.right_coeff[1], 32767);
    EXPECT_EQ(out.condition.left_sat[1], 65535);
    EXPECT_EQ(out.condition.right_sat[2], 0);  // no third block
  }

  // Custom: two channels of three samples follow the header.
  ASSERT_TRUE(
      ToHapticEffect(Effect(plat::ForceKind::kCustom, {2, 10000, 3, 0, 10000, -10000, 0, 5000, 1, 2}), &out, &samples));
  EXPECT_EQ(out.type, SDL_HAPTIC_CUSTOM);
  EXPECT_EQ(out.custom.channels, 2);
  EXPECT_EQ(out.custom.samples, 3);
  EXPECT_EQ(out.custom.period, 10);
  ASSERT_EQ(samples.size(), 6u);
  EXPECT_EQ(out.custom.data, samples.data());
  EXPECT_EQ(static_cast<int16_t>(samples[0]), 32767);
  EXPECT_EQ(static_cast<int16_t>(samples[1]), -32767);
  EXPECT_EQ(static_cast<int16_t>(samples[3]), 16383);
}

TEST(Haptic, ShortParameterBlocksAreRefused) {
  const struct {
    plat::ForceKind kind;
    std::initializer_list<int32_t> parameters;
  } cases[] = {
      {plat::ForceKind::kConstant, {}},
      {plat::ForceKind::kRamp, {1}},
      {plat::ForceKind::kSine, {1, 2, 3}},
      {plat::ForceKind::kSpring, {1, 2, 3, 4, 5}},
      {plat::ForceKind::kCustom, {1, 1000, 4, 0, 1, 2, 3}},  // four samples declared, three there
      {plat::ForceKind::kCustom, {0, 1000, 1, 0, 1}},        // no channel
      {plat::ForceKind::kCustom, {-1, 1000, -1, 0}},         // counts that would overflow
  };
  std::vector<uint16_t> samples;
  SDL_HapticEffect out;
  for (const auto& c : cases) EXPECT_FALSE(ToHapticEffect(Effect(c.kind, c.parameters), &out, &samples));
}

TEST(Haptic, TimesGainDirectionsAndTriggers) {
  std::vector<uint16_t> samples;
  SDL_HapticEffect out;
  plat::ForceEffect e = Effect(plat::ForceKind::kConstant, {10000});
  e.duration = plat::kForceInfinite;
  e.gain = 5000;
  e.flags = plat::kForcePolar | plat::kForceObjectOffsets;
  e.directions = {9000, 0};
  e.trigger_button = 48 + 2;  // the third button's offset
  e.has_envelope = true;
  e.envelope = {10000, 100000, 5000, 2000000};
  ASSERT_TRUE(ToHapticEffect(e, &out, &samples));
  EXPECT_EQ(out.constant.length, SDL_HAPTIC_INFINITY);
  EXPECT_EQ(out.constant.level, 16383);
  EXPECT_EQ(out.constant.direction.type, SDL_HAPTIC_POLAR);
  EXPECT_EQ(out.constant.direction.dir[0], 9000);
  EXPECT_EQ(out.constant.button, 3);
  EXPECT_EQ(out.constant.attack_level, 32767);
  EXPECT_EQ(out.constant.attack_length, 100);
  EXPECT_EQ(out.constant.fade_level, 16383);
  EXPECT_EQ(out.constant.fade_length, 2000);

  e.flags = plat::kForceSpherical | plat::kForceObjectIds;
  e.directions = {100, 200, 300};
  e.trigger_button = 0x0004 << 8 | 0x0C;  // instance 4 of a button
  e.start_delay = 100000000;              // past 16 bits of milliseconds
  ASSERT_TRUE(ToHapticEffect(e, &out, &samples));
  EXPECT_EQ(out.constant.direction.type, SDL_HAPTIC_SPHERICAL);
  EXPECT_EQ(out.constant.direction.dir[1], 200);
  EXPECT_EQ(out.constant.direction.dir[2], 0);
  EXPECT_EQ(out.constant.button, 5);
  EXPECT_EQ(out.constant.delay, 65535);

  e.trigger_button = plat::kForceNoTrigger;
  ASSERT_TRUE(ToHapticEffect(e, &out, &samples));
  EXPECT_EQ(out.constant.button, 0);
}

TEST(Haptic, ClosedDeviceRefusesEverything) {
  plat::Haptic device;
  plat::Joystick none;
  EXPECT_FALSE(device.Open(none));
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.NewEffect(Effect(plat::ForceKind::kConstant, {1})), -1);
  EXPECT_FALSE(device.StopAll());
  EXPECT_FALSE(device.RunEffect(0, 1));
}
