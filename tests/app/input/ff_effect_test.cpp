// Effect files written here byte by byte and read by the reader; the handles
// and a joystick's effect list, on a slot without a force-feedback device
// (CI has none and SDL offers no virtual one) and on a recording device.
#include "app/input/ff_effect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/input/input.h"
#include "foundation/core/handle_table.h"
#include "foundation/files/file_system.h"
#include "tests/support/test_support.h"

namespace {

// DirectInput's constant-force and sine GUIDs as they lie in memory.
const uint8_t kConstantGuid[16] = {0x20, 0x1C, 0x54, 0x13, 0x33, 0x8E, 0xD0, 0x11,
                                   0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35};
const uint8_t kSineGuid[16] = {0x23, 0x1C, 0x54, 0x13, 0x33, 0x8E, 0xD0, 0x11,
                               0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35};
// The constant-force GUID in the order it is written as text: not what a file holds.
const uint8_t kTextOrderGuid[16] = {0x13, 0x54, 0x1C, 0x20, 0x8E, 0x33, 0x11, 0xD0,
                                    0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35};

class EffectFileWriter {
 public:
  static constexpr int32_t kCountedParameters = INT32_MIN;  // the size the parameters take
  EffectFileWriter& Int(int32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  EffectFileWriter& Bytes(const void* data, size_t n) {
    bytes_.append(static_cast<const char*>(data), n);
    return *this;
  }
  // One present entry: iterations 2, flags polar, 0.5 s, the given axes,
  // envelope when asked, the parameters.
  EffectFileWriter& Entry(const uint8_t guid[16], int32_t axes, bool envelope, const std::vector<int32_t>& params,
                          int32_t parameter_bytes = kCountedParameters) {
    Int(1).Bytes(guid, 16).Int(2).Int(0x20).Int(500000).Int(0).Int(10000).Int(-1).Int(0).Int(axes);
    for (int32_t i = 0; i < axes; ++i) Int(i * 4).Int(9000 * (i + 1));
    bytes_.push_back(envelope ? 1 : 0);
    if (envelope) Int(20).Int(10000).Int(100000).Int(0).Int(200000);
    Int(1000).Int(parameter_bytes != kCountedParameters ? parameter_bytes : static_cast<int32_t>(params.size() * 4));
    for (int32_t p : params) Int(p);
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

class EffectFileTest : public testing::Test {
 protected:
  void SetUp() override { FileSystemInit(); }
  void TearDown() override { FileSystemExit(); }
  bool Read(const std::string& bytes, std::vector<EffectFileEntry>* entries) {
    // A new name each time: the file system caches what it opened.
    const std::string name = "effect" + std::to_string(reads_++) + ".ffe";
    kt::WriteFileText(dir_.File(name), bytes);
    File* file = FileSystemOpen((dir_.path() + "/").c_str(), name.c_str(), false);
    EXPECT_NE(file, nullptr);
    if (!file) return false;
    const bool ok = ReadEffectFile(file, entries);
    FileSystemClose(file);
    return ok;
  }
  kt::TempDir dir_;
  int reads_ = 0;
};

// `count` entries that are all absent: one zero word each.
std::string AbsentEntries(uint32_t count) { return std::string(static_cast<size_t>(count) * 4, '\0'); }

std::string GoodFile() {
  EffectFileWriter w;
  w.Int(3).Entry(kConstantGuid, 1, false, {-4000}).Int(0).Entry(kSineGuid, 2, true, {10000, 0, 0, 50000});
  return w.bytes();
}

// A force-feedback device that records what it is asked; effects of the
// refused kind are turned down as a controller does with one it cannot play.
class RecordingHaptic : public plat::Haptic {
 public:
  int NewEffect(const plat::ForceEffect& effect) override {
    if (refuse_kind && effect.kind == *refuse_kind) return -1;
    made.push_back(effect.kind);
    return next_id_++;
  }
  bool RunEffect(int id, uint32_t iterations) override {
    calls.push_back("run " + std::to_string(id) + " x" + std::to_string(iterations));
    return true;
  }
  bool StopEffect(int id) override {
    calls.push_back("stop " + std::to_string(id));
    return true;
  }
  bool StopAll() override {
    calls.push_back("stop all");
    return stop_all_works;
  }
  void DestroyEffect(int id) override { calls.push_back("destroy " + std::to_string(id)); }

  const plat::ForceKind* refuse_kind = nullptr;
  bool stop_all_works = true;
  std::vector<plat::ForceKind> made;
  std::vector<std::string> calls;

 private:
  int next_id_ = 7;
};

using Calls = std::vector<std::string>;

}  // namespace

TEST_F(EffectFileTest, EntriesReadAsWrittenAndAbsentOnesStayEmpty) {
  std::vector<EffectFileEntry> entries;
  ASSERT_TRUE(Read(GoodFile(), &entries));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(entries[0].present);
  EXPECT_TRUE(entries[0].known_kind);
  EXPECT_EQ(entries[0].effect.kind, plat::ForceKind::kConstant);
  EXPECT_EQ(entries[0].iterations, 2u);
  EXPECT_EQ(entries[0].effect.flags, 0x20u);
  EXPECT_EQ(entries[0].effect.duration, 500000u);
  EXPECT_EQ(entries[0].effect.trigger_button, plat::kForceNoTrigger);
  EXPECT_EQ(entries[0].effect.start_delay, 1000u);
  EXPECT_FALSE(entries[0].effect.has_envelope);
  ASSERT_EQ(entries[0].effect.parameters.size(), 4u);
  int32_t magnitude = 0;
  std::memcpy(&magnitude, entries[0].effect.parameters.data(), 4);
  EXPECT_EQ(magnitude, -4000);

  EXPECT_FALSE(entries[1].present);

  const plat::ForceEffect& sine = entries[2].effect;
  EXPECT_EQ(sine.kind, plat::ForceKind::kSine);
  EXPECT_EQ(sine.axes, (std::vector<int32_t>{0, 4}));
  EXPECT_EQ(sine.directions, (std::vector<int32_t>{9000, 18000}));
  ASSERT_TRUE(sine.has_envelope);
  EXPECT_EQ(sine.envelope.attack_level, 10000u);
  EXPECT_EQ(sine.envelope.attack_time, 100000u);
  EXPECT_EQ(sine.envelope.fade_time, 200000u);
  EXPECT_EQ(sine.parameters.size(), 16u);
}

TEST_F(EffectFileTest, GuidIsReadInMemoryOrder) {
  std::vector<EffectFileEntry> entries;
  EffectFileWriter w;
  w.Int(1).Entry(kTextOrderGuid, 0, false, {1});
  ASSERT_TRUE(Read(w.bytes(), &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].present);
  EXPECT_FALSE(entries[0].known_kind);  // made into no effect: an empty slot
}

TEST_F(EffectFileTest, EveryTruncationIsRefused) {
  const std::string good = GoodFile();
  std::vector<EffectFileEntry> entries;
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_FALSE(Read(good.substr(0, n), &entries)) << n << " of " << good.size();
    EXPECT_TRUE(entries.empty()) << n;
  }
}

TEST_F(EffectFileTest, OversizedCountsAreRefusedBeforeReading) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"33 axes", EffectFileWriter().Int(1).Entry(kConstantGuid, 33, false, {1}).bytes()},
      {"1025 parameter bytes",
       EffectFileWriter().Int(1).Entry(kConstantGuid, 1, false, std::vector<int32_t>(257, 0), 1025).bytes()},
      {"negative parameter size", EffectFileWriter().Int(1).Entry(kConstantGuid, 1, false, {1}, -4).bytes()},
      {"count beyond the file", EffectFileWriter().Int(0x7FFFFFFF).Int(0).bytes()},
      {"more entries than a set holds",
       EffectFileWriter().Int(static_cast<int32_t>(JoystickRecord::kMaxEffectSlots) + 1).bytes() +
           AbsentEntries(JoystickRecord::kMaxEffectSlots + 1)},
      {"axes beyond the file", EffectFileWriter().Int(1).Entry(kConstantGuid, 32, false, {}).bytes().substr(0, 80)},
  };
  std::vector<EffectFileEntry> entries;
  for (const auto& c : cases) EXPECT_FALSE(Read(c.bytes, &entries)) << c.what;
  // The limits themselves are accepted.
  EXPECT_TRUE(
      Read(EffectFileWriter().Int(1).Entry(kConstantGuid, 32, false, std::vector<int32_t>(256, 0)).bytes(), &entries));
  EXPECT_TRUE(Read(EffectFileWriter().Int(static_cast<int32_t>(JoystickRecord::kMaxEffectSlots)).bytes() +
                       AbsentEntries(JoystickRecord::kMaxEffectSlots),
                   &entries));
  EXPECT_EQ(entries.size(), JoystickRecord::kMaxEffectSlots);
}

