#include "foundation/files/inner_unzip.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "foundation/files/pack_mount.h"
#include "tests/foundation/files/pack_test_util.h"
#include "tests/support/test_support.h"

using namespace packtest;

namespace {

// Reads one entry whole through the reader; the result code of the open goes
// to *code when given.
std::string ReadEntry(CInnerUnzip& reader, const std::string& name, int* code = nullptr,
                      uint32_t chunk = 7000) {
  int handle = -1;
  int result = reader.OpenEntry(name.c_str(), &handle);
  if (code) *code = result;
  if (result != UNZIP_OK) return "<open failed>";
  std::string out;
  std::vector<char> buffer(chunk);
  uint32_t count = 0;
  do {
    EXPECT_EQ(reader.Read(handle, buffer.data(), chunk, &count), UNZIP_OK);
    out.append(buffer.data(), count);
  } while (count > 0);
  EXPECT_EQ(reader.IsEOF(handle), UNZIP_EOF);
  EXPECT_EQ(reader.CloseEntry(handle), UNZIP_OK);
  return out;
}

std::vector<std::string> ListAll(CInnerUnzip& reader, const char* prefix, bool recursive) {
  std::vector<std::string> names;
  char buffer[256];
  for (bool found = reader.FindFirst(buffer, sizeof buffer, prefix, recursive); found;
       found = reader.FindNext(buffer, sizeof buffer, prefix, recursive))
    names.push_back(buffer);
  return names;
}

class InnerUnzipTest : public testing::Test {
 protected:
  kt::TempDir dir_;
};

}  // namespace

TEST_F(InnerUnzipTest, EveryEntryOfARealZipReadsBackByteIdentical) {
  ZipFixture zip = MakeZip(dir_);
  CInnerUnzip reader;
  ASSERT_EQ(reader.Open(zip.path.c_str(), 0), UNZIP_OK);
  EXPECT_EQ(ListAll(reader, "", true).size(), zip.files.size());
  for (const auto& [name, data] : zip.files) {
    EXPECT_EQ(ReadEntry(reader, name), data) << name;
    EXPECT_EQ(ReadEntry(reader, "./" + name, nullptr, 1), data) << name << " byte by byte";
  }
}

TEST_F(InnerUnzipTest, EntriesWithDataDescriptorsUseTheDirectorySizes) {
  ZipFixture zip = MakeDescriptorZip(dir_);
  std::string bytes = ReadBytes(zip.path);
  ASSERT_EQ(bytes.compare(0, 4, "PK\x03\x04"), 0);
  ASSERT_TRUE(Le16(bytes, 6) & 8) << "the fixture must carry data descriptors";
  ASSERT_EQ(Le32(bytes, 18), 0u);
  CInnerUnzip reader;
  ASSERT_EQ(reader.Open(zip.path.c_str(), 0), UNZIP_OK);
  for (const auto& [name, data] : zip.files) EXPECT_EQ(ReadEntry(reader, name), data) << name;
}

