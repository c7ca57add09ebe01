// The media decoder and its decoding thread on clips that ffmpeg makes for
// the test (the script tests' clip maker): red, green and blue, 0.3 s each at
// 10 pictures a second, 64 x 48, over a 440 Hz tone at a quarter of full scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/media_decoder.h"
#include "platform/media/media_stream.h"
#include "tests/support/test_support.h"

namespace {

const std::string kClips = std::string(KOLVEN_TEST_DATA) + "/../scripts/media/clips.sh";

struct Color {
  int r, g, b;
};
constexpr Color kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

// The clip's colour at time t (microseconds).
Color ColorAt(int64_t t) { return t < 300000 ? kRed : t < 600000 ? kGreen : kBlue; }

bool Near(uint32_t argb, Color c) {
  const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  return (argb >> 24) == 0xFF && std::abs(r - c.r) <= 12 && std::abs(g - c.g) <= 12 && std::abs(b - c.b) <= 12;
}

// Every pixel of the picture has the colour.
bool Solid(const plat::DecodedPicture& p, Color c) {
  if (p.argb.size() != static_cast<size_t>(p.width) * p.height || p.argb.empty()) return false;
  for (uint32_t word : p.argb)
    if (!Near(word, c)) return false;
  return true;
}

// The RMS of one side of interleaved stereo over the middle half, where no
// encoder ramp is.
double MiddleLevel(const std::vector<int16_t>& pcm, int side) {
  const size_t frames = pcm.size() / 2, from = frames / 4, to = frames * 3 / 4;
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(pcm[i * 2 + side]) * pcm[i * 2 + side];
  return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// A sine at a quarter of full scale, and how far lossy encoders move its
// level (MP3 takes about 5% off).
constexpr double kToneLevel = 8192.0 / 1.41421356;
constexpr double kLossy = 0.08;

class MediaDecoderTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new kt::TempDir();
    const std::string make =
        "cd '" + dir_->path() + "' && . '" + kClips +
        "' && clip rgb.mp4 -c:v mpeg4 -q:v 2 -c:a aac && clip rgb.avi -c:v mpeg4 -q:v 2 -c:a pcm_s16le"
        " && clip rgb.wmv -c:v wmv2 -q:v 2 -c:a wmav2 && clip rgb.mov -c:v libx264 -c:a libmp3lame"
        " && clip fast.mp4 -c:v mpeg4 -q:v 2 -c:a aac -movflags +faststart && tone_mp3 tone.mp3"
        " && long_clip long.mp4 && clip raw.avi -c:v rawvideo -c:a pcm_s16le";
    ASSERT_EQ(kt::RunCommand(make), 0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string File(const std::string& name) { return dir_->File(name); }

  // Decodes the whole file: its pictures and its sound.
  static void DecodeAll(plat::MediaDecoder& decoder, std::vector<plat::DecodedPicture>* pictures,
                        std::vector<int16_t>* sound) {
    for (;;) {
      plat::DecodedPicture picture;
      const plat::MediaDecoder::Item item = decoder.Next(&picture, sound);
      if (item == plat::MediaDecoder::Item::kEnd) return;
      if (item == plat::MediaDecoder::Item::kPicture) pictures->push_back(std::move(picture));
    }
  }

  static kt::TempDir* dir_;
};

kt::TempDir* MediaDecoderTest::dir_ = nullptr;

TEST_F(MediaDecoderTest, ClipsGiveTheirColoursAtTheirTimesAndTheirTone) {
  for (const char* name : {"rgb.mp4", "rgb.avi", "rgb.wmv", "rgb.mov", "fast.mp4"}) {
    SCOPED_TRACE(name);
    plat::MediaDecoder decoder;
    ASSERT_TRUE(decoder.Open(File(name))) << decoder.Error();
    EXPECT_TRUE(decoder.HasPicture());
    EXPECT_TRUE(decoder.HasSound());
    EXPECT_EQ(decoder.Width(), 64u);
    EXPECT_EQ(decoder.Height(), 48u);
    EXPECT_EQ(decoder.PictureInterval(), 100000);
    std::vector<plat::DecodedPicture> pictures;
    std::vector<int16_t> sound;
    DecodeAll(decoder, &pictures, &sound);
    ASSERT_EQ(pictures.size(), 9u);
    // An ASF file starts its pictures after a short preroll of its own.
    EXPECT_GE(pictures[0].time_us, 0);
    EXPECT_LE(pictures[0].time_us, 50000);
    for (size_t i = 0; i < pictures.size(); ++i) {
      // Containers keep times in their own units: a millisecond of rounding.
      EXPECT_NEAR(pictures[i].time_us - pictures[0].time_us, int64_t(i) * 100000, 1000) << "picture " << i;
      EXPECT_EQ(pictures[i].width, 64u);
      EXPECT_TRUE(Solid(pictures[i], ColorAt(int64_t(i) * 100000))) << "picture " << i;
    }
    // 0.9 s, give or take the encoders' padding.
    EXPECT_NEAR(double(sound.size() / 2) / plat::MediaDecoder::kSoundRate, 0.9, 0.06);
    EXPECT_NEAR(MiddleLevel(sound, 0), kToneLevel, kToneLevel * kLossy);
    EXPECT_NEAR(MiddleLevel(sound, 1), kToneLevel, kToneLevel * kLossy);
    EXPECT_EQ(decoder.Errors(), 0u);
  }
}

TEST_F(MediaDecoderTest, PicturesComeAtTheSizeAsked) {
  plat::MediaDecoder decoder;
  ASSERT_TRUE(decoder.Open(File("rgb.mp4")));
  decoder.SetPictureSize(200, 30);
  std::vector<plat::DecodedPicture> pictures;
  std::vector<int16_t> sound;
  DecodeAll(decoder, &pictures, &sound);
  ASSERT_EQ(pictures.size(), 9u);
  EXPECT_EQ(pictures[0].width, 200u);
  EXPECT_EQ(pictures[0].height, 30u);
  EXPECT_TRUE(Solid(pictures[0], kRed));
  EXPECT_TRUE(Solid(pictures[8], kBlue));
}

TEST_F(MediaDecoderTest, SoundFileHasSoundAlone) {
  plat::MediaDecoder decoder;
  ASSERT_TRUE(decoder.Open(File("tone.mp3"))) << decoder.Error();
  EXPECT_FALSE(decoder.HasPicture());
  EXPECT_TRUE(decoder.HasSound());
  EXPECT_EQ(decoder.Width(), 0u);
  std::vector<plat::DecodedPicture> pictures;
  std::vector<int16_t> sound;
  DecodeAll(decoder, &pictures, &sound);
  EXPECT_TRUE(pictures.empty());
  EXPECT_NEAR(double(sound.size() / 2) / plat::MediaDecoder::kSoundRate, 0.9, 0.06);
  EXPECT_NEAR(MiddleLevel(sound, 0), kToneLevel, kToneLevel * kLossy);
  EXPECT_NEAR(MiddleLevel(sound, 1), kToneLevel, kToneLevel * kLossy);
}

TEST_F(MediaDecoderTest, NamesAreFilesOnly) {
  // Any case finds the file; a colon is part of the name, never a protocol.
  ASSERT_EQ(kt::RunCommand("cp '" + File("rgb.mp4") + "' '" + File("a:b.mp4") + "'"), 0);
  for (const char* name : {"RGB.MP4", "a:b.mp4"}) {
    plat::MediaDecoder decoder;
    EXPECT_TRUE(decoder.Open(File(name))) << name << ": " << decoder.Error();
  }
  plat::MediaDecoder web;
  EXPECT_FALSE(web.Open("http://127.0.0.1:9/rgb.mp4"));
  EXPECT_FALSE(web.Error().empty());
}

TEST_F(MediaDecoderTest, DamagedFilesFailOrGiveNothing) {
  kt::WriteFileText(File("text.mp4"), std::string(8000, 'x'));
  kt::WriteFileText(File("zero.wmv"), std::string(8000, '\0'));
  ASSERT_EQ(kt::RunCommand("head -c 3000 '" + File("rgb.mp4") + "' > '" + File("cut.mp4") + "'"), 0);
  for (const char* name : {"missing.mp4", "text.mp4", "zero.wmv", "cut.mp4"}) {
    plat::MediaDecoder decoder;
    EXPECT_FALSE(decoder.Open(File(name))) << name;
    EXPECT_FALSE(decoder.Error().empty()) << name;
    EXPECT_FALSE(decoder.HasPicture());
    std::vector<int16_t> sound;
    plat::DecodedPicture picture;
    EXPECT_EQ(decoder.Next(&picture, &sound), plat::MediaDecoder::Item::kEnd);
  }
  // Cut just after its index, written first: it opens, and nothing decodes.
  const std::string fast = kt::ReadFileText(File("fast.mp4"));
  kt::WriteFileText(File("cut_fast.mp4"), fast.substr(0, fast.find("mdat") + 40));
  auto decoder = std::make_unique<plat::MediaDecoder>();
  ASSERT_TRUE(decoder->Open(File("cut_fast.mp4")));
  plat::MediaStream stream(std::move(decoder));
  EXPECT_FALSE(stream.WaitFirst(10000));
  EXPECT_TRUE(stream.Ended());
}

TEST_F(MediaDecoderTest, StreamHandsOverInOrderFromItsThread) {
  auto decoder = std::make_unique<plat::MediaDecoder>();
  ASSERT_TRUE(decoder->Open(File("rgb.mov")));
  plat::MediaStream stream(std::move(decoder));
  ASSERT_TRUE(stream.WaitFirst(10000));
  std::vector<int64_t> times;
  std::vector<int16_t> sound;
  int16_t block[2048];
  // The thread waits while its queues are full: taking both keeps it going.
  for (;;) {
    plat::DecodedPicture picture;
    const bool took = stream.TakePicture(&picture);
    if (took) {
      EXPECT_TRUE(Solid(picture, ColorAt(picture.time_us))) << picture.time_us;
      times.push_back(picture.time_us);
    }
    const size_t n = stream.TakeSound(block, 1024);
    sound.insert(sound.end(), block, block + n * 2);
    if (took || n) continue;
    int64_t next = 0;
    if (stream.Ended() && !stream.PeekPicture(&next) && stream.QueuedSoundFrames() == 0) break;
    stream.WaitPicture(10);
  }
  ASSERT_EQ(times.size(), 9u);
  for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], int64_t(i) * 100000, 1000);
  EXPECT_NEAR(stream.PicturesEndMicros(), 900000, 1000);
  EXPECT_EQ(stream.SoundEndMicros(), int64_t(sound.size() / 2) * 1000000 / plat::MediaDecoder::kSoundRate);
  EXPECT_NEAR(MiddleLevel(sound, 0), kToneLevel, kToneLevel * kLossy);
}

