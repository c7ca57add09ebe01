// The mixer's catch-up from CPU ticks to 44100 Hz frames, the mix with its
// gains, shares and clamping, the hand-over to the stream, mute and the lock,
// and the DAC's levels and filtered waveform.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "machines/framework/machine_host.h"
#include "machines/framework/z80/msx_cpu.h"
#include "machines/framework/zk_audio_mixer.h"
#include "machines/framework/zk_dac.h"
#include "machines/framework/zk_machine.h"
#include "machines/framework/zk_machine_actions.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_list_helpers.h"

namespace {

// A machine with the real mixer and CPU, at the MSX clocks.
class MixerMachine : public ZK_Machine {
 public:
  MixerMachine() : ZK_Machine(nullptr, new ZK_AudioMixer(nullptr), 2) {
    cpu_ = new MSX_CPU(this);
    mixer_->Restart(cpu_->GetTime());
  }
  ZK_AudioMixer& mixer() { return *mixer_; }
  // Moves the CPU clock on and lets the mixer catch up.
  void Advance(uint32_t ticks) {
    cpu_->AddTime(ticks);
    mixer_->Update();
  }
  HeadlessMachineHost::Stream& stream() { return *static_cast<HeadlessMachineHost::Stream*>(mixer_->GetStream()); }
};

// A channel that renders one constant (or a left/right pair) and counts frames.
class ConstChannel : public ZK_AudioMixerChannel_Interface {
 public:
  ConstChannel(ZK_AudioMixer& mixer, int32_t left, int32_t right, bool stereo) : left_(left), right_(right) {
    stereo_ = stereo;
    SetVolume(255);
    mixer.AddChannel(this);
    skip_ = false;
  }
  void Render(uint32_t count) override {
    rendered += count;
    ++calls;
    for (uint32_t i = 0; i < count; ++i) {
      if (stereo_) {
        samples_[2 * i] = left_;
        samples_[2 * i + 1] = right_;
      } else {
        samples_[i] = left_;
      }
    }
  }
  uint64_t rendered = 0;
  int calls = 0;

