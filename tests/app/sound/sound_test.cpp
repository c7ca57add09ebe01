// The sound device: WAV, Ogg Vorbis and memory readers on files the tests
// write, channel levels, sounds with voices, music with fades, positional
// sounds and the PCM mixer stream; the mix itself is measured through SDL's
// disk audio driver.
#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/sound/music.h"
#include "foundation/containers/buffer.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Chunk(Bytes& out, const char* id, const Bytes& body, uint32_t declared = 0xFFFFFFFFu) {
  out.insert(out.end(), id, id + 4);
  Put32(out, declared == 0xFFFFFFFFu ? static_cast<uint32_t>(body.size()) : declared);
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() & 1) out.push_back(0);
}
Bytes Fmt(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t size = 16) {
  Bytes f;
  Put16(f, 1);
  Put16(f, channels);
  Put32(f, rate);
  Put32(f, rate * channels * bits / 8);
  Put16(f, static_cast<uint16_t>(channels * bits / 8));
  Put16(f, bits);
  f.resize(size, 0);
  return f;
}
Bytes Riff(const Bytes& chunks) {
  Bytes out = {'R', 'I', 'F', 'F'};
  Put32(out, static_cast<uint32_t>(chunks.size() + 4));
  out.insert(out.end(), {'W', 'A', 'V', 'E'});
  out.insert(out.end(), chunks.begin(), chunks.end());
  return out;
}
// n 16-bit frames of the given values (one per channel), or a counting ramp.
Bytes Pcm16(uint32_t frames, int channels, int16_t value, bool ramp = false) {
  Bytes out;
  for (uint32_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) Put16(out, static_cast<uint16_t>(ramp ? static_cast<int16_t>(i) : value));
  return out;
}
Bytes Wav(uint16_t channels, uint32_t rate, const Bytes& pcm) {
  Bytes chunks;
  Chunk(chunks, "fmt ", Fmt(channels, rate, 16));
  Chunk(chunks, "data", pcm);
  return Riff(chunks);
}
void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Waits for a condition the mixer's threads bring about (never a measure of time).
template <typename Condition>
bool WaitFor(Condition condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

class SoundTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    FileSystemInit();
    ResourceSystem::Init();
    folder_ = dir_.path() + "/";
  }
  void TearDown() override {
    music_.reset();
    ResourceSystem::Shutdown();
    FileSystemExit();
  }
  Music& Start(uint32_t frequency = 44100, uint32_t flags = 1) {
    music_ = std::make_unique<Music>();
    music_->sound_folder = QEN_String(folder_.c_str());
    music_->music_folder = QEN_String(folder_.c_str());
    EXPECT_TRUE(music_->InitDX(nullptr, nullptr, frequency, flags));
    return *music_;
  }
  QEN_SoundFile* OpenWav(const std::string& name, const Bytes& bytes) {
    WriteBytes(folder_ + name, bytes);
    return Music::OpenWAV(FileSystemOpen(folder_.c_str(), name.c_str()));
  }

  kt::TempDir dir_;
  std::string folder_;
  std::unique_ptr<Music> music_;
};

// --- Readers

TEST_F(SoundTest, WavChunksInEitherOrderAndBadLayoutsRefused) {
  Bytes pcm = Pcm16(100, 2, 7);
  Bytes data_first;
  Chunk(data_first, "LIST", Bytes{1, 2, 3});  // an odd chunk, padded
  Chunk(data_first, "data", pcm);
  Chunk(data_first, "fmt ", Fmt(2, 22050, 16, 18));
  std::unique_ptr<QEN_SoundFile> reader(OpenWav("first.wav", Riff(data_first)));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->data_size, pcm.size());
  EXPECT_EQ(reader->rate, 22050u);
  EXPECT_TRUE(reader->stereo);
  EXPECT_TRUE(reader->bits16);
  EXPECT_FALSE(reader->loop);
  Bytes got(pcm.size());
  EXPECT_EQ(reader->Read(got.data(), static_cast<uint32_t>(got.size())), pcm.size());
  EXPECT_EQ(got, pcm);

  struct Case {
    const char* name;
    Bytes file;
  };
  Bytes small_fmt, no_data, fmt_past_end, not_wave = Wav(1, 8000, pcm);
  Chunk(small_fmt, "fmt ", Fmt(1, 8000, 16, 12));
  Chunk(small_fmt, "data", pcm);
  Chunk(no_data, "fmt ", Fmt(1, 8000, 16));
  Chunk(no_data, "junk", Bytes{1, 2}, 5000);  // runs past the end of the file
  fmt_past_end.insert(fmt_past_end.end(), {'f', 'm', 't', ' '});
  Put32(fmt_past_end, 400);
  not_wave[8] = 'X';
  Case cases[] = {{"small_fmt", Riff(small_fmt)},
                  {"ends_early", Riff(no_data)},
                  {"fmt_past_end", Riff(fmt_past_end)},
                  {"not_wave", not_wave},
                  {"empty", Bytes{}}};
  for (const Case& c : cases) EXPECT_EQ(OpenWav(std::string(c.name) + ".wav", c.file), nullptr) << c.name;
}

TEST_F(SoundTest, WavDataSizePastTheFileIsCutAndTrailingChunksAreNotSound) {
  Bytes pcm = Pcm16(50, 1, 0, true);
  Bytes chunks;
  Chunk(chunks, "fmt ", Fmt(1, 8000, 16));
  Chunk(chunks, "data", pcm);
  Chunk(chunks, "LIST", Bytes(40, 0x55));
  std::unique_ptr<QEN_SoundFile> reader(OpenWav("trailing.wav", Riff(chunks)));
  ASSERT_NE(reader, nullptr);
  Bytes got(pcm.size() + 40, 0xEE);
  EXPECT_EQ(reader->Read(got.data(), static_cast<uint32_t>(got.size())), pcm.size());
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), got.begin()));
  EXPECT_EQ(got.back(), 0);
  EXPECT_TRUE(reader->end);

  Bytes cut;
  Chunk(cut, "fmt ", Fmt(1, 8000, 16));
  cut.insert(cut.end(), {'d', 'a', 't', 'a'});
  Put32(cut, 0x7FFFFFF0);
  cut.insert(cut.end(), pcm.begin(), pcm.end());
  std::unique_ptr<QEN_SoundFile> truncated(OpenWav("cut.wav", Riff(cut)));
  ASSERT_NE(truncated, nullptr);
  EXPECT_EQ(truncated->data_size, pcm.size());
}