TEST_F(InnerUnzipTest, SeekingBackwardsInADeflatedEntryGivesTheSameBytes) {
  ZipFixture zip = MakeZip(dir_);
  const std::string& big = zip.files["big.txt"];
  CInnerUnzip reader;
  ASSERT_EQ(reader.Open(zip.path.c_str(), 0), UNZIP_OK);
  int handle = -1;
  ASSERT_EQ(reader.OpenEntry("big.txt", &handle), UNZIP_OK);
  int64_t size = 0;
  ASSERT_EQ(reader.GetSize(handle, &size), UNZIP_OK);
  EXPECT_EQ(size, static_cast<int64_t>(big.size()));

  struct Step {
    int64_t offset;
    int origin;
    uint32_t length;
  };
  // Forward across windows, back into an earlier window, back to the start,
  // relative and from the end.
  const Step steps[] = {{300000, 0, 5000}, {1000, 0, 200000}, {0, 0, 10}, {-5, 1, 100},
                        {-70000, 2, 70000}, {131000, 0, 2000}};
  for (const Step& step : steps) {
    ASSERT_EQ(reader.Seek(handle, step.offset, step.origin), UNZIP_OK);
    int64_t at = 0;
    ASSERT_EQ(reader.Tell(handle, &at), UNZIP_OK);
    std::string got(step.length, '\0');
    uint32_t count = 0;
    ASSERT_EQ(reader.Read(handle, got.data(), step.length, &count), UNZIP_OK);
    ASSERT_EQ(count, step.length);
    EXPECT_EQ(got, big.substr(static_cast<size_t>(at), step.length)) << "at " << at;
  }
  EXPECT_EQ(reader.Seek(handle, 1, 2), UNZIP_ERR_SEEK_RANGE);
  EXPECT_EQ(reader.Seek(handle, -1, 0), UNZIP_ERR_SEEK_RANGE);
  EXPECT_EQ(reader.Seek(handle, 0, 3), UNZIP_ERR_SEEK_ORIGIN);
  // Seeking to the very end, then back, clears the end state.
  ASSERT_EQ(reader.Seek(handle, 0, 2), UNZIP_OK);
  uint8_t byte = 0;
  ASSERT_EQ(reader.ReadByte(handle, &byte), UNZIP_OK);
  EXPECT_EQ(reader.IsEOF(handle), UNZIP_EOF);
  ASSERT_EQ(reader.Seek(handle, 0, 0), UNZIP_OK);
  EXPECT_EQ(reader.IsEOF(handle), UNZIP_OK);
  EXPECT_EQ(reader.CloseEntry(handle), UNZIP_OK);
}

TEST_F(InnerUnzipTest, UngetByteStepsBackInStoredAndDeflatedEntries) {
  ZipFixture zip = MakeZip(dir_);
  CInnerUnzip reader;
  ASSERT_EQ(reader.Open(zip.path.c_str(), 0), UNZIP_OK);
  for (const char* name : {"stored.bin", "big.txt"}) {
    const std::string& data = zip.files[name];
    int handle = -1;
    ASSERT_EQ(reader.OpenEntry(name, &handle), UNZIP_OK);
    // Across the first window boundary of a deflated entry too.
    for (uint32_t at : {0u, 10u, 131071u}) {
      if (at >= data.size()) continue;
      ASSERT_EQ(reader.Seek(handle, at, 0), UNZIP_OK);
      uint8_t a = 0, b = 0, c = 0;
      ASSERT_EQ(reader.ReadByte(handle, &a), UNZIP_OK);
      ASSERT_EQ(reader.ReadByte(handle, &b), UNZIP_OK);
      ASSERT_EQ(reader.UngetByte(handle, b), UNZIP_OK);
      ASSERT_EQ(reader.ReadByte(handle, &c), UNZIP_OK);
      EXPECT_EQ(a, static_cast<uint8_t>(data[at])) << name;
      EXPECT_EQ(c, static_cast<uint8_t>(data[at + 1])) << name;
    }
    if (data.size() > 131073) {
      ASSERT_EQ(reader.Seek(handle, 131072, 0), UNZIP_OK);
      ASSERT_EQ(reader.UngetByte(handle, static_cast<uint8_t>(data[131071])), UNZIP_OK);
      int64_t at = 0;
      reader.Tell(handle, &at);
      EXPECT_EQ(at, 131071);
      uint8_t again = 0;
      reader.ReadByte(handle, &again);
      EXPECT_EQ(again, static_cast<uint8_t>(data[131071]));
    }
    reader.CloseEntry(handle);
  }
}