TEST_F(EffectFileTest, JoystickWithoutForceFeedbackLoadsNothing) {
  kt::WriteFileText(dir_.File("effect.ffe"), GoodFile());
  JoystickRecord record;
  EXPECT_EQ(record.LoadEffect(QEN_String((dir_.path() + "/").c_str()), QEN_String("effect.ffe")), nullptr);
  EXPECT_TRUE(record.effects.empty());
}

TEST_F(EffectFileTest, SameNameSharesOneHandleUntilItsLastRelease) {
  JoystickRecord record;
  QEN_InputEFFHandle* made = record.NewEffectHandle(QEN_String("Rumble.ffe"), 3);
  ASSERT_NE(made, nullptr);
  auto* handle = static_cast<QEN_InputEFFHandleDX*>(made);
  EXPECT_EQ(handle->typeMask, 0x80000u);
  EXPECT_EQ(handle->entries.size(), 3u);
  // A load of the same name (case aside) needs no device: it is shared.
  EXPECT_EQ(record.LoadEffect(QEN_String("/nowhere/"), QEN_String("RUMBLE.FFE")), made);
  EXPECT_EQ(handle->share_count, 1u);
  ASSERT_EQ(record.effects.size(), 1u);
  // Empty slots play nothing; without a device the stop-all is refused.
  EXPECT_FALSE(made->Start());
  EXPECT_TRUE(made->Stop());
  EXPECT_EQ(made->GetNodeProperty(0, 0), 0.0f);
  const EngineHandle script_handle = handle->Handle();
  EXPECT_EQ(HandleLookup(script_handle, QEN_InputEFFHandle::kTypeMask), made);
  made->Release();
  ASSERT_EQ(record.effects.size(), 1u);
  EXPECT_EQ(HandleLookup(script_handle, QEN_InputEFFHandle::kTypeMask), made);
  made->Release();
  EXPECT_TRUE(record.effects.empty());
  // A script's handle to the freed set resolves no more.
  EXPECT_EQ(HandleLookup(script_handle, 0), nullptr);
}