TEST_F(SoundTest, LoopingReadWrapsAndEndZeroFills) {
  Bytes pcm = Pcm16(10, 1, 0, true);  // 20 bytes: 0,1,...,9
  for (bool from_file : {true, false}) {
    std::unique_ptr<QEN_SoundFile> reader(from_file ? OpenWav("ramp.wav", Wav(1, 8000, pcm))
                                                    : Music::OpenMEM(pcm.data(), 20, false, true, 8000, false));
    ASSERT_NE(reader, nullptr);
    uint8_t got[56];
    EXPECT_EQ(reader->Read(got, 12), 12u);
    reader->loop = true;
    // 8 bytes of tail, then the beginning again, twice round within one read.
    EXPECT_EQ(reader->Read(got, 40), 40u);
    EXPECT_EQ(got[0], 6);
    EXPECT_EQ(got[8], 0);
    EXPECT_EQ(got[10], 1);
    EXPECT_EQ(got[28], 0);
    EXPECT_FALSE(reader->end);
    reader->loop = false;
    std::memset(got, 0xEE, sizeof got);
    EXPECT_EQ(reader->Read(got, 56), 8u);  // what was left of the third round
    EXPECT_EQ(got[0], 6);
    EXPECT_EQ(got[8], 0);
    EXPECT_EQ(got[55], 0);
    EXPECT_TRUE(reader->end);
  }
}

TEST_F(SoundTest, OggVorbisDecodesThroughTheEngineFile) {
  // A stereo 8000 Hz tone made by sox, encoded by oggenc.
  std::string wav = folder_ + "tone.wav", ogg = folder_ + "tone.ogg";
  ASSERT_EQ(kt::RunCommand("sox -n -r 8000 -c 2 -b 16 '" + wav + "' synth 0.5 sine 440 2>/dev/null"), 0);
  ASSERT_EQ(kt::RunCommand("oggenc -Q -o '" + ogg + "' '" + wav + "'"), 0);
  std::unique_ptr<QEN_SoundFile> reader(Music::OpenOGG(FileSystemOpen(folder_.c_str(), "tone.ogg")));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->rate, 8000u);
  EXPECT_TRUE(reader->stereo);
  EXPECT_EQ(reader->data_size, 4000u * 2 * 2);
  Bytes pcm(reader->data_size);
  EXPECT_EQ(reader->Read(pcm.data(), reader->data_size), reader->data_size);
  EXPECT_EQ(reader->position, reader->data_size);
  int peak = 0;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) peak = std::max(peak, std::abs(int16_t(pcm[i] | pcm[i + 1] << 8)));
  EXPECT_GT(peak, 10000);
  uint8_t more[8];
  EXPECT_EQ(reader->Read(more, 8), 0u);
  EXPECT_TRUE(reader->end);
  reader->loop = true;
  EXPECT_EQ(reader->Read(more, 8), 8u);
  EXPECT_EQ(reader->position, 8u);
}

TEST_F(SoundTest, OggFailuresLogTheirMessage) {
  kt::LogCapture log;
  WriteBytes(folder_ + "noise.ogg", Bytes(3000, 0x41));
  EXPECT_EQ(Music::OpenOGG(FileSystemOpen(folder_.c_str(), "noise.ogg")), nullptr);
  EXPECT_TRUE(log.Contains("Bitstream does not contain any Vorbis data."));
  EXPECT_EQ(Music::OpenOGG(nullptr), nullptr);
}

