// Effect descriptions to SDL haptic effects, and the device that plays them.
#include "platform/haptic.h"

#include "platform/sdl_calls.h"

#include <algorithm>
#include <cstring>

#include "platform/input_devices.h"

namespace plat {
namespace {

int32_t ReadInt(const std::vector<uint8_t>& block, size_t at) {
  const uint8_t* p = block.data() + at;
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Levels are -10000..10000 in the file and -32767..32767 in SDL; the
// effect's gain scales them, as the device would.
Sint16 Level(int64_t value, uint32_t gain) {
  const int64_t scaled = value * 32767 / 10000 * std::min<uint32_t>(gain, 10000) / 10000;
  return static_cast<Sint16>(std::clamp<int64_t>(scaled, -32767, 32767));
}
Uint16 EnvelopeLevel(uint32_t value) {
  return static_cast<Uint16>(std::min<uint64_t>(static_cast<uint64_t>(value) * 32767 / 10000, 32767));
}
Uint16 FullRange(int64_t value) { return static_cast<Uint16>(std::clamp<int64_t>(value * 65535 / 10000, 0, 65535)); }
Sint16 Coefficient(int64_t value) {
  return static_cast<Sint16>(std::clamp<int64_t>(value * 32767 / 10000, -32767, 32767));
}
// Microseconds to milliseconds in a 16-bit field.
Uint16 Millis16(uint32_t micros) { return static_cast<Uint16>(std::min<uint32_t>(micros / 1000, 65535)); }

SDL_HapticDirection Direction(const ForceEffect& e) {
  SDL_HapticDirection d{};
  const size_t n = e.directions.size();
  if (e.flags & kForcePolar) {
    d.type = SDL_HAPTIC_POLAR;
    if (n > 0) d.dir[0] = e.directions[0];
  } else if (e.flags & kForceSpherical) {
    d.type = SDL_HAPTIC_SPHERICAL;
    for (size_t i = 0; i < n && i < 2; ++i) d.dir[i] = e.directions[i];
  } else {
    d.type = SDL_HAPTIC_CARTESIAN;
    for (size_t i = 0; i < n && i < 3; ++i) d.dir[i] = e.directions[i];
  }
  return d;
}

// SDL numbers trigger buttons from 1; 0 is none.
Uint16 TriggerButton(const ForceEffect& e) {
  if (e.trigger_button == kForceNoTrigger) return 0;
  uint32_t index = e.trigger_button;
  if (e.flags & kForceObjectOffsets) {
    constexpr uint32_t kFirstButtonOffset = 48;  // buttons follow the axes, sliders and POVs
    if (index < kFirstButtonOffset) return 0;
    index -= kFirstButtonOffset;
  } else if (e.flags & kForceObjectIds) {
    index = (index >> 8) & 0xFFFF;
  }
  return static_cast<Uint16>(std::min<uint32_t>(index + 1, 65535));
}

template <typename T>
void FillCommon(const ForceEffect& e, T* out) {
  out->direction = Direction(e);
  out->length = e.duration == kForceInfinite ? SDL_HAPTIC_INFINITY : e.duration / 1000;
  out->delay = Millis16(e.start_delay);
  out->button = TriggerButton(e);
  out->interval = Millis16(e.trigger_repeat);
}

template <typename T>
void FillEnvelope(const ForceEffect& e, T* out) {
  if (!e.has_envelope) return;
  out->attack_level = EnvelopeLevel(e.envelope.attack_level);
  out->attack_length = Millis16(e.envelope.attack_time);
  out->fade_level = EnvelopeLevel(e.envelope.fade_level);
  out->fade_length = Millis16(e.envelope.fade_time);
}

}  // namespace

bool ToHapticEffect(const ForceEffect& e, SDL_HapticEffect* out, std::vector<uint16_t>* samples) {
  std::memset(out, 0, sizeof *out);
  const std::vector<uint8_t>& p = e.parameters;
  switch (e.kind) {
    case ForceKind::kConstant: {
      if (p.size() < 4) return false;
      out->constant.type = SDL_HAPTIC_CONSTANT;
      FillCommon(e, &out->constant);
      FillEnvelope(e, &out->constant);
      out->constant.level = Level(ReadInt(p, 0), e.gain);
      return true;
    }
    case ForceKind::kRamp: {
      if (p.size() < 8) return false;
      out->ramp.type = SDL_HAPTIC_RAMP;
      FillCommon(e, &out->ramp);
      FillEnvelope(e, &out->ramp);
      out->ramp.start = Level(ReadInt(p, 0), e.gain);
      out->ramp.end = Level(ReadInt(p, 4), e.gain);
      return true;
    }
    case ForceKind::kSquare:  // SDL 2 has no square wave: its nearest is the sine
    case ForceKind::kSine:
    case ForceKind::kTriangle:
    case ForceKind::kSawtoothUp:
    case ForceKind::kSawtoothDown: {
      if (p.size() < 16) return false;
      static const Uint16 kTypes[] = {SDL_HAPTIC_SINE, SDL_HAPTIC_SINE, SDL_HAPTIC_TRIANGLE, SDL_HAPTIC_SAWTOOTHUP,
                                      SDL_HAPTIC_SAWTOOTHDOWN};
      out->periodic.type = kTypes[static_cast<int>(e.kind) - static_cast<int>(ForceKind::kSquare)];
      FillCommon(e, &out->periodic);
      FillEnvelope(e, &out->periodic);
      out->periodic.magnitude = Level(static_cast<uint32_t>(ReadInt(p, 0)), e.gain);
      out->periodic.offset = Level(ReadInt(p, 4), e.gain);
      out->periodic.phase = static_cast<Uint16>(static_cast<uint32_t>(ReadInt(p, 8)) % 36000);
      out->periodic.period = Millis16(static_cast<uint32_t>(ReadInt(p, 12)));
      return true;
    }
    case ForceKind::kSpring:
    case ForceKind::kDamper:
    case ForceKind::kInertia:
    case ForceKind::kFriction: {
      constexpr size_t kCondition = 24;  // offset, two coefficients, two saturations, dead band
      if (p.size() < kCondition) return false;
      static const Uint16 kTypes[] = {SDL_HAPTIC_SPRING, SDL_HAPTIC_DAMPER, SDL_HAPTIC_INERTIA, SDL_HAPTIC_FRICTION};
      out->condition.type = kTypes[static_cast<int>(e.kind) - static_cast<int>(ForceKind::kSpring)];
      FillCommon(e, &out->condition);
      for (size_t axis = 0; axis < 3 && (axis + 1) * kCondition <= p.size(); ++axis) {
        const size_t at = axis * kCondition;
        out->condition.center[axis] = Coefficient(ReadInt(p, at));
        out->condition.right_coeff[axis] = Coefficient(ReadInt(p, at + 4));
        out->condition.left_coeff[axis] = Coefficient(ReadInt(p, at + 8));
        out->condition.right_sat[axis] = FullRange(static_cast<uint32_t>(ReadInt(p, at + 12)));
        out->condition.left_sat[axis] = FullRange(static_cast<uint32_t>(ReadInt(p, at + 16)));
        out->condition.deadband[axis] = FullRange(ReadInt(p, at + 20));
      }
      return true;
    }
    case ForceKind::kCustom: {
      // Channels, sample period and sample count, then the samples themselves
      // in place of the record's pointer.
      constexpr size_t kHeader = 16;
      if (p.size() < kHeader) return false;
      const uint32_t channels = static_cast<uint32_t>(ReadInt(p, 0));
      const uint32_t period = static_cast<uint32_t>(ReadInt(p, 4));
      const uint32_t count = static_cast<uint32_t>(ReadInt(p, 8));
      if (channels == 0 || channels > 255 || count == 0 || count > 65535) return false;
      const uint64_t values = static_cast<uint64_t>(channels) * count;
      if (values > (p.size() - kHeader) / 4) return false;
      samples->clear();
      for (uint64_t i = 0; i < values; ++i)
        samples->push_back(static_cast<uint16_t>(Level(ReadInt(p, kHeader + i * 4), e.gain)));
      out->custom.type = SDL_HAPTIC_CUSTOM;
      FillCommon(e, &out->custom);
      FillEnvelope(e, &out->custom);
      out->custom.channels = static_cast<Uint8>(channels);
      out->custom.period = Millis16(period);
      out->custom.samples = static_cast<Uint16>(count);
      out->custom.data = samples->data();
      return true;
    }
  }
  return false;
}

Haptic::~Haptic() { Close(); }

bool Haptic::Open(Joystick& joystick) {
  Close();
  if (!joystick.Handle()) return false;
  if (!Sdl().WasInit(SDL_INIT_HAPTIC) && Sdl().InitSubSystem(SDL_INIT_HAPTIC) != 0) return false;
  if (Sdl().JoystickIsHaptic(joystick.Handle()) != SDL_TRUE) return false;
  handle_ = Sdl().HapticOpenFromJoystick(joystick.Handle());
  return handle_ != nullptr;
}

void Haptic::Close() {
  if (handle_) Sdl().HapticClose(handle_);
  handle_ = nullptr;
  samples_.clear();
}

int Haptic::NewEffect(const ForceEffect& effect) {
  if (!handle_) return -1;
  SDL_HapticEffect sdl;
  std::vector<uint16_t> samples;
  if (!ToHapticEffect(effect, &sdl, &samples)) return -1;
  const int id = Sdl().HapticNewEffect(handle_, &sdl);
  if (id >= 0 && !samples.empty()) samples_[id] = std::move(samples);
  return id;
}

bool Haptic::RunEffect(int id, uint32_t iterations) {
  return handle_ && id >= 0 && Sdl().HapticRunEffect(handle_, id, iterations) == 0;
}

bool Haptic::StopEffect(int id) { return handle_ && id >= 0 && Sdl().HapticStopEffect(handle_, id) == 0; }

bool Haptic::StopAll() { return handle_ && Sdl().HapticStopAll(handle_) == 0; }

void Haptic::DestroyEffect(int id) {
  if (!handle_ || id < 0) return;
  Sdl().HapticDestroyEffect(handle_, id);
  samples_.erase(id);
}

}  // namespace plat
