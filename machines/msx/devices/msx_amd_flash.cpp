#include "machines/msx/devices/msx_amd_flash.h"

#include <algorithm>
#include <iterator>

#include "foundation/core/log.h"
#include "foundation/files/file.h"

namespace {

// Where a step of a sequence must be written: either unlock address (compared
// on bits 0-10) or anywhere.
enum class At : uint8_t { kUnlock1, kUnlock2, kAny };
constexpr int kAnyValue = -1;

struct Step {
  int value;
  At at;
};

enum class Sequence : uint8_t { kAutoselect, kProgram, kSectorErase, kChipErase };

struct SequenceSteps {
  Sequence kind;
  uint32_t count;
  Step steps[6];
};

constexpr Step kUnlockA = {0xAA, At::kUnlock1}, kUnlockB = {0x55, At::kUnlock2};
constexpr SequenceSteps kSequences[] = {
    {Sequence::kAutoselect, 3, {kUnlockA, kUnlockB, {0x90, At::kUnlock1}}},
    {Sequence::kProgram, 4, {kUnlockA, kUnlockB, {0xA0, At::kUnlock1}, {kAnyValue, At::kAny}}},
    {Sequence::kSectorErase, 6, {kUnlockA, kUnlockB, {0x80, At::kUnlock1}, kUnlockA, kUnlockB, {0x30, At::kAny}}},
    {Sequence::kChipErase, 6, {kUnlockA, kUnlockB, {0x80, At::kUnlock1}, kUnlockA, kUnlockB, {0x10, At::kAny}}},
};

bool IsPowerOfTwo(uint32_t n) { return n && !(n & (n - 1)); }

}  // namespace

MSX_AMDFlash::MSX_AMDFlash(ZK_Machine* machine, const uint8_t* image, uint32_t image_size)
    : MSX_Device_Interface(machine, "AMDFlash"), data_(kSize, 0xFF) {
  if (image) std::copy(image, image + std::min(image_size, kSize), data_.begin());
}

void MSX_AMDFlash::Reset() {
  history_count_ = 0;
  autoselect_ = 0;
}

bool MSX_AMDFlash::Protected(uint32_t address) const {
  const uint32_t sector = (address & (GetSize() - 1)) / sector_size_;
  return sector < 32 && (protection_ >> sector & 1);
}

bool MSX_AMDFlash::Matches(uint32_t sequence, uint32_t count) const {
  const SequenceSteps& s = kSequences[sequence];
  if (count > s.count) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const Step& step = s.steps[i];
    const Command& c = history_[i];
    if (step.value != kAnyValue && step.value != c.value) return false;
    if (step.at == At::kAny) continue;
    const uint32_t unlock = step.at == At::kUnlock1 ? unlock1_ : unlock2_;
    if ((c.address & 0x7FF) != (unlock & 0x7FF)) return false;
  }
  return true;
}

void MSX_AMDFlash::Run(uint32_t sequence) {
  const Command& last = history_[history_count_ - 1];
  const uint32_t mask = GetSize() - 1;
  switch (kSequences[sequence].kind) {
    case Sequence::kAutoselect: break;
    case Sequence::kProgram:
      if (!Protected(last.address)) data_[last.address & mask] &= last.value;
      break;
    case Sequence::kSectorErase:
      if (!Protected(last.address)) {
        const uint32_t start = last.address & mask & ~(sector_size_ - 1);
        std::fill_n(data_.begin() + start, sector_size_, 0xFF);
      }
      break;
    case Sequence::kChipErase: std::fill(data_.begin(), data_.end(), 0xFF); break;
  }
}

void MSX_AMDFlash::Write(uint32_t address, uint8_t value) {
  if (history_count_ < kHistoryLength) history_[history_count_++] = {address, value};
  bool waiting = false;
  for (uint32_t i = 0; i < std::size(kSequences); ++i) {
    if (!Matches(i, history_count_)) continue;
    if (history_count_ == kSequences[i].count) {
      Run(i);
      history_count_ = 0;
      // The flag reads back until the next command ends it.
      autoselect_ = kSequences[i].kind == Sequence::kAutoselect ? 1 : 0;
      return;
    }
    waiting = true;
  }
  if (waiting && value != 0xF0) return;
  history_count_ = 0;
  autoselect_ = 0;
}

void MSX_AMDFlash::SaveState(File* file) {
  if (!file) return;
  file->WriteInt(int32_t(GetSize()));
  file->WriteBytes(data_.data(), GetSize());
  file->WriteInt(int32_t(unlock1_));
  file->WriteInt(int32_t(unlock2_));
  file->WriteInt(int32_t(autoselect_));
  file->WriteInt(int32_t(sector_size_));
  for (const Command& c : history_) {
    file->WriteInt(int32_t(c.address));
    file->WriteInt(c.value);
  }
  file->WriteInt(int32_t(history_count_));
  file->WriteInt(int32_t(protection_));
  file->WriteCString(flash_name_.CStr());
}

void MSX_AMDFlash::LoadState(File* file) {
  if (!file) return;
  // Read into a copy: a state that does not hold a sound flash changes nothing.
  const uint32_t size = uint32_t(file->ReadInt());
  const int64_t left = file->GetSize() - file->Tell();
  if (!IsPowerOfTwo(size) || size < kSectorSize || size > 0x1000000 || int64_t(size) > left) {
    Log("AMDFlash::LoadState bad size %u", size);
    return;
  }
  std::vector<uint8_t> data(size);
  if (file->ReadBytes(data.data(), size) != size) return;
  const uint32_t unlock1 = uint32_t(file->ReadInt()), unlock2 = uint32_t(file->ReadInt());
  const uint32_t autoselect = uint32_t(file->ReadInt());
  const uint32_t sector_size = uint32_t(file->ReadInt());
  Command history[kHistoryLength];
  for (Command& c : history) {
    c.address = uint32_t(file->ReadInt());
    c.value = uint8_t(file->ReadInt());
  }
  const uint32_t count = uint32_t(file->ReadInt());
  const uint32_t protection = uint32_t(file->ReadInt());
  char name[256];
  file->ReadCString(name, sizeof name);
  if (!IsPowerOfTwo(sector_size) || sector_size > size || count > kHistoryLength) {
    Log("AMDFlash::LoadState bad state");
    return;
  }
  data_.swap(data);
  unlock1_ = unlock1;
  unlock2_ = unlock2;
  autoselect_ = autoselect;
  sector_size_ = sector_size;
  std::copy(std::begin(history), std::end(history), history_);
  history_count_ = count;
  protection_ = protection;
  flash_name_ = name;
}