TEST_F(MediaDecoderTest, StreamEndsItsThreadWhenDroppedHalfWay) {
  // Six seconds of pictures: far more than the queue holds.
  auto decoder = std::make_unique<plat::MediaDecoder>();
  ASSERT_TRUE(decoder->Open(File("long.mp4")));
  decoder->SetPictureSize(640, 480);
  auto stream = std::make_unique<plat::MediaStream>(std::move(decoder));
  ASSERT_TRUE(stream->WaitFirst(10000));
  plat::DecodedPicture first;
  ASSERT_TRUE(stream->TakePicture(&first));
  EXPECT_TRUE(Solid(first, kRed));
  EXPECT_FALSE(stream->Ended());
  stream.reset();  // joins the thread, which waits on its full queue
}

// A raw-video AVI whose headers (the main header and the picture stream's
// format) claim width x height; its few small pictures stay as they were.
std::string ClaimSize(const std::string& avi, uint32_t width, uint32_t height) {
  std::string data = kt::ReadFileText(avi);
  auto put = [&data](const char* chunk, size_t offset, uint32_t w, uint32_t h) {
    const size_t at = data.find(chunk);
    if (at == std::string::npos || at + offset + 8 > data.size()) return false;
    for (int i = 0; i < 4; ++i) {
      data[at + offset + i] = static_cast<char>((w >> (8 * i)) & 0xFF);
      data[at + offset + 4 + i] = static_cast<char>((h >> (8 * i)) & 0xFF);
    }
    return true;
  };
  // avih: ten words in, the width and height; strf: a bitmap header, after its size.
  if (!put("avih", 8 + 32, width, height) || !put("strf", 8 + 4, width, height)) return "";
  const std::string out = avi.substr(0, avi.size() - 4) + "_" + std::to_string(width) + "x" +
                          std::to_string(height) + ".avi";
  kt::WriteFileText(out, data);
  return out;
}