// The page checksum of an Ogg page (polynomial 0x04C11DB7, no reflection),
// so that a patched header still reaches the Vorbis decoder.
uint32_t OggCrc(const uint8_t* data, size_t n) {
  uint32_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint32_t>(data[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

TEST_F(SoundTest, EachOggFailureLogsItsOwnMessage) {
  std::string wav = folder_ + "tone.wav", ogg = folder_ + "tone.ogg";
  ASSERT_EQ(kt::RunCommand("sox -n -r 8000 -c 1 -b 16 '" + wav + "' synth 0.2 sine 440 2>/dev/null"), 0);
  ASSERT_EQ(kt::RunCommand("oggenc -Q -o '" + ogg + "' '" + wav + "'"), 0);
  Bytes good = ReadAll(ogg);
  // The first page holds only the 30-byte identification packet.
  ASSERT_GT(good.size(), 200u);
  ASSERT_EQ(good[26], 1);
  ASSERT_EQ(good[27], 30);
  ASSERT_EQ(std::memcmp(&good[29], "vorbis", 6), 0);

  Bytes cut(good.begin(), good.begin() + 80);  // cut inside the second page
  Bytes version = good;
  version[35] = 1;  // the Vorbis version field of the identification packet
  std::memset(&version[22], 0, 4);
  uint32_t crc = OggCrc(version.data(), 58);
  for (int i = 0; i < 4; ++i) version[22 + i] = static_cast<uint8_t>(crc >> (8 * i));
  ASSERT_EQ(::mkdir((folder_ + "folder.ogg").c_str(), 0700), 0);  // opens, but every read fails

  const char* messages[] = {"Vorbis version mismatch.", "Invalid Vorbis bitstream header.",
                            "Bitstream does not contain any Vorbis data.",
                            "Internal logic fault; indicates a bug or heap/stack corruption.",
                            "A read from media returned an error."};
  struct Case {
    const char* name;
    const Bytes* file;  // null: already on disk
    const char* message;
  } cases[] = {
      // The decoder reports a wrong version in the first header as a bad header.
      {"version.ogg", &version, messages[1]},
      {"cut.ogg", &cut, messages[2]},
      {"folder.ogg", nullptr, messages[4]},
  };
  for (const Case& c : cases) {
    if (c.file) WriteBytes(folder_ + c.name, *c.file);
    kt::LogCapture log;
    File* file = FileSystemOpen(folder_.c_str(), c.name);
    ASSERT_NE(file, nullptr) << c.name;
    EXPECT_EQ(Music::OpenOGG(file), nullptr) << c.name;
    for (const char* message : messages)
      EXPECT_EQ(log.Contains(message), message == c.message) << c.name << ": " << message;
  }
  // The untouched file still opens.
  std::unique_ptr<QEN_SoundFile> reader(Music::OpenOGG(FileSystemOpen(folder_.c_str(), "tone.ogg")));
  EXPECT_NE(reader, nullptr);
}

// --- Device and channels

TEST_F(SoundTest, VolumeAndPanBytesGiveTheBufferValues) {
  struct Case {
    int volume, master, attenuation;
  } volumes[] = {{0, 255, -10000}, {255, 255, 0}, {255, 0, -10000}, {128, 255, -598}, {255, 128, -598}, {1, 255, -4813}};
  for (const Case& c : volumes)
    EXPECT_EQ(Music::VolumeToAttenuation(c.volume, c.master), c.attenuation) << c.volume << "/" << c.master;
  EXPECT_EQ(Music::PanToBuffer(0), -10000);
  EXPECT_EQ(Music::PanToBuffer(128), 39);
  EXPECT_EQ(Music::PanToBuffer(255), 10000);

  Music& music = Start();
  SoundChannel* channel = music.NewChannel(false, true, false, false, 22050, 255, 128);
  ASSERT_TRUE(music.FillChannel(channel, nullptr, 1000));
  music.SetChannelVolume(channel, 128);
  music.SetChannelPan(channel, 128);
  EXPECT_EQ(channel->buffer->GetVolume(), -598);
  EXPECT_EQ(channel->buffer->GetPan(), 39);
  music.master_volume = 0;
  music.SetChannelVolume(channel, 255);
  EXPECT_EQ(channel->buffer->GetVolume(), -10000);
  music.SetChannelFrequency(channel, 11025);
  EXPECT_EQ(channel->buffer->GetFrequency(), 11025u);
  EXPECT_EQ(channel->frequency, 22050u);
}

TEST_F(SoundTest, DeviceStaysOffWithoutFrequencyOrFlags) {
  WriteBytes(folder_ + "a.wav", Wav(1, 8000, Pcm16(100, 1, 1)));
  struct Case {
    uint32_t frequency, flags;
  } cases[] = {{0x10000, 1}, {44100, 0}};
  for (const Case& c : cases) {
    Music music;
    music.sound_folder = QEN_String(folder_.c_str());
    EXPECT_FALSE(music.InitDX(nullptr, nullptr, c.frequency, c.flags));
    EXPECT_FALSE(music.IsInitialised());
    EXPECT_EQ(music.LoadSound(QEN_String("a.wav"), false, 1, false, false), nullptr);
    QEN_Sound sound(&music);
    EXPECT_FALSE(music.PlaySound(&sound, 255, -1, -1));
  }
  // -noSound: the device opened, then switched off.
  Music& music = Start();
  music.ClearInitialised();
  EXPECT_EQ(music.LoadSound(QEN_String("a.wav"), false, 1, false, false), nullptr);
  EXPECT_EQ(music.LoadMusic(QEN_String("a.wav")), nullptr);
}

TEST_F(SoundTest, NullOutputAdvancesCursorsWithoutADevice) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  Music& music = Start();
  EXPECT_FALSE(music.Mixer().HasDevice());
  SoundChannel* channel = music.NewChannel(false, true, false, false, 44100, 255, 128);
  ASSERT_TRUE(music.FillChannel(channel, nullptr, 4410 * 2));
  music.PlayChannel(channel);
  EXPECT_TRUE(music.IsChannelPlaying(channel));
  EXPECT_TRUE(WaitFor([&] { return !music.IsChannelPlaying(channel); }));  // a 0.1 s sound ends
}

TEST_F(SoundTest, LoadingPicksTheReaderByExtension) {
  Music& music = Start();
  Bytes wav = Wav(2, 44100, Pcm16(441, 2, 100));
  WriteBytes(folder_ + "Shot.WAV", wav);
  WriteBytes(folder_ + "shot.mp3", wav);
  EXPECT_EQ(music.LoadSound(QEN_String("shot.mp3"), false, 1, false, false), nullptr);
  EXPECT_EQ(music.LoadSound(QEN_String("missing.wav"), false, 1, false, false), nullptr);
  QEN_Sound* sound = music.LoadSound(QEN_String("Shot.WAV"), false, 3, false, false);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->VoiceCount(), 3u);
  EXPECT_EQ(sound->pcm_size, 441u * 4);
  EXPECT_EQ(sound->TotalBytes(), 3u * 441 * 4);
  EXPECT_EQ(std::string(sound->name.CStr()), folder_ + "Shot.WAV");
  EXPECT_EQ(music.LoadSound(QEN_String("shot.wav"), false, 1, false, true), sound);
  Buffer pcm;
  sound->ReadPCM(pcm);
  ASSERT_EQ(pcm.GetSize(), 441u * 4);
  EXPECT_EQ(pcm.GetData()[0], 100);
  EXPECT_EQ(music.LoadSoundFromMemory(QEN_String("m"), wav.data(), 10, 1, false, 1, false), nullptr);
  EXPECT_EQ(music.LoadSoundFromMemory(QEN_String("m"), wav.data(), static_cast<uint32_t>(wav.size()), 3, false, 1,
                                      false),
            nullptr);
  QEN_Sound* raw = music.LoadSoundFromMemory(QEN_String("raw"), wav.data(), 400, 10, false, 1, false);
  ASSERT_NE(raw, nullptr);
  EXPECT_TRUE(raw->Voice(0)->stereo);
  EXPECT_EQ(raw->Voice(0)->frequency, 44100u);
}

TEST_F(SoundTest, SoundsFromMemoryReadWavAndOggBytes) {
  Music& music = Start();
  std::string wav_path = folder_ + "tone.wav", ogg_path = folder_ + "tone.ogg";
  ASSERT_EQ(kt::RunCommand("sox -n -r 8000 -c 1 -b 16 '" + wav_path + "' synth 0.25 sine 440 2>/dev/null"), 0);
  ASSERT_EQ(kt::RunCommand("oggenc -Q -o '" + ogg_path + "' '" + wav_path + "'"), 0);
  Bytes pcm = Pcm16(2000, 1, 0, true);
  Bytes wav = Wav(1, 8000, pcm), ogg = ReadAll(ogg_path);
  struct Case {
    const char* name;
    const Bytes* data;
    int32_t type;
  } cases[] = {{"wav", &wav, 1}, {"ogg", &ogg, 2}};
  for (const Case& c : cases) {
    for (bool streamed : {false, true}) {
      QEN_Sound* sound = music.LoadSoundFromMemory(QEN_String(c.name), c.data->data(),
                                                   static_cast<uint32_t>(c.data->size()), c.type, false, 1, streamed);
      ASSERT_NE(sound, nullptr) << c.name << streamed;
      EXPECT_EQ(sound->pcm_size, 4000u) << c.name << streamed;
      EXPECT_EQ(sound->Voice(0)->frequency, 8000u) << c.name << streamed;
      EXPECT_EQ(sound->Voice(0)->stream != nullptr, streamed) << c.name;
      EXPECT_TRUE(music.DeleteSound(sound));
    }
  }
}

TEST_F(SoundTest, VoicesRotateAndTheThirdPlayRestartsTheFirst) {
  Music& music = Start();
  WriteBytes(folder_ + "long.wav", Wav(1, 44100, Pcm16(441000, 1, 5)));
  QEN_Sound* sound = music.LoadSound(QEN_String("long.wav"), false, 2, false, false);
  ASSERT_NE(sound, nullptr);
  EXPECT_TRUE(music.PlaySound(sound, -1, -1, -1));
  EXPECT_TRUE(music.IsChannelPlaying(sound->Voice(0)));
  EXPECT_FALSE(music.IsChannelPlaying(sound->Voice(1)));
  music.PlaySound(sound, 255, -1, -1);
  EXPECT_TRUE(music.IsChannelPlaying(sound->Voice(1)));
  ASSERT_TRUE(music.SetChannelPosition(sound->Voice(0), 800000));
  music.PlaySound(sound, 255, -1, -1);
  EXPECT_LT(music.GetChannelPosition(sound->Voice(0)), 800000u);
  EXPECT_GE(music.GetChannelPosition(sound->Voice(1)), 0u);
  EXPECT_EQ(sound->next_voice, 1u);
  EXPECT_EQ(sound->state, 2);
}

TEST_F(SoundTest, PauseAndResumeOnlyFromTheirStates) {
  Music& music = Start();
  WriteBytes(folder_ + "long.wav", Wav(1, 44100, Pcm16(441000, 1, 5)));
  QEN_Sound* sound = music.LoadSound(QEN_String("long.wav"), false, 1, false, false);
  ASSERT_NE(sound, nullptr);
  sound->Pause();
  EXPECT_EQ(sound->state, 0);
  sound->state = 1;
  sound->Pause();
  EXPECT_EQ(sound->state, 1);
  sound->Resume();
  EXPECT_EQ(sound->state, 1);
  sound->Play();
  sound->Pause();
  EXPECT_EQ(sound->state, 3);
  EXPECT_FALSE(sound->IsPlaying());
  uint32_t saved = sound->Voice(0)->saved_position;
  EXPECT_EQ(music.GetChannelPosition(sound->Voice(0)), saved);
  sound->Resume();
  EXPECT_EQ(sound->state, 2);
  EXPECT_TRUE(sound->IsPlaying());
  sound->Stop();
  EXPECT_EQ(sound->GetLength(), 0u);
}

TEST_F(SoundTest, StreamedSoundEndsAndReportsStopped) {
  Music& music = Start();
  WriteBytes(folder_ + "short.wav", Wav(1, 44100, Pcm16(4410, 1, 9)));
  QEN_Sound* sound = music.LoadSound(QEN_String("short.wav"), false, 1, true, false);
  ASSERT_NE(sound, nullptr);
  SoundChannel* voice = sound->Voice(0);
  ASSERT_NE(voice->stream, nullptr);
  EXPECT_EQ(voice->buffer_size, 0x20000u);
  music.PlaySound(sound, 255, -1, -1);
  EXPECT_EQ(sound->GetLength(), 8820u);
  EXPECT_TRUE(WaitFor([&] { return !sound->IsPlaying(); }));
  EXPECT_TRUE(voice->buffer->IsPlaying());  // the ring itself goes on, silent
  Bytes head(16);
  ASSERT_TRUE(music.ReadChannel(voice, head.data(), 16));
  EXPECT_EQ(head[0], 9);
  music.StopSound(sound);
  EXPECT_FALSE(voice->state & CHANNEL_STREAMING);
  // A looping stream goes round and keeps playing.
  music.SetChannelLoop(voice, true);
  music.PlaySound(sound, 255, -1, -1);
  EXPECT_TRUE(WaitFor([&] { return (voice->state & CHANNEL_STREAMING) != 0; }));
  EXPECT_TRUE(sound->IsPlaying());
  EXPECT_TRUE(music.DeleteSound(sound));
  EXPECT_EQ(music.ChannelCount(), 0u);
}

TEST_F(SoundTest, EffectsVolumeReachesOnlyPlainSounds) {
  Music& music = Start();
  WriteBytes(folder_ + "long.wav", Wav(1, 44100, Pcm16(441000, 1, 5)));
  QEN_Sound* shot = music.LoadSound(QEN_String("long.wav"), false, 2, false, false);
  QEN_Sound* hum = music.Load3DSound(QEN_String("long.wav"), Vec3(0, 0, 0), true, 1, false);
  QEN_MusicSegmentDX* tune = music.LoadMusic(QEN_String("long.wav"));
  ASSERT_TRUE(shot && hum && tune && tune->sound);
  shot->volume_scale = 128;
  music.SetFXVolume(100);
  EXPECT_EQ(music.fx_volume, 100);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(shot->Voice(i)->volume, 100 * 128 / 255) << i;
    EXPECT_EQ(shot->Voice(i)->buffer->GetVolume(), Music::VolumeToAttenuation(50, 255)) << i;
  }
  EXPECT_EQ(hum->Voice(0)->volume, 255);
  EXPECT_EQ(tune->sound->Voice(0)->volume, 255);
  // Later plays are scaled by the stored level.
  struct Case {
    int32_t requested, channel;
  } plays[] = {{-1, 100 * 128 / 255}, {255, 100 * 128 / 255}, {51, 20 * 128 / 255}};
  for (const Case& c : plays) {
    music.PlaySound(shot, c.requested, -1, -1);
    EXPECT_EQ(shot->Voice(0)->volume, c.channel) << c.requested;
  }
}