TEST_F(EffectFileTest, JoystickReleaseTakesOneShareFromEachHandle) {
  JoystickRecord record;
  QEN_InputEFFHandle* shared = record.NewEffectHandle(QEN_String("a"), 1);
  ASSERT_EQ(record.LoadEffect(QEN_String(), QEN_String("a")), shared);
  record.NewEffectHandle(QEN_String("b"), 0);
  record.NewEffectHandle(QEN_String("c"), 2);
  record.ReleaseEffects();
  ASSERT_EQ(record.effects.size(), 1u);
  EXPECT_EQ(record.effects[0], shared);
  EXPECT_EQ(static_cast<QEN_InputEFFHandleDX*>(shared)->share_count, 0u);
  // What is still listed goes with the record, and its handle with it.
  EngineHandle kept = 0;
  {
    JoystickRecord gone;
    kept = static_cast<QEN_InputEFFHandleDX*>(gone.NewEffectHandle(QEN_String("kept"), 1))->Handle();
    gone.LoadEffect(QEN_String(), QEN_String("kept"));
    gone.ReleaseEffects();
    EXPECT_NE(HandleLookup(kept, 0), nullptr);
  }
  EXPECT_EQ(HandleLookup(kept, 0), nullptr);
  // A script's empty set is bounded.
  EXPECT_EQ(record.NewEffectHandle(QEN_String("huge"), JoystickRecord::kMaxEffectSlots + 1), nullptr);
}