TEST_F(MediaDecoderTest, ClaimedSizesBeyondTheLimitAreRefused) {
  // The clip as made opens; the same file claiming a huge picture does not,
  // whether one side is beyond the limit or only the number of pixels is.
  plat::MediaDecoder plain;
  ASSERT_TRUE(plain.Open(File("raw.avi"))) << plain.Error();
  EXPECT_EQ(plain.Width(), 64u);
  const struct {
    uint32_t width, height;
    const char* reason;
  } kCases[] = {
      {60000, 60000, "the picture size 60000 x 60000 is too large"},
      {16000, 16000, "the picture size 16000 x 16000 is too large"},
      {8192, 4097, "the picture size 8192 x 4097 is too large"},
  };
  for (const auto& c : kCases) {
    const std::string name = ClaimSize(File("raw.avi"), c.width, c.height);
    ASSERT_FALSE(name.empty());
    plat::MediaDecoder decoder;
    EXPECT_FALSE(decoder.Open(name)) << name;
    EXPECT_EQ(decoder.Error(), c.reason);
    EXPECT_FALSE(decoder.HasPicture());
    EXPECT_FALSE(decoder.HasSound());
  }
  // At the limit the size is taken (its pictures, far too short, do not decode).
  plat::MediaDecoder at_limit;
  EXPECT_TRUE(at_limit.Open(ClaimSize(File("raw.avi"), 4096, 4096))) << at_limit.Error();
  EXPECT_EQ(at_limit.Width(), 4096u);
}

// The FFmpeg libraries are a module loaded with the first file opened, not
// with the program.
bool FfmpegMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("libavcodec") != std::string::npos) return true;
  return false;
}

TEST(MediaModule, LoadedOnFirstOpen) {
  // CTest runs each suite in a process of its own; run with the others, a
  // media test may have loaded the module already.
  if (FfmpegMapped()) GTEST_SKIP() << "a media file was opened before in this process";
  kt::TempDir dir;
  ASSERT_EQ(kt::RunCommand("cd '" + dir.path() + "' && . '" + kClips + "' && tone_mp3 tone.mp3"), 0);
  plat::MediaDecoder decoder;
  ASSERT_TRUE(decoder.Open(dir.File("tone.mp3"))) << decoder.Error();
  EXPECT_TRUE(decoder.HasSound());
  EXPECT_TRUE(FfmpegMapped());
}

}  // namespace