TEST_F(SoundTest, PauseResumeAndStopAllReachPlainAndPositionalSoundsButNotMusic) {
  Music& music = Start();
  WriteBytes(folder_ + "long.wav", Wav(1, 44100, Pcm16(441000, 1, 5)));
  QEN_Sound* shot = music.LoadSound(QEN_String("long.wav"), true, 2, false, false);
  QEN_Sound* hum = music.Load3DSound(QEN_String("long.wav"), Vec3(10, 0, 0), true, 1, false);
  QEN_MusicSegmentDX* tune = music.LoadMusic(QEN_String("long.wav"));
  ASSERT_TRUE(shot && hum && tune);
  SoundMixer* mixer = music.NewSoundMixer(true, true, 44100, true, 16384);
  music.PlaySound(shot, 255, -1, -1);  // the first voice only
  music.PlaySound(hum, 255, -1, -1);
  music.Update(1.0f);
  ASSERT_TRUE(music.PlayMusic(tune, true, 0));
  mixer->Play();
  ASSERT_TRUE(shot->IsPlaying() && hum->IsPlaying());

  struct Case {
    const char* name;
    void (Music::*action)();
    int32_t state;
    bool playing;
  } cases[] = {
      {"pause", &Music::PauseAllSounds, 3, false},
      {"pause again", &Music::PauseAllSounds, 3, false},
      {"resume", &Music::ResumeAllSounds, 2, true},
      {"stop", &Music::StopAllSounds, 0, false},
      {"resume after stop", &Music::ResumeAllSounds, 0, false},
  };
  for (const Case& c : cases) {
    (music.*c.action)();
    for (QEN_Sound* sound : {shot, hum}) {
      EXPECT_EQ(sound->state, c.state) << c.name;
      EXPECT_EQ(sound->IsPlaying(), c.playing) << c.name;
    }
    // A voice that was never started stays silent through all of them.
    EXPECT_FALSE(music.IsChannelPlaying(shot->Voice(1))) << c.name;
    EXPECT_TRUE(music.IsMusicPlaying(tune)) << c.name;
    EXPECT_TRUE(mixer->sound->IsPlaying()) << c.name;
  }
}

