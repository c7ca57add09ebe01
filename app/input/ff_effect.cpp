// Effect files, the handles made from them and their joystick's list.
#include "app/input/ff_effect.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/input/input.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"

namespace {

// The predefined effect GUIDs differ only in their first byte (0x20 to 0x2B
// in the order of ForceKind); the rest is the same for all of them.
constexpr uint8_t kEffectGuidTail[15] = {0x1C, 0x54, 0x13, 0x33, 0x8E, 0xD0, 0x11, 0x9A,
                                         0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35};
constexpr uint8_t kFirstEffectGuid = 0x20, kLastEffectGuid = 0x2B;

// Reads little-endian words off the file, never past its end.
class EffectFileReader {
 public:
  explicit EffectFileReader(File* file) : file_(file) {
    const int64_t size = file->GetSize();
    left_ = size > 0 ? static_cast<uint64_t>(size) : 0;
  }
  bool Bytes(void* out, uint32_t n) {
    if (n > left_ || file_->ReadBytes(out, n) != n) return false;
    left_ -= n;
    return true;
  }
  bool Word(uint32_t* out) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    *out = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
    return true;
  }
  bool Int(int32_t* out) {
    uint32_t w;
    if (!Word(&w)) return false;
    *out = static_cast<int32_t>(w);
    return true;
  }
  uint64_t Left() const { return left_; }

 private:
  File* file_;
  uint64_t left_ = 0;
};

bool ReadEntry(EffectFileReader& in, EffectFileEntry* entry) {
  uint32_t present = 0;
  if (!in.Word(&present)) return false;
  entry->present = present != 0;
  if (!entry->present) return true;
  uint8_t guid[16];
  if (!in.Bytes(guid, sizeof guid)) return false;
  plat::ForceEffect& e = entry->effect;
  entry->known_kind = ForceKindFromGuid(guid, &e.kind);
  uint32_t axes = 0;
  if (!in.Word(&entry->iterations) || !in.Word(&e.flags) || !in.Word(&e.duration) || !in.Word(&e.sample_period) ||
      !in.Word(&e.gain) || !in.Word(&e.trigger_button) || !in.Word(&e.trigger_repeat) || !in.Word(&axes))
    return false;
  if (axes > plat::kForceMaxAxes || static_cast<uint64_t>(axes) * 8 > in.Left()) return false;
  e.axes.resize(axes);
  e.directions.resize(axes);
  for (uint32_t i = 0; i < axes; ++i)
    if (!in.Int(&e.axes[i]) || !in.Int(&e.directions[i])) return false;
  uint8_t envelope = 0;
  if (!in.Bytes(&envelope, 1)) return false;
  e.has_envelope = envelope != 0;
  if (e.has_envelope) {
    uint32_t size = 0;  // the record's own size field, 20
    if (!in.Word(&size) || !in.Word(&e.envelope.attack_level) || !in.Word(&e.envelope.attack_time) ||
        !in.Word(&e.envelope.fade_level) || !in.Word(&e.envelope.fade_time))
      return false;
  }
  uint32_t parameter_bytes = 0;
  if (!in.Word(&e.start_delay) || !in.Word(&parameter_bytes)) return false;
  if (parameter_bytes > plat::kForceMaxParameterBytes) return false;
  e.parameters.resize(parameter_bytes);
  return parameter_bytes == 0 || in.Bytes(e.parameters.data(), parameter_bytes);
}

}  // namespace

bool ForceKindFromGuid(const uint8_t guid[16], plat::ForceKind* kind) {
  if (guid[0] < kFirstEffectGuid || guid[0] > kLastEffectGuid) return false;
  if (std::memcmp(guid + 1, kEffectGuidTail, sizeof kEffectGuidTail) != 0) return false;
  *kind = static_cast<plat::ForceKind>(guid[0] - kFirstEffectGuid);
  return true;
}

bool ReadEffectFile(File* file, std::vector<EffectFileEntry>* entries) {
  entries->clear();
  EffectFileReader in(file);
  uint32_t count = 0;
  if (!in.Word(&count)) return false;
  // Every entry takes at least its present word, but is held at many times
  // that: the count is also kept to what a script's set may hold.
  if (count > in.Left() / 4 || count > JoystickRecord::kMaxEffectSlots) return false;
  entries->resize(count);
  for (EffectFileEntry& entry : *entries)
    if (!ReadEntry(in, &entry)) {
      entries->clear();
      return false;
    }
  return true;
}

