// Animation packs read from files written at test time: lookups between and
// outside the frames, nearest times and path lengths, names, single-track
// files, and damaged files that must leave the pack as it was.
#include "scene3d/ani_pack.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/scene3d/scene_file_writer.h"
#include "tests/support/test_support.h"

using namespace s3files;

namespace {

// One track over frames first..last whose key k sits at (10k, 0, 0).
AniTrackRows LineTrack(const std::string& name, int first, int keys) {
  AniTrackRows t{name, {}};
  for (int k = 0; k < keys; ++k) {
    AniKeyRow key;
    key.frame = first + k;
    key.pos[0] = 10.0f * k;
    t.keys.push_back(key);
  }
  return t;
}

AniModel LinePack() {
  AniModel m;
  m.first = 0, m.last = 10;
  m.tracks = {LineTrack("Road", 0, 11), LineTrack("road", 0, 11), LineTrack("Other", 0, 11)};
  m.tracks[1].keys[0].pos[1] = 5;  // tells the two "road"s apart
  // A quarter turn about z between keys 2 and 3 of the first track.
  m.tracks[0].keys[3].rot[2] = 0.70710678f, m.tracks[0].keys[3].rot[3] = 0.70710678f;
  return m;
}

class AniPacks : public ::testing::Test {
 protected:
  void Write(const std::string& name, const Bytes& b) {
    kt::WriteFileText(dir.File(name), std::string(b.begin(), b.end()));
  }
  bool Load(AniPack& pack, const char* name) { return pack.Load(folder, QEN_String(name)); }
  QEN_String Path(const char* name) { return QEN_String(dir.File(name).c_str()); }