TEST_F(SoundTest, ResumingASoundRestartsOnlyTheVoicesItPaused) {
  Music& music = Start();
  WriteBytes(folder_ + "long.wav", Wav(1, 44100, Pcm16(441000, 1, 5)));
  QEN_Sound* sound = music.LoadSound(QEN_String("long.wav"), false, 2, false, false);
  ASSERT_NE(sound, nullptr);
  sound->Play();  // voice 0
  sound->Pause();
  sound->Stop();
  sound->Play();  // voice 1; voice 0 was stopped while paused
  sound->Pause();
  sound->Resume();
  EXPECT_FALSE(music.IsChannelPlaying(sound->Voice(0)));
  EXPECT_TRUE(music.IsChannelPlaying(sound->Voice(1)));
}

TEST_F(SoundTest, WritePcmRefillsTheFirstVoiceOnlyWhenTheSizeMatches) {
  Music& music = Start();
  Bytes pcm = Pcm16(64, 2, 5);
  QEN_Sound* sound = music.LoadSoundFromMemory(QEN_String("s"), pcm.data(), static_cast<uint32_t>(pcm.size()), 10,
                                               false, 2, false);
  ASSERT_NE(sound, nullptr);
  struct Case {
    uint32_t size;
    uint8_t fill;
    bool written;
  } cases[] = {{256, 0x21, true}, {255, 0x22, false}, {257, 0x23, false}, {0, 0, false}, {256, 0x24, true}};
  uint8_t first = 5;
  for (const Case& c : cases) {
    Buffer fresh;
    if (c.size) {
      ASSERT_TRUE(fresh.Allocate(c.size));
      std::memset(fresh.GetData(), c.fill, c.size);
    }
    EXPECT_EQ(sound->WritePCM(fresh), c.written) << c.size;
    if (c.written) first = c.fill;
    Buffer back;
    sound->ReadPCM(back);
    ASSERT_EQ(back.GetSize(), 256u);
    EXPECT_EQ(back.GetData()[0], first) << c.size;
    EXPECT_EQ(back.GetData()[255], first == 5 ? 0 : first) << c.size;
    Bytes other(256);
    ASSERT_TRUE(music.ReadChannel(sound->Voice(1), other.data(), 256));
    EXPECT_EQ(other, pcm) << c.size;
    EXPECT_EQ(sound->Voice(0)->buffer_size, 256u);
  }
}

TEST_F(SoundTest, CloneCopiesEveryVoiceWithItsOwnPcmAndLevels) {
  Music& music = Start();
  Bytes pcm = Pcm16(100, 2, 0, true);
  QEN_Sound* source = music.LoadSoundFromMemory(QEN_String("src"), pcm.data(), static_cast<uint32_t>(pcm.size()),
                                                10, true, 2, false);
  ASSERT_NE(source, nullptr);
  Bytes second = Pcm16(100, 2, 77);
  ASSERT_TRUE(music.FillChannel(source->Voice(1), second.data(), static_cast<uint32_t>(second.size())));
  source->volume_scale = 200;
  source->pan_scale = 100;
  music.SetChannelVolume(source->Voice(0), 90);
  music.SetChannelPan(source->Voice(1), 30);
  music.SetChannelFrequency(source->Voice(1), 22050);
  uint32_t channels = music.ChannelCount();

  std::unique_ptr<QEN_Sound> copy(source->Clone());
  ASSERT_EQ(copy->VoiceCount(), 2u);
  EXPECT_EQ(music.ChannelCount(), channels + 2);
  EXPECT_EQ(copy->volume_scale, 200);
  EXPECT_EQ(copy->pan_scale, 100);
  EXPECT_EQ(copy->pcm_size, source->pcm_size);
  EXPECT_EQ(copy->TotalBytes(), source->TotalBytes());
  const Bytes* expected[] = {&pcm, &second};
  for (uint32_t i = 0; i < 2; ++i) {
    SoundChannel *from = source->Voice(i), *to = copy->Voice(i);
    ASSERT_NE(to, from);
    EXPECT_TRUE(to->stereo && to->bits16 && to->loop) << i;
    EXPECT_EQ(to->frequency, from->frequency) << i;
    EXPECT_EQ(to->volume, from->volume) << i;
    EXPECT_EQ(to->pan, from->pan) << i;
    // The copy sounds like the source: same levels and rate on its buffers.
    EXPECT_EQ(to->buffer->GetVolume(), from->buffer->GetVolume()) << i;
    EXPECT_EQ(to->buffer->GetPan(), from->buffer->GetPan()) << i;
    EXPECT_EQ(to->buffer->GetFrequency(), from->buffer->GetFrequency()) << i;
    Bytes got(pcm.size());
    ASSERT_TRUE(music.ReadChannel(to, got.data(), static_cast<uint32_t>(got.size())));
    EXPECT_EQ(got, *expected[i]) << i;
  }
  // The copy owns its voices: it outlives the source.
  EXPECT_TRUE(music.DeleteSound(source));
  copy->Play();
  EXPECT_TRUE(copy->IsPlaying());
  copy.reset();
  EXPECT_EQ(music.ChannelCount(), channels - 2);
}

// --- Music and positional sound

TEST_F(SoundTest, TrackerModuleIsASilentSegment) {
  Music& music = Start();
  WriteBytes(folder_ + "tune.mod", Bytes(12000, 1));
  WriteBytes(folder_ + "tune.mid", Bytes(100, 1));
  EXPECT_EQ(music.LoadMusic(QEN_String("tune.mid")), nullptr);
  EXPECT_EQ(music.LoadMusic(QEN_String("tune.mp3")), nullptr);
  QEN_MusicSegmentDX* tune = music.LoadMusic(QEN_String("tune.mod"));
  ASSERT_NE(tune, nullptr);
  EXPECT_EQ(tune->sound, nullptr);
  EXPECT_EQ(music.LoadMusic(QEN_String("tune.mod")), tune);
  EXPECT_FALSE(music.IsMusicPlaying(tune));
  EXPECT_TRUE(music.PlayMusic(tune, true, 3));
  EXPECT_TRUE(music.IsMusicPlaying(tune));
  EXPECT_TRUE(music.StopMusic());
  EXPECT_EQ(music.current_argument, -1);
  EXPECT_TRUE(music.IsMusicPlaying(tune));  // stopped, but still the current music
  EXPECT_TRUE(music.DeleteMusic(tune));
  EXPECT_EQ(music.CurrentMusic(), nullptr);
}