 private:
  int32_t left_, right_;
};

TEST(AudioMixerClock, AFullSecondOfTicksGivesExactlyTheFrameRate) {
  MixerMachine machine;
  ConstChannel channel(machine.mixer(), 0, 0, false);
  // Uneven steps, each well under the 3000-frame limit, carry their remainders.
  uint32_t left = ZK_Machine::kDefaultMasterClock;
  while (left > 0) {
    uint32_t step = left < 1000003 ? left : 1000003;
    machine.Advance(step);
    left -= step;
  }
  EXPECT_EQ(channel.rendered, 44100u);
  EXPECT_EQ(machine.mixer().remainder_, 0u);
}

TEST(AudioMixerClock, TheRemainderCarriesBetweenShortCatchUps) {
  struct Case {
    std::vector<uint32_t> steps;
    uint64_t frames;
  };
  const Case cases[] = {
      {{487}, 0},           // just short of one frame
      {{488}, 1},           // one frame
      {{487, 1}, 1},        // the remainder of the first step completes it
      {{100, 100, 100, 100, 88}, 1},
      {{0, 0}, 0},          // a catch-up at the same time mixes nothing
      {{487 * 9}, 8},
  };
  for (const Case& c : cases) {
    MixerMachine machine;
    ConstChannel channel(machine.mixer(), 0, 0, false);
    for (uint32_t step : c.steps) machine.Advance(step);
    EXPECT_EQ(channel.rendered, c.frames) << c.steps.size() << " steps from " << c.steps[0];
  }
}

TEST(AudioMixerClock, AStretchOf3000FramesIsDroppedAndTheClockMoves) {
  MixerMachine machine;
  ConstChannel channel(machine.mixer(), 7, 7, false);
  // 1461039 ticks are 3000.0005 frames; 730520 are 1500.0002.
  machine.Advance(1461039);
  EXPECT_EQ(channel.rendered, 0u);
  EXPECT_EQ(machine.mixer().last_time_, machine.GetCPU()->GetTime());
  EXPECT_EQ(machine.mixer().pending_, 0u);
  machine.Advance(730520);
  machine.Advance(730520);
  EXPECT_EQ(channel.rendered, 3000u);
}

TEST(AudioMixerStream, PendingBytesGoToTheStreamAt8192) {
  MixerMachine machine;
  ConstChannel channel(machine.mixer(), 1000, -2000, true);
  // 2047 frames stay pending; the 2048th hands exactly 8192 bytes over.
  machine.Advance(996916);  // the first tick count that makes 2047 frames
  ASSERT_EQ(channel.rendered, 2047u);
  EXPECT_EQ(machine.mixer().pending_, 2047u * 4);
  EXPECT_EQ(machine.stream().write_position, 0u);
  machine.Advance(487);
  EXPECT_EQ(channel.rendered, 2048u);
  EXPECT_EQ(machine.mixer().pending_, 0u);
  EXPECT_EQ(machine.stream().write_position, 8192u);
  const int16_t* frames = reinterpret_cast<const int16_t*>(machine.stream().ring.data());
  EXPECT_EQ(frames[0], int16_t(int32_t(127) * 1000 / 256));
  EXPECT_EQ(frames[1], int16_t(int32_t(128) * -2000 / 256));
  EXPECT_EQ(frames[2 * 2047 + 1], frames[1]);
}

TEST(AudioMixerGains, VolumeAndPanGiveGainsIn256ths) {
  struct Case {
    bool stereo;
    uint8_t pan, volume;
    int32_t left, right;
  };
  const Case cases[] = {
      {false, 127, 255, 256, 256}, {false, 127, 128, 128, 128}, {false, 0, 0, 0, 0},
      {true, 127, 255, 127, 128},  {true, 255, 255, 256, 0},    {true, 0, 255, 0, 256},
      {true, 255, 128, 128, 0},
  };
  for (const Case& c : cases) {
    MixerMachine machine;
    ConstChannel channel(machine.mixer(), 0, 0, c.stereo);
    channel.pan_ = c.pan;
    channel.SetVolume(c.volume);
    EXPECT_EQ(channel.left_gain_, c.left) << int(c.pan) << "/" << int(c.volume);
    EXPECT_EQ(channel.right_gain_, c.right) << int(c.pan) << "/" << int(c.volume);
  }
}

TEST(AudioMixerMix, EveryRegisteredChannelTakesItsShareAndSumsAreClamped) {
  struct Case {
    int32_t sample;
    bool add_skipped;
    int16_t expected;
  };
  const Case cases[] = {
      {1000, false, 1000}, {1000, true, 500}, {40000, false, 32767}, {-40000, false, -32768}, {-40000, true, -20000},
  };
  for (const Case& c : cases) {
    MixerMachine machine;
    ConstChannel channel(machine.mixer(), c.sample, 0, false);
    std::unique_ptr<ConstChannel> skipped;
    if (c.add_skipped) {
      skipped = std::make_unique<ConstChannel>(machine.mixer(), 30000, 0, false);
      skipped->skip_ = true;
    }
    ASSERT_EQ(machine.mixer().Mix(2), 8u);
    const int16_t* frames = machine.mixer().GetMixFrames();
    EXPECT_EQ(frames[0], c.expected) << c.sample;
    EXPECT_EQ(frames[3], c.expected) << c.sample;
    if (skipped) {
      EXPECT_EQ(skipped->calls, 0);
    }
  }
}

TEST(AudioMixerMix, AMixThatWouldNotFitDropsWhatWaits) {
  MixerMachine machine;
  ConstChannel channel(machine.mixer(), 5, 5, false);
  machine.mixer().pending_ = 16384 - 8;
  EXPECT_EQ(machine.mixer().Mix(2), 0u);
  EXPECT_EQ(machine.mixer().pending_, 0u);
  // More frames than a channel buffer holds are never rendered.
  EXPECT_EQ(machine.mixer().Mix(3500), 0u);
  EXPECT_EQ(channel.rendered, 0u);
  EXPECT_EQ(machine.mixer().Mix(2999), 2999u * 4);
}

QEN_ScriptValue* NewValue() { return NewScriptValueFor(nullptr); }

TEST(AudioMixerActions, OutputLevelMuteAndLock) {
  MixerMachine machine;
  ConstChannel channel(machine.mixer(), 16384, 16384, false);
  machine.Advance(488 * 10);
  QEN_ScriptValue* result = NewValue();
  machine.DoAction(ZK_ACTION_MIXER_GET_OUTPUT, nullptr, result);
  EXPECT_FLOAT_EQ(result->GetFloat(), 16384.0f / 32767.0f);

  // Muted, the clock stands still; unmuted, the whole stretch is seen at once.
  QEN_ScriptValue* flag = NewValue();
  QEN_ScriptList* list = ScriptList_MakeValue(flag);
  ScriptList_AddInt(1, list, nullptr);
  machine.DoAction(ZK_ACTION_MIXER_SET_MUTE, list, result);
  const uint32_t before = machine.mixer().last_time_;
  const uint64_t rendered = channel.rendered;
  machine.Advance(488 * 4);
  EXPECT_EQ(machine.mixer().last_time_, before);
  EXPECT_EQ(channel.rendered, rendered);
  machine.DoAction(ZK_ACTION_MIXER_GET_MUTE, nullptr, result);
  EXPECT_TRUE(result->GetBool());
  ReleaseScriptValue(flag);

  machine.mixer().mute_ = false;
  // Any non-zero value holds the mixer: chips' catch-ups do nothing.
  for (int32_t hold : {1, 2, -1}) {
    QEN_ScriptValue* args = NewValue();
    ScriptList_AddInt(hold, ScriptList_MakeValue(args), nullptr);
    machine.DoAction(ZK_ACTION_MIXER_LOCK, args->GetList(), result);
    ReleaseScriptValue(args);
    EXPECT_TRUE(machine.mixer().lock_) << hold;
    machine.GetCPU()->AddTime(488);
    machine.mixer().CatchUp();
    EXPECT_EQ(channel.rendered, rendered) << hold;
  }
  // Releasing it catches up once, over the time it was held.
  QEN_ScriptValue* args = NewValue();
  ScriptList_AddInt(0, ScriptList_MakeValue(args), nullptr);
  machine.DoAction(ZK_ACTION_MIXER_LOCK, args->GetList(), result);
  ReleaseScriptValue(args);
  EXPECT_FALSE(machine.mixer().lock_);
  EXPECT_EQ(channel.rendered, rendered + 7);  // 4 muted frames and 3 held ones
  ReleaseScriptValue(result);
}

// ---- DAC ----

TEST(DAC, BytesBecomeSignedLevelsScaledByTheVolume) {
  struct Case {
    uint8_t volume, value;
    int32_t level;
  };
  const Case cases[] = {
      {255, 0x7F, 32512}, {255, 0x80, -32768}, {255, 0xFF, -256}, {255, 0x00, 0},
      {128, 0xFF, -32768}, {128, 0x40, 8192},  {0, 0xFF, 0},
  };
  for (const Case& c : cases) {
    MixerMachine machine;
    ZK_DAC dac(&machine);
    dac.SetChannelVolume(7, c.volume);  // any channel number reaches the single level
    dac.WriteSample(c.value);
    EXPECT_EQ(dac.level_, c.level) << int(c.volume) << " " << int(c.value);
    EXPECT_EQ(dac.active_, 1);
  }
}

TEST(DAC, AWriteGivesASpikeThatDecays) {
  MixerMachine machine;
  ZK_DAC dac(&machine);
  EXPECT_EQ(machine.mixer().GetChannels().size(), 1u);
  dac.WriteSample(0x40);  // level 16384
  dac.Render(2);
  // First sample: the averaged write through both filters; then the held
  // level only decays through the high-pass.
  EXPECT_EQ(dac.samples_[0], 348992);
  EXPECT_EQ(dac.samples_[1], 464256);
  dac.Render(3000);
  int32_t peak = 0;
  for (uint32_t i = 0; i < 3000; ++i) peak = std::max(peak, dac.samples_[i]);
  EXPECT_GT(peak, 464256);
  EXPECT_LT(dac.samples_[2999], peak / 8);  // a held level does not hold the output
  EXPECT_GT(dac.samples_[2999], 0);
}

TEST(DAC, AWriteCatchesUpWithTheOldLevelFirst) {
  MixerMachine machine;
  ZK_DAC dac(&machine);
  dac.WriteSample(0x40);
  machine.GetCPU()->AddTime(488 * 2);
  dac.WriteSample(0x00);
  // The two frames before the second write were rendered with level 16384.
  EXPECT_EQ(dac.samples_[0], 348992);
  EXPECT_EQ(machine.mixer().pending_, 8u);
  EXPECT_EQ(dac.level_, 0);
  EXPECT_EQ(dac.level_count_, 1);
}

TEST(DAC, SilenceRendersNothing) {
  MixerMachine machine;
  ZK_DAC dac(&machine);
  dac.samples_[0] = 77;
  dac.Render(10);
  EXPECT_EQ(dac.samples_[0], 77);  // inactive: the buffer keeps what it had
  EXPECT_EQ(dac.NumChannels(), 1);
  EXPECT_EQ(dac.GetChannelVolume(0), 0);
}

}  // namespace
