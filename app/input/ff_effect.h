// Force-feedback effect handles: the effects of one effect file (or a number
// of empty slots made by script), owned by the joystick record they were
// made on and started and stopped as a whole. Also the effect file's reader.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/handle_table.h"
#include "foundation/core/qen_iunknown.h"
#include "foundation/core/qen_string.h"
#include "platform/haptic.h"

class File;
struct JoystickRecord;

class QEN_InputEFFHandle : public QEN_IUnknown {
 public:
  static constexpr uint64_t kTypeMask = 0x80000;
  QEN_InputEFFHandle() : QEN_IUnknown(kTypeMask) {}
  // Gives up one share; the last one frees the handle.
  virtual void Release() = 0;
  virtual bool Start() = 0;
  virtual bool Stop() = 0;
  virtual void SetNodeProperty(int32_t node, int32_t property, float value) = 0;
  virtual float GetNodeProperty(int32_t node, int32_t property) = 0;
};

class QEN_InputEFFHandleDX : public QEN_InputEFFHandle {
 public:
  struct Entry {
    int effect = -1;  // the device's effect; -1 for an empty slot
    uint32_t iterations = 0;
  };
  // Registered in the engine handle table for its whole life (scripts hold it).
  QEN_InputEFFHandleDX(JoystickRecord* owner, const QEN_String& name, uint32_t count);
  void Release() override;
  bool Start() override;
  bool Stop() override;
  void SetNodeProperty(int32_t, int32_t, float) override {}
  float GetNodeProperty(int32_t, int32_t) override { return 0.0f; }
  JoystickRecord* Owner() const { return owner_; }
  EngineHandle Handle() const { return handle_; }

  uint32_t share_count = 0;
  QEN_String name;
  std::vector<Entry> entries;

 private:
  ~QEN_InputEFFHandleDX() override;
  JoystickRecord* owner_;
  EngineHandle handle_ = 0;
};

// One entry of an effect file; an absent one stays an empty slot, and so does
// one whose type is not a known effect.
struct EffectFileEntry {
  bool present = false;
  bool known_kind = false;
  uint32_t iterations = 0;
  plat::ForceEffect effect;
};

// Reads the whole file; false when it is truncated, holds more entries than
// a joystick's effect set may (JoystickRecord::kMaxEffectSlots) or declares
// more than 32 axes or 1024 parameter bytes in an entry.
bool ReadEffectFile(File* file, std::vector<EffectFileEntry>* entries);
// The effect kind of a DirectInput effect GUID in its in-memory byte order.
bool ForceKindFromGuid(const uint8_t guid[16], plat::ForceKind* kind);