TEST_F(SoundTest, MusicFromMemoryStreamsItsOwnCopy) {
  Music& music = Start();
  std::string wav_path = folder_ + "tone.wav", ogg_path = folder_ + "tone.ogg";
  ASSERT_EQ(kt::RunCommand("sox -n -r 44100 -c 2 -b 16 '" + wav_path + "' synth 0.5 sine 440 2>/dev/null"), 0);
  ASSERT_EQ(kt::RunCommand("oggenc -Q -o '" + ogg_path + "' '" + wav_path + "'"), 0);
  Bytes pcm = Pcm16(22050, 2, 1234);
  Bytes wav = Wav(2, 44100, pcm), ogg = ReadAll(ogg_path), cut_wav(wav.begin(), wav.begin() + 30);
  kt::LogCapture log;
  struct Case {
    const char* name;
    Bytes* data;
    int32_t type;
    bool made;
  } cases[] = {
      {"wav", &wav, 1, true},        {"ogg", &ogg, 2, true},          {"wav as type 0", &wav, 0, false},
      {"wav as type 3", &wav, 3, false}, {"wav as Ogg", &wav, 2, false}, {"cut wav", &cut_wav, 1, false},
  };
  for (const Case& c : cases) {
    QEN_MusicSegmentDX* segment =
        music.CreateMusicFromMemory(QEN_String(c.name), c.data->data(), static_cast<uint32_t>(c.data->size()), c.type);
    ASSERT_EQ(segment != nullptr, c.made) << c.name;
    if (!segment) {
      EXPECT_EQ(music.FindMusic(QEN_String(c.name)), nullptr) << c.name;
      continue;
    }
    EXPECT_EQ(std::string(segment->name.CStr()), c.name);
    EXPECT_EQ(music.FindMusic(QEN_String(c.name)), segment);
    // The name is found before the type is looked at.
    EXPECT_EQ(music.CreateMusicFromMemory(QEN_String(c.name), nullptr, 0, 0), segment) << c.name;
    ASSERT_NE(segment->sound, nullptr);
    SoundChannel* voice = segment->sound->Voice(0);
    ASSERT_NE(voice->stream, nullptr) << c.name;
    EXPECT_TRUE(voice->stereo);
    EXPECT_EQ(voice->frequency, 44100u);
    // The caller may reuse its bytes once the segment is made.
    Bytes original = *c.data;
    std::fill(c.data->begin(), c.data->end(), 0);
    ASSERT_TRUE(music.PlayMusic(segment, false, 1));
    EXPECT_TRUE(music.IsMusicPlaying(segment)) << c.name;
    EXPECT_GE(music.GetMusicLength(), 44100u * 2) << c.name;
    Bytes head(4096);
    ASSERT_TRUE(music.ReadChannel(voice, head.data(), static_cast<uint32_t>(head.size())));
    if (c.type == 1) {
      EXPECT_TRUE(std::equal(head.begin(), head.end(), pcm.begin())) << c.name;
    } else {
      int peak = 0;
      for (size_t i = 0; i + 1 < head.size(); i += 2)
        peak = std::max(peak, std::abs(int16_t(head[i] | head[i + 1] << 8)));
      EXPECT_GT(peak, 10000) << c.name;
    }
    *c.data = original;
    EXPECT_TRUE(music.DeleteMusic(segment));
  }
  EXPECT_TRUE(log.Contains("Bitstream does not contain any Vorbis data."));
}

TEST_F(SoundTest, PausingMusicHoldsItUntilResumed) {
  Music& music = Start();
  WriteBytes(folder_ + "long.wav", Wav(2, 44100, Pcm16(441000, 2, 5)));
  WriteBytes(folder_ + "tune.mod", Bytes(100, 1));
  QEN_MusicSegmentDX* tune = music.LoadMusic(QEN_String("long.wav"));
  QEN_MusicSegmentDX* silent = music.LoadMusic(QEN_String("tune.mod"));
  ASSERT_TRUE(tune && tune->sound && silent);
  EXPECT_FALSE(music.IsMusicPaused(nullptr));
  struct Case {
    const char* name;
    std::function<void()> pause, resume;
  } cases[] = {
      {"current", [&] { music.PauseMusic(); }, [&] { music.ResumeMusic(); }},
      {"segment", [&] { music.PauseMusicSegment(tune); }, [&] { music.ResumeMusicSegment(tune); }},
  };
  SoundChannel* voice = tune->sound->Voice(0);
  for (const Case& c : cases) {
    ASSERT_TRUE(music.PlayMusic(tune, true, 2));
    c.resume();  // not paused: nothing to do
    EXPECT_FALSE(music.IsMusicPaused(tune)) << c.name;
    c.pause();
    EXPECT_TRUE(music.IsMusicPaused(tune)) << c.name;
    EXPECT_FALSE(music.IsMusicPlaying(tune)) << c.name;
    // Held where it was paused.
    EXPECT_EQ(music.GetChannelPosition(voice), voice->saved_position) << c.name;
    EXPECT_EQ(music.GetMusicPosition(), 0u) << c.name;  // a streamed WAV keeps no position
    c.pause();
    EXPECT_TRUE(music.IsMusicPaused(tune)) << c.name;
    c.resume();
    EXPECT_FALSE(music.IsMusicPaused(tune)) << c.name;
    EXPECT_TRUE(music.IsMusicPlaying(tune)) << c.name;
    EXPECT_TRUE(voice->buffer->IsLooping()) << c.name;  // a stream always plays its ring round
    EXPECT_TRUE(music.StopMusic());
  }
  // A silent segment has nothing to pause.
  ASSERT_TRUE(music.PlayMusic(silent, true, 0));
  music.PauseMusic();
  EXPECT_FALSE(music.IsMusicPaused(silent));
  EXPECT_TRUE(music.IsMusicPlaying(silent));
  // Without the device nothing is paused.
  music.PlayMusic(tune, true, 0);
  music.PauseMusic();
  music.ClearInitialised();
  EXPECT_FALSE(music.IsMusicPaused(tune));
}

