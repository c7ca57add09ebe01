// Speech objects: the voice over espeak-ng (SSML in, PCM in memory), the
// speaking clock of a text, the event names, and the game's poll timer that
// reports the end of speech, driven by the test clock.
#include "app/sound/tts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/audio/audio_host.h"
#include "app/core/game_app.h"
#include "app/services/game_timers.h"
#include "foundation/core/engine_time.h"
#include "platform/clock.h"
#include "platform/speech.h"
#include "tests/support/test_support.h"

namespace {

uint32_t SpokenMs(const std::string& text, int32_t rate = 0) {
  plat::SpeechVoice voice;
  voice.SetRate(rate);
  std::vector<int16_t> samples;
  EXPECT_TRUE(voice.Synthesise(text, &samples));
  return voice.SampleRate() ? static_cast<uint32_t>(samples.size() * 1000u / voice.SampleRate()) : 0;
}

size_t Samples(const std::string& text) {
  plat::SpeechVoice voice;
  std::vector<int16_t> samples;
  voice.Synthesise(text, &samples);
  return samples.size();
}

TEST(SpeechVoice, UnknownMarkupIsDroppedNotSpoken) {
  ASSERT_TRUE(plat::SpeechVoice().IsAvailable());
  // The synthesiser varies a text's length by a few samples from one call to
  // the next; a word more or less is thousands.
  const double plain = static_cast<double>(Samples("hello there"));
  EXPECT_GT(plain, 1000);
  EXPECT_NEAR(static_cast<double>(Samples("hello <madeup level=\"3\">there</madeup>")), plain, plain / 100);
  // Had the tag been read out, its name would have been heard.
  EXPECT_GT(static_cast<double>(Samples("hello madeup level 3 there")), plain * 1.5);
}

TEST(SpeechVoice, RateRunsFromThreeTimesSlowerToThreeTimesFaster) {
  const std::string text = "The quick brown fox jumps over the lazy dog.";
  const uint32_t normal = SpokenMs(text), fast = SpokenMs(text, 10), slow = SpokenMs(text, -10);
  EXPECT_LT(fast, normal * 3 / 4);
  EXPECT_GT(slow, normal * 3 / 2);
  plat::SpeechVoice voice;
  EXPECT_TRUE(voice.SetRate(-4));
  EXPECT_FALSE(voice.SetRate(11));
  EXPECT_FALSE(voice.SetRate(-11));
  EXPECT_EQ(voice.Rate(), -4);
}

TEST(TTSObject, SpeaksForTheLengthOfItsAudioAndHoldsWhilePaused) {
  const std::string text = "Counting the milliseconds.";
  const uint32_t length = SpokenMs(text);
  ASSERT_GT(length, 200u);
  // A text's length varies by a millisecond or so between syntheses.
  constexpr uint32_t kSlack = 5;
  TTS tts;
  EXPECT_FALSE(tts.IsDone(0));  // nothing spoken yet: idle, not done
  tts.Speak(QEN_String(text.c_str()), 1000);
  EXPECT_FALSE(tts.IsDone(1000 + length - kSlack));
  EXPECT_TRUE(tts.IsDone(1000 + length + kSlack));
  // Paused 100 ms in, for 5 s: the rest is still to come after the resume.
  tts.Pause(1100);
  EXPECT_FALSE(tts.IsDone(9000));
  tts.Resume(6100);
  EXPECT_FALSE(tts.IsDone(6000 + length - kSlack));
  EXPECT_TRUE(tts.IsDone(6000 + length + kSlack));
  // A second text queues behind what is left of the first.
  tts.Speak(QEN_String(text.c_str()), 6100);
  EXPECT_FALSE(tts.IsDone(6000 + 2 * length - kSlack));
  EXPECT_TRUE(tts.IsDone(6000 + 2 * length + 2 * kSlack));
}

struct Fired {
  std::vector<std::pair<int32_t, uint32_t>> events;  // event, engine ms
};
void RecordStop(QEN_ScriptList*, void* user) {
  static_cast<Fired*>(user)->events.emplace_back(TTS_EVENT_PLAY_STOP, GetEngineTicks());
}
void RecordFinish(QEN_ScriptList*, void* user) {
  static_cast<Fired*>(user)->events.emplace_back(TTS_EVENT_PLAY_FINISH, GetEngineTicks());
}
void RecordStart(QEN_ScriptList*, void* user) {
  static_cast<Fired*>(user)->events.emplace_back(TTS_EVENT_PLAY_START, GetEngineTicks());
}
void RecordUtterance(QEN_ScriptList*, void* user) {
  static_cast<Fired*>(user)->events.emplace_back(TTS_EVENT_PLAY_UTTERANCE, GetEngineTicks());
}

void Listen(EventManager& events, Fired* fired) {
  events.AddNativeEvent(TTS_EVENT_PLAY_START, RecordStart, fired);
  events.AddNativeEvent(TTS_EVENT_PLAY_FINISH, RecordFinish, fired);
  events.AddNativeEvent(TTS_EVENT_PLAY_STOP, RecordStop, fired);
  events.AddNativeEvent(TTS_EVENT_PLAY_UTTERANCE, RecordUtterance, fired);
}

TEST(TTSObject, EventNamesFireTheirEventsAndAnUnknownOneIsLogged) {
  TTS tts;
  Fired fired;
  Listen(tts.Events(), &fired);
  kt::LogCapture log;
  const std::pair<const char*, int32_t> cases[] = {{"PLAY_START", TTS_EVENT_PLAY_START},
                                                   {"PLAY_STOP", TTS_EVENT_PLAY_STOP},
                                                   {"PLAY_FINISH", TTS_EVENT_PLAY_FINISH},
                                                   {"PLAY_UTTERANCE", TTS_EVENT_PLAY_UTTERANCE}};
  for (const auto& [name, event] : cases) {
    fired.events.clear();
    tts.DoEvent(name, QEN_String());
    ASSERT_EQ(fired.events.size(), 1u) << name;
    EXPECT_EQ(fired.events[0].first, event) << name;
  }
  fired.events.clear();
  tts.DoEvent("play_finish", QEN_String());
  tts.DoEvent("PLAY_END", QEN_String());
  EXPECT_TRUE(fired.events.empty());
  EXPECT_TRUE(log.Contains("TTS::DoEvent -> event <play_finish> unknown"));
  EXPECT_TRUE(log.Contains("TTS::DoEvent -> event <PLAY_END> unknown"));
}

// The game's poll timer on the test clock, stepped 10 ms at a time.
class GameSpeechTest : public testing::Test {
 protected:
  void SetUp() override {
    plat::ReloadTestClock();
    game_ = std::make_unique<GameApp>();
    game_->headless = true;
    host_ = GetAudioHost();
    ASSERT_NE(host_, nullptr);
  }
  void TearDown() override { game_.reset(); }
  static void TearDownTestSuite() { plat::ReloadTestClock(); }
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 10) {
      plat::AdvanceTestClock(10'000'000ull);
      game_->Timers().Update();
    }
  }
  kt::EnvSetting clock_{"KOLVEN_TEST_CLOCK", "2026-01-01T00:00:00Z"};
  std::unique_ptr<GameApp> game_;
  AudioHost* host_ = nullptr;
};