TEST_F(InnerUnzipTest, NamesDifferingInAsciiCaseOrFoldedAccentsAreFound) {
  std::string src = dir_.File("names");
  WriteBytes(src + "/Textures/\xE1rbol \xF1u.TXT", "tree");
  WriteBytes(src + "/a", "short");
  WriteBytes(src + "/ab", "long");
  ASSERT_EQ(kt::RunCommand("cd '" + src + "' && zip -q -r ../names.zip ."), 0);
  CInnerUnzip reader;
  ASSERT_EQ(reader.Open(dir_.File("names.zip").c_str(), 0), UNZIP_OK);
  for (const char* name : {"Textures/\xE1rbol \xF1u.TXT", "textures/\xC1RBOL \xD1U.txt", "TEXTURES/\xE1Rbol \xD1u.tXt"})
    EXPECT_EQ(ReadEntry(reader, name), "tree") << name;
  uint32_t dos_time = 0;
  EXPECT_TRUE(reader.FindEntry("TEXTURES/\xC1rbol \xF1U.TXT", &dos_time));
  EXPECT_NE(dos_time, 0u);
  // Other bytes from 0x80 up do not fold; a name is not found by its prefix.
  EXPECT_FALSE(reader.FindEntry("textures/\xE0rbol \xF1u.txt", nullptr));
  EXPECT_EQ(ReadEntry(reader, "A"), "short");
  EXPECT_EQ(ReadEntry(reader, "AB"), "long");
  int code = 0;
  ReadEntry(reader, "Textures", &code);
  EXPECT_EQ(code, UNZIP_ERR_NOT_FOUND);
}

TEST_F(InnerUnzipTest, ListingFiltersByPrefixAndBackslashDepth) {
  ZipFixture zip = MakeZip(dir_);
  CInnerUnzip reader;
  ASSERT_EQ(reader.Open(zip.path.c_str(), 0), UNZIP_OK);
  // '/' names are not held back by the non-recursive listing (only '\' is).
  std::vector<std::string> expected = {"textures/sub/deep.txt", "textures/wall.raw"};
  EXPECT_EQ(ListAll(reader, "./TEXTURES", false), expected);
  EXPECT_EQ(ListAll(reader, "textures", true), expected);
  EXPECT_EQ(ListAll(reader, "", true).size(), zip.files.size());
  EXPECT_TRUE(ListAll(reader, "nothing", true).empty());
  // The entry the listing returned last, with its directory record.
  FileInfo info;
  ASSERT_EQ(reader.Open(zip.path.c_str(), 0), UNZIP_OK);
  EXPECT_FALSE(reader.GetFindInfo(&info));  // nothing listed yet
  char name[256];
  ASSERT_TRUE(reader.FindFirst(name, sizeof name, "big", true));
  ASSERT_TRUE(reader.GetFindInfo(&info));
  EXPECT_EQ(std::string(info.name.CStr()), "big.txt");
  EXPECT_EQ(info.size, zip.files["big.txt"].size());
  EXPECT_GT(info.packedSize, 0u);
  EXPECT_LT(info.packedSize, info.size);
  EXPECT_NE(info.writeTime, 0u);
  EXPECT_EQ(info.creationTime, info.writeTime);
  CInnerUnzip closed;
  EXPECT_FALSE(closed.GetFindInfo(&info));
  char small[6];
  ASSERT_TRUE(reader.FindFirst(small, sizeof small, "textures/w", true));
  EXPECT_STREQ(small, "textu");
}

TEST_F(InnerUnzipTest, AStoredDirectoryOffsetThatIsWrongIsIgnored) {
  ZipFixture zip = MakeZip(dir_);
  std::string bytes = ReadBytes(zip.path);
  size_t end = EndRecordOffset(bytes);
  ASSERT_NE(end, std::string::npos);
  PutLe32(bytes, end + 16, 0);
  WriteBytes(dir_.File("moved.zip"), bytes);
  CInnerUnzip reader;
  ASSERT_EQ(reader.Open(dir_.File("moved.zip").c_str(), 0), UNZIP_OK);
  EXPECT_EQ(ListAll(reader, "", true).size(), zip.files.size());
  EXPECT_EQ(ReadEntry(reader, "big.txt"), zip.files["big.txt"]);
}