TEST_F(SoundTest, FadeAndPlayStartsTheQueuedPieceSilentThenJumps) {
  Music& music = Start();
  WriteBytes(folder_ + "a.wav", Wav(2, 44100, Pcm16(44100, 2, 3)));
  WriteBytes(folder_ + "b.wav", Wav(2, 44100, Pcm16(44100, 2, 4)));
  QEN_MusicSegmentDX* a = music.LoadMusic(QEN_String("a.wav"));
  QEN_MusicSegmentDX* b = music.LoadMusic(QEN_String("b.wav"));
  ASSERT_TRUE(a && b && a->sound && b->sound);
  music.music_volume = 200;
  ASSERT_TRUE(music.PlayMusic(a, true, 1));
  EXPECT_EQ(a->sound->Voice(0)->volume, 200);
  // Fade and play, speed 50 per frame unit.
  music.saved_volume = music.music_volume;
  music.fade_current = 200;
  music.fade_target = 0;
  music.fade_speed = -50;
  music.queued_music = b;
  music.queued_loop = false;
  music.queued_argument = 7;
  music.Update(1.0f);
  EXPECT_EQ(music.music_volume, 150);
  EXPECT_EQ(a->sound->Voice(0)->volume, 150);
  for (int i = 0; i < 2; ++i) music.Update(1.0f);
  EXPECT_EQ(music.CurrentMusic(), a);
  music.Update(1.0f);  // at 0: the queued piece starts, silent
  EXPECT_EQ(music.CurrentMusic(), b);
  EXPECT_EQ(music.current_argument, 7);
  EXPECT_EQ(music.queued_music, nullptr);
  EXPECT_EQ(music.music_volume, 0);
  EXPECT_EQ(b->sound->Voice(0)->volume, 0);
  EXPECT_FALSE(b->sound->IsLooping());
  EXPECT_FALSE(a->sound->IsPlaying());
  music.Update(1.0f);  // the speed is still negative: straight to the old volume
  EXPECT_EQ(music.music_volume, 200);
  EXPECT_EQ(b->sound->Voice(0)->volume, 200);
  // No fade: nothing changes.
  music.fade_speed = 0;
  music.fade_target = 10;
  music.Update(1.0f);
  EXPECT_EQ(music.music_volume, 200);
  music.SetTempo(64);
  EXPECT_EQ(b->sound->Voice(0)->buffer->GetFrequency(), 22050u);
}

TEST_F(SoundTest, PositionalSoundVolumeAndPanFollowTheListener) {
  Music& music = Start();
  WriteBytes(folder_ + "hum.wav", Wav(1, 44100, Pcm16(441000, 1, 5)));
  QEN_Sound* hum = music.Load3DSound(QEN_String("hum.wav"), Vec3(0, 0, 0), true, 1, false);
  ASSERT_NE(hum, nullptr);
  EXPECT_EQ(hum->max_distance, 7000.0f);
  ASSERT_EQ(music.Sounds3D().size(), 1u);
  hum->max_distance = 1000.0f;
  EXPECT_TRUE(music.PlaySound(hum, 255, -1, -1));
  EXPECT_EQ(hum->state, 1);
  EXPECT_FALSE(hum->IsPlaying());
  music.SetListenerDirection(Vec3(0, 1, 0));
  struct Case {
    Vec3 at;
    int volume, pan;
  } cases[] = {
      {Vec3(1000, 0, 0), 0, 0},     // at the maximum distance: silent
      {Vec3(250, 0, 0), 191, 159},  // f = 0.75: 128 + 127 * 0.25
      {Vec3(-250, 0, 0), 191, 96},  // 128 - 127 * 0.25
      {Vec3(0, 500, 0), 127, 128},  // straight ahead
  };
  for (const Case& c : cases) {
    hum->position = c.at;
    music.Update(1.0f);
    EXPECT_EQ(hum->state, 2);
    EXPECT_EQ(hum->Voice(0)->volume, c.volume) << c.at.x << "," << c.at.y;
    EXPECT_EQ(hum->Voice(0)->pan, c.pan) << c.at.x << "," << c.at.y;
  }
  // Ducking: a loud sound with a duck level lowers the others.
  QEN_Sound* alarm = music.Load3DSound(QEN_String("hum.wav"), Vec3(0, 10, 0), true, 1, false);
  ASSERT_NE(alarm, nullptr);
  alarm->duck_level = 0.5f;
  music.PlaySound(alarm, 255, -1, -1);
  music.Update(1.0f);
  EXPECT_EQ(hum->Voice(0)->volume, 63);
  EXPECT_TRUE(music.DeleteSound(alarm));
  EXPECT_EQ(music.Sounds3D().size(), 1u);
  EXPECT_TRUE(music.StopSound(hum));
  EXPECT_EQ(hum->state, 0);
}

// --- Mixer stream

TEST_F(SoundTest, MixerWritesFromThePlayCursor) {
  Music& music = Start();
  kt::LogCapture log;
  SoundMixer* mixer = music.NewSoundMixer(true, true, 44100, true, 16384);
  ASSERT_EQ(music.MixerCount(), 1u);
  SoundChannel* voice = mixer->sound->Voice(0);
  auto fill = [](Buffer& b, uint32_t n, uint8_t first) {
    b.Allocate(n);
    for (uint32_t i = 0; i < n; ++i) b.GetData()[i] = static_cast<uint8_t>(first + i);
  };
  Buffer a, b, big;
  fill(a, 64, 10);
  fill(b, 32, 100);
  ASSERT_TRUE(music.SetChannelPosition(voice, 1000));
  music.UpdateSoundMixer(mixer, a, 0, 64);  // first update: at the play cursor
  Bytes ring(16384);
  ASSERT_TRUE(music.ReadChannel(voice, ring.data(), 16384));
  EXPECT_EQ(ring[1000], 10);
  EXPECT_EQ(ring[1063], 73);
  EXPECT_EQ(mixer->pending, 64u);
  music.UpdateSoundMixer(mixer, b, 0, 32);  // cursor unmoved: the new bytes replace the pending ones
  ASSERT_TRUE(music.ReadChannel(voice, ring.data(), 16384));
  EXPECT_EQ(ring[1000], 100);
  EXPECT_EQ(ring[1031], 131);
  EXPECT_EQ(mixer->pending, 32u);
  // The cursor moves on by 16: the unheard 16 bytes come first, then the new ones.
  ASSERT_TRUE(music.SetChannelPosition(voice, 1016));
  music.UpdateSoundMixer(mixer, a, 8, 8);
  ASSERT_TRUE(music.ReadChannel(voice, ring.data(), 16384));
  EXPECT_EQ(ring[1016], 116);
  EXPECT_EQ(ring[1031], 131);
  EXPECT_EQ(ring[1032], 18);
  EXPECT_EQ(mixer->pending, 24u);
  // Near the end of the ring the write wraps to its start.
  ASSERT_TRUE(music.SetChannelPosition(voice, 16380));
  music.UpdateSoundMixer(mixer, a, 0, 8);
  ASSERT_TRUE(music.ReadChannel(voice, ring.data(), 16384));
  EXPECT_EQ(ring[16380], 10);
  EXPECT_EQ(ring[0], 14);
  EXPECT_FALSE(log.Contains("Warning - LOCKCHANNEL_DSOUND Fail!"));
  fill(big, 20000, 0);
  music.UpdateSoundMixer(mixer, big, 0, 20000);
  EXPECT_TRUE(log.Contains("Warning - LOCKCHANNEL_DSOUND Fail!"));
  music.UpdateSoundMixer(mixer, a, 60, 10);  // past the end of the engine buffer: ignored
  mixer->Play();
  EXPECT_TRUE(mixer->sound->IsPlaying());
  mixer->Pause();
  EXPECT_EQ(mixer->sound->state, 3);
  mixer->Resume();
  mixer->Stop();
  EXPECT_FALSE(mixer->sound->IsPlaying());
  mixer->Release();
  EXPECT_EQ(music.MixerCount(), 0u);
  SoundMixer* empty = music.NewSoundMixer(true, true, 44100, true, 0);
  music.UpdateSoundMixer(empty, a, 0, 8);
  music.StopAll();
  EXPECT_EQ(music.MixerCount(), 0u);
  EXPECT_EQ(music.ChannelCount(), 0u);
}