TEST_F(EffectFileTest, LoadedSetPlaysItsPresentEffectsAndIsSharedUntilTheLastDelete) {
  kt::WriteFileText(dir_.File("rumble.ffe"), GoodFile());
  const QEN_String folder((dir_.path() + "/").c_str());
  JoystickRecord record;
  auto owned = std::make_unique<RecordingHaptic>();
  RecordingHaptic* device = owned.get();
  record.haptic = std::move(owned);

  QEN_InputEFFHandle* set = record.LoadEffect(folder, QEN_String("rumble.ffe"));
  ASSERT_NE(set, nullptr);
  auto* dx = static_cast<QEN_InputEFFHandleDX*>(set);
  ASSERT_EQ(dx->entries.size(), 3u);
  EXPECT_EQ(device->made, (std::vector<plat::ForceKind>{plat::ForceKind::kConstant, plat::ForceKind::kSine}));
  EXPECT_EQ(dx->entries[0].effect, 7);
  EXPECT_EQ(dx->entries[1].effect, -1);  // the absent record
  EXPECT_EQ(dx->entries[2].effect, 8);
  EXPECT_EQ(dx->entries[2].iterations, 2u);

  // The second load reads nothing and makes nothing.
  EXPECT_EQ(record.LoadEffect(folder, QEN_String("Rumble.FFE")), set);
  EXPECT_EQ(device->made.size(), 2u);

  EXPECT_TRUE(set->Start());
  EXPECT_TRUE(set->Stop());
  EXPECT_EQ(device->calls, (Calls{"stop all", "run 7 x2", "run 8 x2", "stop 7", "stop 8"}));
  device->calls.clear();

  set->Release();  // the first delete keeps the set and its effects
  EXPECT_TRUE(device->calls.empty());
  ASSERT_EQ(record.effects.size(), 1u);
  const EngineHandle handle = dx->Handle();
  set->Release();
  EXPECT_EQ(device->calls, (Calls{"destroy 7", "destroy 8"}));
  EXPECT_TRUE(record.effects.empty());
  EXPECT_EQ(HandleLookup(handle, 0), nullptr);
}

TEST_F(EffectFileTest, RefusedEffectLeavesAnEmptySlotAndFailedStopAllStartsNothing) {
  kt::WriteFileText(dir_.File("two.ffe"), GoodFile());
  JoystickRecord record;
  auto owned = std::make_unique<RecordingHaptic>();
  RecordingHaptic* device = owned.get();
  const plat::ForceKind sine = plat::ForceKind::kSine;
  device->refuse_kind = &sine;
  record.haptic = std::move(owned);

  QEN_InputEFFHandle* set = record.LoadEffect(QEN_String((dir_.path() + "/").c_str()), QEN_String("two.ffe"));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(static_cast<QEN_InputEFFHandleDX*>(set)->entries[2].effect, -1);
  EXPECT_TRUE(set->Start());
  EXPECT_EQ(device->calls, (Calls{"stop all", "run 7 x2"}));

  device->calls.clear();
  device->stop_all_works = false;
  EXPECT_FALSE(set->Start());
  EXPECT_EQ(device->calls, (Calls{"stop all"}));

  // A file that is not there gives no set, and a truncated one neither.
  EXPECT_EQ(record.LoadEffect(QEN_String((dir_.path() + "/").c_str()), QEN_String("missing.ffe")), nullptr);
  kt::WriteFileText(dir_.File("short.ffe"), GoodFile().substr(0, 30));
  EXPECT_EQ(record.LoadEffect(QEN_String((dir_.path() + "/").c_str()), QEN_String("short.ffe")), nullptr);
  EXPECT_EQ(record.effects.size(), 1u);
}