TEST_F(InnerUnzipTest, RefusedPacksReportTheirCodes) {
  ASSERT_EQ(kt::RunCommand("python3 -c \"import zipfile; zipfile.ZipFile('" + dir_.File("empty.zip") +
                           "', 'w').close()\""),
            0);
  ASSERT_EQ(ReadBytes(dir_.File("empty.zip")).size(), 22u);
  WriteBytes(dir_.File("text.zip"), "this is not an archive at all");
  ZipFixture zip = MakeZip(dir_);
  std::string multi = ReadBytes(zip.path);
  size_t end = EndRecordOffset(multi);
  multi[end + 8] = 1;  // entries on this disk differ from the total
  WriteBytes(dir_.File("multi.zip"), multi);

  struct Case {
    std::string path;
    int code;
  };
  const Case cases[] = {{dir_.File("empty.zip"), UNZIP_ERR_BAD_ARCHIVE},
                        {dir_.File("text.zip"), UNZIP_ERR_BAD_ARCHIVE},
                        {dir_.File("multi.zip"), UNZIP_ERR_BAD_ARCHIVE},
                        {dir_.File("missing.zip"), UNZIP_ERR_OPEN_FILE},
                        {"", UNZIP_ERR_OPEN_FILE}};
  for (const Case& c : cases) {
    CInnerUnzip reader;
    EXPECT_EQ(reader.Open(c.path.c_str(), 0), c.code) << c.path;
    EXPECT_FALSE(reader.IsOpen());
    int handle = 7;
    EXPECT_EQ(reader.OpenEntry("readme.txt", &handle), UNZIP_ERR_NOT_OPEN);
    EXPECT_EQ(handle, -1);
    EXPECT_FALSE(reader.FindFirst(nullptr, 0, "", true));
  }
  EXPECT_EQ(OpenZIP(dir_.File("empty.zip").c_str(), 0), nullptr);
  CloseZIP(nullptr);
}

TEST_F(InnerUnzipTest, ElevenSimultaneousEntriesExceedThePackHandles) {
  ZipFixture zip = MakeZip(dir_);
  CInnerUnzip reader;
  ASSERT_EQ(reader.Open(zip.path.c_str(), 0), UNZIP_OK);
  std::vector<int> handles;
  for (int i = 0; i < kUnzipPackHandles; ++i) {
    int handle = -1;
    ASSERT_EQ(reader.OpenEntry(i % 2 ? "big.txt" : "stored.bin", &handle), UNZIP_OK);
    handles.push_back(handle);
  }
  int handle = 5;
  EXPECT_EQ(reader.OpenEntry("readme.txt", &handle), UNZIP_ERR_NO_PACK_HANDLE);
  EXPECT_EQ(handle, -1);
  // The ten streams keep their own positions.
  uint8_t byte = 0;
  ASSERT_EQ(reader.Seek(handles[3], 200000, 0), UNZIP_OK);
  ASSERT_EQ(reader.ReadByte(handles[0], &byte), UNZIP_OK);
  EXPECT_EQ(byte, static_cast<uint8_t>(zip.files["stored.bin"][0]));
  ASSERT_EQ(reader.ReadByte(handles[3], &byte), UNZIP_OK);
  EXPECT_EQ(byte, static_cast<uint8_t>(zip.files["big.txt"][200000]));
  EXPECT_EQ(reader.CloseEntry(handles[4]), UNZIP_OK);
  EXPECT_EQ(reader.CloseEntry(handles[4]), UNZIP_ERR_BAD_HANDLE);
  EXPECT_EQ(reader.CloseEntry(-1), UNZIP_ERR_BAD_HANDLE);
  EXPECT_EQ(reader.CloseEntry(kUnzipMaxEntryStreams), UNZIP_ERR_BAD_HANDLE);
  EXPECT_EQ(reader.OpenEntry("readme.txt", &handle), UNZIP_OK);
  EXPECT_EQ(handle, handles[4]);
  // Closing the reader drops every open stream.
  reader.Close();
  EXPECT_EQ(reader.Read(handle, &byte, 1, nullptr), UNZIP_ERR_NOT_OPEN);
}