TEST_F(GameSpeechTest, TheEndFiresStopThenFinishWithinOnePoll) {
  const std::string text = "Speech that ends by itself.";
  const uint32_t length = SpokenMs(text);
  TTS* tts = host_->NewTTS();
  Fired fired;
  Listen(*host_->SpeechEvents(tts), &fired);
  const uint32_t start = GetEngineTicks();
  host_->Speak(tts, QEN_String(text.c_str()));
  Run(length - 20);
  EXPECT_TRUE(fired.events.empty());
  Run(200);
  ASSERT_EQ(fired.events.size(), 2u);
  EXPECT_EQ(fired.events[0].first, TTS_EVENT_PLAY_STOP);
  EXPECT_EQ(fired.events[1].first, TTS_EVENT_PLAY_FINISH);
  EXPECT_EQ(fired.events[0].second, fired.events[1].second);
  // Within one 100 ms poll of the end (give or take the synthesiser's
  // millisecond between two syntheses of the text).
  EXPECT_GE(fired.events[1].second + 5, start + length);
  EXPECT_LE(fired.events[1].second, start + length + 100 + 5);
  // The timer stopped with the speech: nothing more comes.
  Run(1000);
  EXPECT_EQ(fired.events.size(), 2u);
  host_->DeleteTTS(tts);
}

TEST_F(GameSpeechTest, StopFiresStopOnlyAndDeleteFiresStopEvenWhenIdle) {
  TTS* tts = host_->NewTTS();
  Fired fired;
  Listen(*host_->SpeechEvents(tts), &fired);
  host_->Speak(tts, QEN_String("A text cut short."));
  Run(50);
  host_->StopSpeech(tts);
  Run(5000);
  ASSERT_EQ(fired.events.size(), 1u);
  EXPECT_EQ(fired.events[0].first, TTS_EVENT_PLAY_STOP);
  host_->DeleteTTS(tts);
  ASSERT_EQ(fired.events.size(), 2u);
  EXPECT_EQ(fired.events[1].first, TTS_EVENT_PLAY_STOP);

  TTS* idle = host_->NewTTS();
  Fired idle_fired;
  Listen(*host_->SpeechEvents(idle), &idle_fired);
  const EngineHandle handle = HandleOf(idle);
  host_->DeleteTTS(idle);
  ASSERT_EQ(idle_fired.events.size(), 1u);
  EXPECT_EQ(idle_fired.events[0].first, TTS_EVENT_PLAY_STOP);
  EXPECT_EQ(HandleLookup(handle, kTTSTypeMask), nullptr);
}

TEST_F(GameSpeechTest, SpeedReadsBackAndSpeechObjectsLeftOverGoWithTheGame) {
  TTS* tts = host_->NewTTS();
  host_->SetSpeechRate(tts, 3);
  EXPECT_EQ(host_->GetSpeechRate(tts), 3);
  const EngineHandle handle = HandleOf(tts);
  EXPECT_NE(HandleLookup(handle, kTTSTypeMask), nullptr);
  game_.reset();
  EXPECT_EQ(HandleLookup(handle, kTTSTypeMask), nullptr);
}

}  // namespace