// --- Handles

QEN_InputEFFHandleDX::QEN_InputEFFHandleDX(JoystickRecord* owner, const QEN_String& name, uint32_t count)
    : name(name), entries(count), owner_(owner) {
  handle_ = HandleRegister(this, kTypeMask);
}

QEN_InputEFFHandleDX::~QEN_InputEFFHandleDX() { HandleUnregister(handle_); }

void QEN_InputEFFHandleDX::Release() {
  if (share_count > 0) {
    --share_count;
    return;
  }
  plat::Haptic* device = owner_ ? owner_->haptic.get() : nullptr;
  for (Entry& entry : entries)
    if (device && entry.effect >= 0) device->DestroyEffect(entry.effect);
  if (owner_) {
    auto& list = owner_->effects;
    auto at = std::find(list.begin(), list.end(), this);
    if (at != list.end()) list.erase(at);
  }
  delete this;
}

bool QEN_InputEFFHandleDX::Start() {
  plat::Haptic* device = owner_ ? owner_->haptic.get() : nullptr;
  if (!device || !device->StopAll()) return false;
  for (const Entry& entry : entries)
    if (entry.effect >= 0) device->RunEffect(entry.effect, entry.iterations);
  return true;
}

bool QEN_InputEFFHandleDX::Stop() {
  plat::Haptic* device = owner_ ? owner_->haptic.get() : nullptr;
  for (const Entry& entry : entries)
    if (device && entry.effect >= 0) device->StopEffect(entry.effect);
  return true;
}

// --- The joystick's list

QEN_InputEFFHandle* JoystickRecord::LoadEffect(const QEN_String& folder, const QEN_String& name) {
  for (void* item : effects) {
    auto* handle = static_cast<QEN_InputEFFHandleDX*>(item);
    if (handle->name.CompareNoCase(name) == 0) {
      ++handle->share_count;
      return handle;
    }
  }
  if (!haptic) {
    if (!device) return nullptr;
    auto opened = std::make_unique<plat::Haptic>();
    if (!opened->Open(*device)) return nullptr;
    haptic = std::move(opened);
  }
  File* file = FileSystemOpen(folder, name);
  if (!file) return nullptr;
  std::vector<EffectFileEntry> read;
  const bool whole = ReadEffectFile(file, &read);
  FileSystemClose(file);
  if (!whole) return nullptr;
  auto* handle = new QEN_InputEFFHandleDX(this, name, static_cast<uint32_t>(read.size()));
  for (size_t i = 0; i < read.size(); ++i) {
    if (!read[i].present || !read[i].known_kind) continue;
    handle->entries[i].effect = haptic->NewEffect(read[i].effect);
    handle->entries[i].iterations = read[i].iterations;
  }
  effects.push_back(handle);
  return handle;
}

QEN_InputEFFHandle* JoystickRecord::NewEffectHandle(const QEN_String& name, uint32_t count) {
  if (count > kMaxEffectSlots) return nullptr;
  auto* handle = new QEN_InputEFFHandleDX(this, name, count);
  effects.push_back(handle);
  return handle;
}

void JoystickRecord::ReleaseEffects() {
  // Last to first, once each: a shared handle loses a share and stays listed.
  std::vector<void*> listed = effects;
  for (auto at = listed.rbegin(); at != listed.rend(); ++at) static_cast<QEN_InputEFFHandle*>(*at)->Release();
  // What stays listed outlives the device its effects were made on.
  for (void* item : effects)
    for (QEN_InputEFFHandleDX::Entry& entry : static_cast<QEN_InputEFFHandleDX*>(item)->entries) entry.effect = -1;
  haptic.reset();
}

JoystickRecord::~JoystickRecord() {
  while (!effects.empty()) {
    auto* handle = static_cast<QEN_InputEFFHandleDX*>(effects.back());
    handle->share_count = 0;
    handle->Release();
  }
}