TEST_F(SoundTest, MixerPlayedBytesWrapAtTheRing) {
  Music& music = Start();
  SoundMixer* mixer = music.NewSoundMixer(true, true, 44100, true, 16384);
  SoundChannel* voice = mixer->sound->Voice(0);
  struct Case {
    uint32_t last, play, played;
  } cases[] = {{1000, 1500, 500}, {700, 700, 0}, {16000, 100, 484}, {0, 16380, 16380}, {16380, 0, 4}};
  for (const Case& c : cases) {
    ASSERT_TRUE(music.SetChannelPosition(voice, c.play));
    uint32_t cursor = c.last;
    EXPECT_EQ(music.GetMixerPlayedBytes(mixer, &cursor), c.played) << c.last << " -> " << c.play;
    EXPECT_EQ(cursor, c.play);
  }
  EXPECT_EQ(music.GetMixerPlayedBytes(mixer, nullptr), 0u);
  // A zero-byte mixer has no ring: nothing played, the cursor left alone.
  SoundMixer* empty = music.NewSoundMixer(true, true, 44100, true, 0);
  uint32_t cursor = 33;
  EXPECT_EQ(music.GetMixerPlayedBytes(empty, &cursor), 0u);
  EXPECT_EQ(cursor, 33u);
}

// --- The mix, measured on SDL's disk audio driver

class DiskMixTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    out_ = folder_ + "mix.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out_.c_str(), 1);
  }
  using Frames = std::vector<std::pair<int16_t, int16_t>>;
  static Frames Parse(const Bytes& raw) {
    Frames out;
    for (size_t i = 0; i + 3 < raw.size(); i += 4)
      out.emplace_back(int16_t(raw[i] | raw[i + 1] << 8), int16_t(raw[i + 2] | raw[i + 3] << 8));
    return out;
  }
  // Frames written by the device once it has written at least `frames` more.
  Frames Record(uint32_t frames) {
    size_t start = ReadAll(out_).size();
    EXPECT_TRUE(WaitFor([&] { return ReadAll(out_).size() >= start + frames * 4; }));
    music_->Shutdown();
    return Parse(ReadAll(out_));
  }
  // Frames written once `count` of them satisfy `wanted`. The device mixes a
  // buffer ahead of what reaches the file, so a byte count alone can end the
  // recording before a sound started just now has filled enough of it.
  template <typename Wanted>
  Frames RecordUntil(size_t count, Wanted wanted) {
    EXPECT_TRUE(WaitFor([&] {
      Frames now = Parse(ReadAll(out_));
      return static_cast<size_t>(std::count_if(now.begin(), now.end(), wanted)) >= count;
    }));
    music_->Shutdown();
    return Parse(ReadAll(out_));
  }
  std::string out_;
};

TEST_F(DiskMixTest, LevelsFollowVolumeAndPan) {
  Music& music = Start();
  ASSERT_TRUE(music.Mixer().HasDevice()) << SDL_GetError();
  WriteBytes(folder_ + "dc.wav", Wav(1, 44100, Pcm16(4410, 1, 10000)));
  QEN_Sound* left = music.LoadSound(QEN_String("dc.wav"), true, 1, false, false);
  QEN_Sound* both = music.LoadSound(QEN_String("dc.wav"), true, 1, false, false);
  ASSERT_TRUE(left && both);
  music.PlaySound(left, 128, -1, 0);      // -5.98 dB, right side silent
  music.PlaySound(both, 255, 22050, 128);  // pan 39: left -0.39 dB
  auto frames = RecordUntil(8820, [](const std::pair<int16_t, int16_t>& f) { return f.second == 10000; });
  // 10000 * 10^(-598/2000) + 10000 * 10^(-39/2000) on the left, 10000 on the right.
  int expected_left = static_cast<int>(std::lround(10000 * std::pow(10, -598 / 2000.0) + 10000 * std::pow(10, -39 / 2000.0)));
  size_t steady = 0;
  for (auto& f : frames)
    if (f.second == 10000) {
      ++steady;
      EXPECT_NEAR(f.first, expected_left, 1);
      if (std::abs(f.first - expected_left) > 1) break;
    }
  EXPECT_GE(steady, 8820u);  // looping: it never stops on its own
}

TEST_F(DiskMixTest, StreamThatEndsPlaysItsSamplesOnceThenSilence) {
  Music& music = Start();
  ASSERT_TRUE(music.Mixer().HasDevice());
  WriteBytes(folder_ + "blip.wav", Wav(2, 44100, Pcm16(2205, 2, 3000)));
  QEN_Sound* blip = music.LoadSound(QEN_String("blip.wav"), false, 1, true, false);
  ASSERT_NE(blip, nullptr);
  music.PlaySound(blip, 255, -1, -1);
  EXPECT_TRUE(WaitFor([&] { return !blip->IsPlaying(); }));
  auto frames = Record(8820);
  size_t loud = 0, after = 0;
  bool seen = false;
  for (auto& f : frames) {
    if (f.first == 3000 && f.second == 3000) {
      ++loud;
      seen = true;
    } else if (seen) {
      ++after;
      EXPECT_EQ(f.first, 0);
    }
  }
  EXPECT_EQ(loud, 2205u);
  EXPECT_GT(after, 4410u);
}

}  // namespace
