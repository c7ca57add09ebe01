// Force feedback over SDL2's haptic devices. An effect is described the way
// effect files store it (levels 0..10000, times in microseconds, the
// DIEFFECT coordinate flags and the type-specific parameter block in its
// little-endian layout); ToHapticEffect turns that into SDL's effect.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

union SDL_HapticEffect;
struct _SDL_Haptic;

namespace plat {

class Joystick;

enum class ForceKind {
  kConstant,
  kRamp,
  kSquare,
  kSine,
  kTriangle,
  kSawtoothUp,
  kSawtoothDown,
  kSpring,
  kDamper,
  kInertia,
  kFriction,
  kCustom,
};

// DIEFFECT flags the mapping reads.
constexpr uint32_t kForceObjectIds = 0x01, kForceObjectOffsets = 0x02, kForceCartesian = 0x10, kForcePolar = 0x20,
                   kForceSpherical = 0x40;
constexpr uint32_t kForceInfinite = 0xFFFFFFFFu;   // duration
constexpr uint32_t kForceNoTrigger = 0xFFFFFFFFu;  // trigger button
constexpr uint32_t kForceMaxAxes = 32;
constexpr uint32_t kForceMaxParameterBytes = 1024;

struct ForceEnvelope {
  uint32_t attack_level = 0, attack_time = 0, fade_level = 0, fade_time = 0;
};

struct ForceEffect {
  ForceKind kind = ForceKind::kConstant;
  uint32_t flags = 0;
  uint32_t duration = 0;  // microseconds, or kForceInfinite
  uint32_t sample_period = 0;
  uint32_t gain = 10000;
  uint32_t trigger_button = kForceNoTrigger;
  uint32_t trigger_repeat = 0;
  std::vector<int32_t> axes, directions;
  bool has_envelope = false;
  ForceEnvelope envelope;
  uint32_t start_delay = 0;
  std::vector<uint8_t> parameters;
};

// SDL's form of the effect. A custom effect's samples go to *samples, which
// the SDL effect points into. False when the parameter block is too short
// for the kind or SDL has no such effect.
bool ToHapticEffect(const ForceEffect& effect, SDL_HapticEffect* out, std::vector<uint16_t>* samples);

// The effect calls are virtual so that tests can stand a recording device in
// for a controller (CI has none, and SDL offers no virtual haptic device).
class Haptic {
 public:
  Haptic() = default;
  virtual ~Haptic();
  Haptic(const Haptic&) = delete;
  Haptic& operator=(const Haptic&) = delete;

  // False when the controller has no force feedback.
  bool Open(Joystick& joystick);
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }
  // The device's effect id, or -1 when the device refused it.
  virtual int NewEffect(const ForceEffect& effect);
  virtual bool RunEffect(int id, uint32_t iterations);
  virtual bool StopEffect(int id);
  virtual bool StopAll();
  virtual void DestroyEffect(int id);

 private:
  _SDL_Haptic* handle_ = nullptr;
  std::map<int, std::vector<uint16_t>> samples_;  // custom effects' data, kept while they live
};

}  // namespace plat