TEST_F(InnerUnzipTest, GzipFileIsAOneEntryPackNamedWithoutItsExtension) {
  std::string data = MakeData(300000, 9, true);
  std::string gz = MakeGzip(dir_, "scores", data);
  CInnerUnzip reader;
  ASSERT_EQ(reader.Open(gz.c_str(), 0x33), UNZIP_OK);
  EXPECT_EQ(reader.GetKey(), 0);
  EXPECT_EQ(ListAll(reader, "", true), std::vector<std::string>{"scores"});
  EXPECT_EQ(ReadEntry(reader, "scores"), data);
  // The handle keeps the unpacked block: a second open serves it again.
  EXPECT_EQ(ReadEntry(reader, "SCORES", nullptr, 1), data);
  int handle = -1;
  ASSERT_EQ(reader.OpenEntry("scores", &handle), UNZIP_OK);
  ASSERT_EQ(reader.Seek(handle, -5, 2), UNZIP_OK);
  char tail[5];
  uint32_t count = 0;
  reader.Read(handle, tail, 5, &count);
  EXPECT_EQ(std::string(tail, count), data.substr(data.size() - 5));
  reader.CloseEntry(handle);

  std::string empty = MakeGzip(dir_, "nothing.dat", "");
  ASSERT_EQ(reader.Open(empty.c_str(), 0), UNZIP_OK);
  EXPECT_EQ(ReadEntry(reader, "nothing.dat"), "");
}

TEST_F(InnerUnzipTest, GzipTrailerSizeIsNotTrusted) {
  std::string data = MakeData(50000, 10, true);
  std::string good = ReadBytes(MakeGzip(dir_, "t", data));
  struct Case {
    const char* name;
    uint32_t claimed;
  };
  // Too small, too large for the data, and far beyond any sane block.
  const Case cases[] = {{"small", 49999}, {"large", 50001}, {"huge", 0xFFFFFFF0u}};
  for (const Case& c : cases) {
    std::string bad = good;
    PutLe32(bad, bad.size() - 4, c.claimed);
    std::string path = dir_.File(std::string(c.name) + ".gz");
    WriteBytes(path, bad);
    CInnerUnzip reader;
    ASSERT_EQ(reader.Open(path.c_str(), 0), UNZIP_OK) << c.name;
    int code = 0;
    ReadEntry(reader, c.name, &code);
    EXPECT_EQ(code, UNZIP_ERR_NO_PACK_HANDLE) << c.name;
  }
}

TEST_F(InnerUnzipTest, LocalOffsetsAndSizesPastTheFileAreRefused) {
  ZipFixture zip = MakeZip(dir_);
  const std::string bytes = ReadBytes(zip.path);
  struct Case {
    const char* entry;
    int field;  // offset inside the central or local header
    bool local;
    uint32_t value;
  };
  const Case cases[] = {
      {"stored.bin", 42, false, 0x7FFFFFF0u},                                   // local offset
      {"stored.bin", 42, false, static_cast<uint32_t>(EndRecordOffset(bytes))},  // not a local header
      {"stored.bin", 22, true, 0x7FFFFFF0u},                                    // stored size
      {"big.txt", 18, true, 0x7FFFFFF0u},                                       // compressed size
      {"big.txt", 26, true, 0xFFFF},                                            // name length
  };
  for (const Case& c : cases) {
    std::string bad = bytes;
    size_t central = CentralHeaderOffset(bad, c.entry);
    ASSERT_NE(central, std::string::npos);
    size_t at = c.local ? Le32(bad, central + 42) + c.field : central + c.field;
    if (c.field == 26) bad[at] = bad[at + 1] = '\xFF';
    else PutLe32(bad, at, c.value);
    std::string path = dir_.File("bad.zip");
    WriteBytes(path, bad);
    CInnerUnzip reader;
    ASSERT_EQ(reader.Open(path.c_str(), 0), UNZIP_OK);
    int code = 0;
    ReadEntry(reader, c.entry, &code);
    EXPECT_EQ(code, UNZIP_ERR_NO_PACK_HANDLE) << c.entry << " field " << c.field;
    // The failed open gave its pack handle back.
    EXPECT_EQ(ReadEntry(reader, "readme.txt"), zip.files["readme.txt"]);
  }
}