  kt::TempDir dir;
  QEN_String folder{(dir.path() + "/").c_str()};
  kt::LogCapture log;
};

TEST_F(AniPacks, LoadsThePackAndInterpolatesWithClamping) {
  Write("routes.ANI", WriteAniPack(LinePack()));
  AniPack pack;
  ASSERT_TRUE(Load(pack, "routes"));
  EXPECT_EQ(pack.GetFirstFrame(), 0u);
  EXPECT_EQ(pack.GetLastFrame(), 10u);
  EXPECT_EQ(pack.GetKeysPerTrack(), 11);
  ASSERT_EQ(pack.GetTrackCount(), 3);
  EXPECT_EQ(pack.GetTrack(2)->index, 2);
  const AniTrack* road = pack.GetTrack(0);
  struct Case {
    float frame, x;
  } cases[] = {{2.5f, 25}, {-1, 0}, {12, 100}, {10, 100}, {0, 0}, {NAN, 0}};
  for (const Case& c : cases) {
    Vec3 p(9, 9, 9);
    pack.GetValues(road, c.frame, &p, nullptr);
    EXPECT_FLOAT_EQ(p.x, c.x) << c.frame;
    EXPECT_FLOAT_EQ(p.y, 0) << c.frame;
  }
  Quaternion q;
  pack.GetValues(road, 2.5f, nullptr, &q);  // halfway to a quarter turn: an eighth
  EXPECT_NEAR(q.z, std::sin(M_PI / 8), 1e-5);
  EXPECT_NEAR(q.w, std::cos(M_PI / 8), 1e-5);
  EXPECT_FALSE(log.Contains("AniPack::GetValues overflow!!"));
}

TEST_F(AniPacks, FindTrackIgnoresCaseAndTakesTheFirst) {
  Write("routes.ANI", WriteAniPack(LinePack()));
  AniPack pack;
  ASSERT_TRUE(Load(pack, "routes"));
  EXPECT_EQ(pack.FindTrack(QEN_String("ROAD")), pack.GetTrack(0));
  EXPECT_EQ(pack.FindTrack(QEN_String("other")), pack.GetTrack(2));
  EXPECT_EQ(pack.FindTrack(QEN_String("roads")), nullptr);
}

TEST_F(AniPacks, FindTimeAndLengthFollowThePath) {
  Write("routes.ANI", WriteAniPack(LinePack()));
  AniPack pack;
  ASSERT_TRUE(Load(pack, "routes"));
  const AniTrack* road = pack.GetTrack(0);
  EXPECT_FLOAT_EQ(pack.FindTime(road, Vec3(40, 3, 0), 0.25f), 4.0f);
  EXPECT_FLOAT_EQ(pack.FindTime(road, Vec3(42.5f, 0, 0), 0.25f), 4.25f);
  EXPECT_LE(pack.FindTime(road, Vec3(500, 0, 0), 0.25f), 9.0f) << "the last frame is never reached";
  // Sampled from frame 1 while below the last frame: 0 .. 9 on the line.
  EXPECT_FLOAT_EQ(pack.GetLength(road, 1.0f), 90.0f);
  EXPECT_FLOAT_EQ(pack.GetLength(road, 4.0f), 80.0f);
}

TEST_F(AniPacks, AStepThatDoesNotMoveOnEndsAtOnce) {
  Write("routes.ANI", WriteAniPack(LinePack()));
  AniPack pack;
  ASSERT_TRUE(Load(pack, "routes"));
  for (float step : {0.0f, -1.0f, NAN}) {
    EXPECT_EQ(pack.FindTime(pack.GetTrack(0), Vec3(40, 0, 0), step), 0.0f) << step;
    EXPECT_EQ(pack.GetLength(pack.GetTrack(0), step), 0.0f) << step;
  }
  // Far frames swallow a small step: the walk still ends.
  AniModel far;
  far.first = 100000000, far.last = 100000004;
  far.tracks = {LineTrack("far", far.first, 5)};
  Write("far.ANI", WriteAniPack(far));
  ASSERT_TRUE(Load(pack, "far"));
  EXPECT_GE(pack.FindTime(pack.GetTrack(0), Vec3(10, 0, 0), 0.25f), 1e8f);
  EXPECT_GE(pack.GetLength(pack.GetTrack(0), 0.25f), 0.0f);
}

TEST_F(AniPacks, AFrameRangeLongerThanTheKeysStaysOnTheLastKey) {
  AniModel m;
  m.first = 0, m.last = 10;
  m.tracks = {LineTrack("short", 0, 4)};
  Write("short.ANI", WriteAniPack(m));
  AniPack pack;
  ASSERT_TRUE(Load(pack, "short"));
  Vec3 p;
  Quaternion q;
  pack.GetValues(pack.GetTrack(0), 8.5f, &p, &q);
  EXPECT_TRUE(log.Contains("AniPack::GetValues overflow!!"));
  EXPECT_FLOAT_EQ(p.x, 30.0f);
  EXPECT_FLOAT_EQ(q.w, 1.0f);
  // The walks read keys through the same clamp.
  EXPECT_LE(pack.FindTime(pack.GetTrack(0), Vec3(30, 0, 0), 0.5f), 9.0f);
  EXPECT_FLOAT_EQ(pack.GetLength(pack.GetTrack(0), 1.0f), 30.0f);
  // A range of billions of frames over four keys: the length walk stops at
  // the last key instead of sampling (and logging) every frame after it.
  m.last = 2000000000;
  Write("long.ANI", WriteAniPack(m));
  ASSERT_TRUE(Load(pack, "long"));
  log.Clear();
  EXPECT_FLOAT_EQ(pack.GetLength(pack.GetTrack(0), 1.0f), 30.0f);
  EXPECT_LE(log.lines().size(), 2u);
  // The largest last frame a file can hold: frames past it clamp onto it.
  m.last = -1;
  Write("widest.ANI", WriteAniPack(m));
  ASSERT_TRUE(Load(pack, "widest"));
  EXPECT_EQ(pack.GetLastFrame(), 0xFFFFFFFFu);
  pack.GetValues(pack.GetTrack(0), 5e9f, &p, &q);
  EXPECT_FLOAT_EQ(p.x, 30.0f);
}

TEST_F(AniPacks, RefusesMissingFilesAndOtherVersionsQuietly) {
  AniModel old = LinePack();
  old.version = 50;
  Write("old.ANI", WriteAniPack(old));
  AniModel nonzero = LinePack();
  nonzero.zero = 1;
  Write("nonzero.ANI", WriteAniPack(nonzero));
  AniPack pack;
  EXPECT_FALSE(Load(pack, "old"));
  EXPECT_FALSE(Load(pack, "nonzero"));
  EXPECT_FALSE(Load(pack, "missing"));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(AniPacks, EveryPrefixIsRefusedAndKeepsThePack) {
  Write("routes.ANI", WriteAniPack(LinePack()));
  AniPack pack;
  ASSERT_TRUE(Load(pack, "routes"));
  AniModel small;
  small.first = 0, small.last = 1;
  small.tracks = {LineTrack("a", 0, 2), LineTrack("b", 0, 2)};
  const Bytes full = WriteAniPack(small);
  for (size_t n = 8; n < full.size(); ++n) {
    Write("cut.ANI", Bytes(full.begin(), full.begin() + n));
    log.Clear();
    EXPECT_FALSE(Load(pack, "cut")) << n;
    EXPECT_TRUE(log.Contains("AniPack::Load damaged file <cut>")) << n;
    EXPECT_EQ(pack.GetTrackCount(), 3) << n;
    EXPECT_EQ(pack.GetKeysPerTrack(), 11) << n;
  }
  Write("cut.ANI", full);
  EXPECT_TRUE(Load(pack, "cut"));
  EXPECT_EQ(pack.GetTrackCount(), 2);
}

TEST_F(AniPacks, CountsBeyondTheBytesAreRefused) {
  struct Case {
    int32_t keys, tracks;
  } cases[] = {{-2, 2}, {3, 2}, {0x7fffffff, 1}, {2, -5}, {2, 3}, {2, 0x7fffffff}, {0x08000000, 0x7fffffff}};
  for (const Case& c : cases) {
    AniModel m;
    m.first = 0, m.last = 1;
    m.tracks = {LineTrack("a", 0, 2), LineTrack("b", 0, 2)};
    m.keysOverride = c.keys, m.tracksOverride = c.tracks;
    Write("bad.ANI", WriteAniPack(m));
    AniPack pack;
    log.Clear();
    EXPECT_FALSE(Load(pack, "bad")) << c.keys << " " << c.tracks;
    EXPECT_TRUE(log.Contains("AniPack::Load damaged file <bad>")) << c.keys << " " << c.tracks;
    EXPECT_EQ(pack.GetTrackCount(), 0);
  }
  // An unterminated track name is refused too.
  Bytes b = WriteAniPack(LinePack());
  Bytes noname(b.begin(), b.begin() + 24);
  noname.insert(noname.end(), 400, 'x');
  Write("noname.ANI", noname);
  AniPack pack;
  EXPECT_FALSE(Load(pack, "noname"));
}

TEST_F(AniPacks, SavesAndReadsBackPacksAndSingleTracks) {
  Write("routes.ANI", WriteAniPack(LinePack()));
  AniPack pack;
  ASSERT_TRUE(Load(pack, "routes"));
  pack.Save(Path("copy"));
  EXPECT_EQ(kt::ReadFileText(dir.File("copy.ANI")), kt::ReadFileText(dir.File("routes.ANI")));
  ASSERT_TRUE(pack.SaveTrack(Path("one"), pack.GetTrack(2)));
  EXPECT_EQ(kt::ReadFileText(dir.File("one.ANI")).size(), 20u + 6u + 11u * 32u);
  ASSERT_TRUE(pack.LoadTrack(Path("one"), pack.GetTrack(0)));
  EXPECT_STREQ(pack.GetTrack(0)->name.CStr(), "Other");
  EXPECT_FALSE(pack.LoadTrack(Path("none"), pack.GetTrack(0)));
  EXPECT_FALSE(pack.SaveTrack(QEN_String((dir.path() + "/no/such/folder").c_str()), pack.GetTrack(0)));
}

TEST_F(AniPacks, AShortSingleTrackHoldsItsLastKey) {
  Write("routes.ANI", WriteAniPack(LinePack()));
  AniModel one;
  one.first = 0, one.last = 3;
  one.tracks = {LineTrack("Short", 0, 4)};
  one.tracks[0].keys[3].pos[1] = 7;
  Write("one.ANI", WriteAniTrack(one));
  AniPack pack;
  ASSERT_TRUE(Load(pack, "routes"));
  AniTrack* track = pack.GetTrack(1);
  ASSERT_TRUE(pack.LoadTrack(Path("one"), track));
  EXPECT_STREQ(track->name.CStr(), "Short");
  ASSERT_EQ(track->keys.size(), 11u);
  for (size_t k = 3; k < 11; ++k) {
    EXPECT_FLOAT_EQ(track->keys[k].position.x, 30) << k;
    EXPECT_FLOAT_EQ(track->keys[k].position.y, 7) << k;
  }
  // Cut inside its keys: refused, the track unchanged.
  const Bytes full = WriteAniTrack(one);
  Write("cut.ANI", Bytes(full.begin(), full.end() - 5));
  EXPECT_FALSE(pack.LoadTrack(Path("cut"), track));
  EXPECT_FLOAT_EQ(track->keys[10].position.y, 7);
}

TEST_F(AniPacks, SetKeyAndSpreadStraightensBothSides) {
  Write("routes.ANI", WriteAniPack(LinePack()));
  AniPack pack;
  ASSERT_TRUE(Load(pack, "routes"));
  AniTrack* road = pack.GetTrack(0);
  const Vec3 top(40, 80, 0);
  pack.SetKeyAndSpread(road, &top, nullptr, 4);
  Vec3 p;
  pack.GetKey(road, &p, nullptr, 2);
  EXPECT_FLOAT_EQ(p.y, 40) << "halfway from key 0 to key 4";
  pack.GetKey(road, &p, nullptr, 7);
  EXPECT_FLOAT_EQ(p.x, 70);
  EXPECT_FLOAT_EQ(p.y, 32) << "three fifths from key 4 to key 9 (last frame - 1)";
  pack.GetKey(road, &p, nullptr, 10);
  EXPECT_FLOAT_EQ(p.y, 0) << "beyond the spread";
  // Out-of-range indices touch nothing.
  pack.SetKeyAndSpread(road, &top, nullptr, 11);
  pack.SetKey(road, &top, nullptr, -1);
  pack.GetKey(road, &p, nullptr, 10);
  EXPECT_FLOAT_EQ(p.y, 0);
}

}  // namespace