TEST_F(InnerUnzipTest, ScrambledPackReadsWithItsKeyOrTheFallbackKey) {
  ZipFixture zip = MakeZip(dir_);
  std::string plain = ReadBytes(zip.path);
  WriteBytes(dir_.File("game.pak"), Scramble(plain, 0xC3));
  CInnerUnzip reader;
  ASSERT_EQ(reader.Open(dir_.File("game.pak").c_str(), 0xC3), UNZIP_OK);
  EXPECT_EQ(ReadEntry(reader, "big.txt"), zip.files["big.txt"]);
  EXPECT_EQ(ReadEntry(reader, "stored.bin"), zip.files["stored.bin"]);

  // A wrong key falls back to the fallback key byte, which is a setting.
  EXPECT_EQ(GetUnzipFallbackKey(), kUnzipDefaultFallbackKey);
  WriteBytes(dir_.File("fallback.pak"), Scramble(plain, kUnzipDefaultFallbackKey));
  ASSERT_EQ(reader.Open(dir_.File("fallback.pak").c_str(), 0x11), UNZIP_OK);
  EXPECT_EQ(reader.GetKey(), kUnzipDefaultFallbackKey);
  EXPECT_EQ(ReadEntry(reader, "readme.txt"), zip.files["readme.txt"]);
  SetUnzipFallbackKey(0x77);
  EXPECT_EQ(reader.Open(dir_.File("fallback.pak").c_str(), 0x11), UNZIP_ERR_BAD_ARCHIVE);
  WriteBytes(dir_.File("other.pak"), Scramble(plain, 0x77));
  EXPECT_EQ(reader.Open(dir_.File("other.pak").c_str(), 0x11), UNZIP_OK);
  SetUnzipFallbackKey(kUnzipDefaultFallbackKey);
}

TEST_F(InnerUnzipTest, QuotedPathLosesItsQuotes) {
  ZipFixture zip = MakeZip(dir_);
  std::string quoted = "\"" + zip.path + "\"";
  std::unique_ptr<CInnerUnzip> reader(OpenZIP(quoted.c_str(), 0));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->GetPath(), zip.path);
}

namespace {

std::string g_pack_in_memory;
int g_pack_opens = 0;

File* OpenPackInMemory(const char*) {
  ++g_pack_opens;
  auto* file = new File;
  if (file->OpenMemory(g_pack_in_memory.data(), static_cast<uint32_t>(g_pack_in_memory.size()), 0, false))
    return file;
  delete file;
  return nullptr;
}

File* OpenNothing(const char*) { return nullptr; }

}  // namespace

// The reader reads its pack through the Files its opener gives it (the file
// system's opener goes through FileSystemOpen); here the pack is in memory.
TEST_F(InnerUnzipTest, ThePackIsReadThroughTheFilesOfTheReadersOpener) {
  ZipFixture zip = MakeZip(dir_);
  g_pack_in_memory = ReadBytes(zip.path);
  g_pack_opens = 0;
  CInnerUnzip reader(OpenPackInMemory);
  ASSERT_EQ(reader.Open("no such file on disk.zip", 0), UNZIP_OK);
  EXPECT_EQ(g_pack_opens, 1 + kUnzipPackHandles);  // the probe, then every pack handle
  for (const auto& [name, data] : zip.files) EXPECT_EQ(ReadEntry(reader, name), data) << name;
  CInnerUnzip closed(OpenNothing);
  EXPECT_EQ(closed.Open(zip.path.c_str(), 0), UNZIP_ERR_OPEN_FILE);
}

// Damaged archives: every cut and many flipped bytes must end in a result
// code or in wrong bytes, never in a crash or an out-of-bounds read.
TEST_F(InnerUnzipTest, TruncatedAndCorruptedArchivesNeverCrash) {
  std::string src = dir_.File("small");
  WriteBytes(src + "/a.txt", MakeData(3000, 11, true));
  WriteBytes(src + "/b.bin", MakeData(300, 12, false));
  WriteBytes(src + "/c/d.txt", MakeData(900, 13, true));
  ASSERT_EQ(kt::RunCommand("cd '" + src + "' && zip -q -r -9 ../small.zip a.txt c && zip -q -0 ../small.zip b.bin"), 0);
  const std::string good = ReadBytes(dir_.File("small.zip"));
  std::string gz = ReadBytes(MakeGzip(dir_, "g", MakeData(2000, 14, true)));

  auto exercise = [&](const std::string& bytes, const std::string& name) {
    std::string path = dir_.File(name);
    WriteBytes(path, bytes);
    CInnerUnzip reader;
    if (reader.Open(path.c_str(), 0) != UNZIP_OK) return;
    char entry[256];
    std::vector<std::string> names;
    for (bool found = reader.FindFirst(entry, sizeof entry, "", true); found;
         found = reader.FindNext(entry, sizeof entry, "", true))
      names.push_back(entry);
    for (const std::string& n : names) {
      int handle = -1;
      if (reader.OpenEntry(n.c_str(), &handle) != UNZIP_OK) continue;
      char buffer[512];
      uint32_t count = 0;
      for (int i = 0; i < 20 && reader.Read(handle, buffer, sizeof buffer, &count) == UNZIP_OK && count; ++i) {
      }
      reader.Seek(handle, 1, 0);
      reader.UngetByte(handle, 'x');
      reader.Read(handle, buffer, sizeof buffer, &count);
      reader.CloseEntry(handle);
    }
  };

  for (size_t cut = 0; cut < good.size(); cut += 3) exercise(good.substr(0, cut), "cut.zip");
  // Cut inside the entries' data but keep the directory (its stored offset
  // updated), so that its local offsets point past the data or into it.
  size_t directory = good.find("PK\x01\x02");
  ASSERT_NE(directory, std::string::npos);
  int opened = 0;
  for (size_t cut = 0; cut < directory; cut += 2) {
    std::string hollow = good.substr(0, cut) + good.substr(directory);
    PutLe32(hollow, EndRecordOffset(hollow) + 16, static_cast<uint32_t>(cut));
    exercise(hollow, "hollow.zip");
    CInnerUnzip probe;
    opened += probe.Open(dir_.File("hollow.zip").c_str(), 0) == UNZIP_OK;
  }
  EXPECT_GT(opened, 0);
  for (size_t cut = 0; cut < gz.size(); cut += 5) exercise(gz.substr(0, cut), "cut.gz");
  // Flip bytes at every header field and through the data, with two values.
  for (size_t at = 0; at < good.size(); at += (at < 64 || at + 200 > good.size()) ? 1 : 7) {
    for (char flip : {'\xFF', '\x80'}) {
      std::string bad = good;
      bad[at] = static_cast<char>(bad[at] ^ flip);
      exercise(bad, "flip.zip");
    }
  }
  for (size_t at = 0; at < gz.size(); at += 3) {
    std::string bad = gz;
    bad[at] = static_cast<char>(~bad[at]);
    exercise(bad, "flip.gz");
  }
  SUCCEED();
}

// The ZIP natives may close a reader while Files from OpenZIPEntry are open:
// those Files read on and the last one to close frees the reader.
TEST_F(InnerUnzipTest, CloseZIPWaitsForTheEntryFilesStillOpen) {
  ZipFixture zip = MakeZip(dir_);
  CInnerUnzip* reader = OpenZIP(zip.path.c_str(), 0);
  ASSERT_NE(reader, nullptr);
  File* big = OpenZIPEntry(reader, "big.txt", 0);
  File* wall = OpenZIPEntry(reader, "textures/wall.raw", 0);
  ASSERT_NE(big, nullptr);
  ASSERT_NE(wall, nullptr);
  CloseZIP(reader);
  for (auto [file, name] : {std::pair{big, "big.txt"}, std::pair{wall, "textures/wall.raw"}}) {
    std::string out(zip.files[name].size() + 10, '\0');
    out.resize(file->ReadBytes(out.data(), static_cast<uint32_t>(out.size())));
    EXPECT_EQ(out, zip.files[name]) << name;
    delete file;  // its destructor closes the entry
  }
}
