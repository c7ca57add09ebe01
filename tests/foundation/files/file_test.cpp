#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/file.h"
#include "foundation/files/file_source.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"
#include "tests/support/test_support.h"

namespace {

// Reads every line of text held in memory, each through a buffer of max units.
std::vector<std::string> MemoryLines(std::string text, int max, uint32_t* ending = nullptr) {
  File f;
  EXPECT_TRUE(f.OpenMemory(text.data(), static_cast<uint32_t>(text.size()), 0, false));
  std::vector<std::string> lines;
  std::vector<char> buffer(static_cast<size_t>(max));
  while (f.ReadLine(buffer.data(), max)) lines.emplace_back(buffer.data());
  if (ending) *ending = f.GetLineEnding();
  return lines;
}

std::string RawBytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

class FileTest : public testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& contents) {
    kt::WriteFileText(dir_.File(name), contents);
    return dir_.File(name);
  }
  kt::TempDir dir_;
};

}  // namespace

TEST(FileLines, TheFirstBreakDecidesTheLineEnding) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
    uint32_t ending;
  } cases[] = {
      {"a\r\nb\r\nc", {"a\r\n", "b\r\n", "c"}, FILE_LINE_CRLF},
      // With CR LF decided, a lone CR stays in the line and a bare LF is ordinary.
      {"a\r\nx\ry\nz\r\n", {"a\r\n", "x\ry\nz\r\n"}, FILE_LINE_CRLF},
      {"a\nx\ry\nz", {"a\n", "x\ry\n", "z"}, FILE_LINE_LF},
      {"a\rb\nc\r", {"a\r", "b\nc\r"}, FILE_LINE_CR},
      {"ab", {"ab"}, FILE_LINE_UNKNOWN},
      {"a\r", {"a\r"}, FILE_LINE_UNKNOWN},
      {"\n\n", {"\n", "\n"}, FILE_LINE_LF},
  };
  for (const Case& c : cases) {
    uint32_t ending = 99;
    EXPECT_EQ(MemoryLines(c.text, 64, &ending), c.lines) << testing::PrintToString(c.text);
    EXPECT_EQ(ending, c.ending) << testing::PrintToString(c.text);
  }
}

TEST(FileLines, TheLimitCutsLinesAndACrLfAtTheLimitKeepsItsLfOutOfTheBuffer) {
  // max 4 stores at most three units and a terminator.
  EXPECT_EQ(MemoryLines("abcdef\n", 4), (std::vector<std::string>{"abc", "def", "\n"}));
  // The CR fills the room; its LF is consumed so the next line starts clean.
  EXPECT_EQ(MemoryLines("abc\r\nde\r\n", 5), (std::vector<std::string>{"abc\r", "de\r\n"}));
  File f;
  std::string text = "xy";
  ASSERT_TRUE(f.OpenMemory(text.data(), 2, 0, false));
  char one[1] = {'z'};
  EXPECT_EQ(f.ReadLine(one, 1), one);
  EXPECT_EQ(one[0], 0);
  EXPECT_EQ(f.ReadLine(one, 0), nullptr);
}

TEST(FileLines, WriteTextEndsLinesWithTheDetectedBreak) {
  std::string text = "a\r\nb";
  File f;
  ASSERT_TRUE(f.OpenMemory(text.data(), 4, 0, false));
  char line[16];
  ASSERT_NE(f.ReadLine(line, 16), nullptr);
  EXPECT_EQ(f.GetLineEnding(), FILE_LINE_CRLF);
  File out;
  ASSERT_TRUE(out.OpenMemory(nullptr, 16, 0, true));
  out.SetLineEnding(f.GetLineEnding());
  EXPECT_EQ(out.WriteText("hi"), 3u);
  out.SetLineEnding(FILE_LINE_CR);
  EXPECT_EQ(out.WriteText("yo"), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.GetBlock()), 6), "hi\nyo\r");
}

TEST_F(FileTest, CachedReadsMatchTheDiskAcrossBlockBoundaries) {
  std::string data(600000, 0);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131) >> 3);
  std::string path = Write("big.bin", data);
  File f;
  ASSERT_EQ(f.Open(path.c_str(), "rb", true, 0), -1);
  EXPECT_TRUE(f.IsCached());
  std::string got(data.size() + 16, 0);
  size_t at = 0;
  // Small reads, then one bigger than the cache (read straight through), then the rest.
  for (uint32_t n : {1u, 3u, 70000u, 300000u}) {
    ASSERT_EQ(f.ReadBytes(&got[at], n), n);
    at += n;
    EXPECT_EQ(f.Tell(), static_cast<int64_t>(at));
  }
  uint32_t rest = static_cast<uint32_t>(data.size() - at);
  EXPECT_EQ(f.ReadBytes(&got[at], rest + 10), rest);
  EXPECT_EQ(got.substr(0, data.size()), data);
  EXPECT_TRUE(f.IsEOF());
  EXPECT_EQ(f.SeekTo(131072), 0);
  EXPECT_FALSE(f.IsEOF());
  EXPECT_EQ(f.ReadByte(), static_cast<uint8_t>(data[131072]));
  EXPECT_EQ(f.Seek(-2, 1), 0);
  EXPECT_EQ(f.Tell(), 131071);
  EXPECT_EQ(f.Seek(-1, 2), 0);
  EXPECT_EQ(f.ReadByte(), static_cast<uint8_t>(data.back()));
  EXPECT_EQ(f.GetSize(), 600000);
}

TEST_F(FileTest, ALookaheadThatCrossesACacheRefillIsPushedBackCorrectly) {
  // The CR is the cache's last byte; the lookahead that finds "x" refills it.
  std::string data(0x1FFFF, 'a');
  data += "\rx\rz";
  std::string path = Write("cr.txt", data);
  File f;
  ASSERT_EQ(f.Open(path.c_str(), "rb", true, 0), -1);
  std::vector<char> line(0x30000);
  ASSERT_NE(f.ReadLine(line.data(), static_cast<int>(line.size())), nullptr);
  EXPECT_EQ(std::strlen(line.data()), 0x20000u);
  EXPECT_EQ(f.GetLineEnding(), FILE_LINE_CR);
  ASSERT_NE(f.ReadLine(line.data(), 16), nullptr);
  EXPECT_STREQ(line.data(), "x\r");
  ASSERT_NE(f.ReadLine(line.data(), 16), nullptr);
  EXPECT_STREQ(line.data(), "z");
  EXPECT_EQ(f.ReadLine(line.data(), 16), nullptr);
}

TEST_F(FileTest, AUnitPushedBackAcrossACacheRefillIsReadAgainInOrder) {
  // One pad byte puts the 16-bit units at odd offsets, so the unit after the CR
  // straddles the end of the first cache block: its push-back finds no room in
  // front of the cursor for its first byte.
  std::string data(1, '\0');
  for (int k = 0; k < 0xFFFE; ++k) data += RawBytes({'a', 0});
  data += RawBytes({'\r', 0, 'x', 0, '\r', 0, 'z', 0});
  ASSERT_EQ(data.size() % 2, 1u);
  std::string path = Write("wide.bin", data);
  File f;
  ASSERT_EQ(f.Open(path.c_str(), "rb", true, 0), -1);
  EXPECT_EQ(f.ReadByte(), 0);
  std::vector<char16_t> line(0x10010);
  ASSERT_NE(f.ReadLineWide(line.data(), static_cast<int>(line.size())), nullptr);
  EXPECT_EQ(WideTextLength(line.data()), 0xFFFF);
  EXPECT_EQ(f.GetLineEnding(), FILE_LINE_CR);
  ASSERT_NE(f.ReadLineWide(line.data(), 8), nullptr);
  EXPECT_EQ(std::u16string(line.data()), u"x\r");
  ASSERT_NE(f.ReadLineWide(line.data(), 8), nullptr);
  EXPECT_EQ(std::u16string(line.data()), u"z");
}

TEST_F(FileTest, TheKeyIsRemovedFromEveryReadButNeverApplied) {
  std::string plain = "scrambled pack data, longer than one machine word";
  std::string keyed = plain;
  for (char& c : keyed) c = static_cast<char>(c ^ 0x5C);
  std::string path = Write("keyed.bin", keyed);
  for (bool cache : {false, true}) {
    File f;
    f.SetKey(0x5C);
    ASSERT_EQ(f.Open(path.c_str(), "rb", cache, 0), -1);
    std::string got(plain.size(), 0);
    EXPECT_EQ(f.ReadBytes(got.data(), static_cast<uint32_t>(got.size())), plain.size());
    EXPECT_EQ(got, plain) << "cache " << cache;
  }
  File m;
  ASSERT_TRUE(m.OpenMemory(keyed.data(), static_cast<uint32_t>(keyed.size()), 0, false));
  m.SetKey(0x5C);
  EXPECT_EQ(m.ReadByte(), static_cast<uint8_t>('s'));
  File w;
  ASSERT_TRUE(w.OpenMemory(nullptr, 4, 0, true));
  w.SetKey(0x5C);
  w.WriteBytes("ab", 2);
  EXPECT_EQ(std::memcmp(w.GetBlock(), "ab", 2), 0);
}

TEST_F(FileTest, TypedValuesAreLittleEndianAndZeroPastTheEnd) {
  std::string path = dir_.File("values.bin");
  {
    File f(path.c_str(), "wb");
    ASSERT_TRUE(f.IsOpen());
    EXPECT_EQ(f.WriteByte(0xAB), 1u);  // one item on disk
    EXPECT_EQ(f.WriteShort(-2), 1u);
    EXPECT_EQ(f.WriteInt(0x01020304), 1u);
    EXPECT_EQ(f.WriteLong(-5), 1u);
    EXPECT_EQ(f.WriteFloat(1.5f), 1u);
    EXPECT_EQ(f.WriteDouble(-0.25), 1u);
    EXPECT_EQ(f.GetSize(), 27);
  }
  std::string bytes = kt::ReadFileText(path);
  EXPECT_EQ(bytes.substr(0, 7), RawBytes({0xAB, 0xFE, 0xFF, 4, 3, 2, 1}));
  File f(path.c_str(), "rb");
  EXPECT_EQ(f.ReadByte(), 0xAB);
  EXPECT_EQ(f.ReadShort(), -2);
  EXPECT_EQ(f.ReadInt(), 0x01020304);
  EXPECT_EQ(f.ReadLong(), -5);
  EXPECT_EQ(f.ReadFloat(), 1.5f);
  EXPECT_EQ(f.ReadDouble(), -0.25);
  EXPECT_EQ(f.ReadInt(), 0);
  EXPECT_TRUE(f.IsEOF());
}

TEST(FileStrings, SizedStringsRoundTripAndAnEmptyOneLeavesTheTarget) {
  File w;
  ASSERT_TRUE(w.OpenMemory(nullptr, 64, 0, true));
  EXPECT_EQ(w.WriteSizedString(QEN_String("")), 4u);
  EXPECT_EQ(w.WriteSizedString(QEN_String("hello")), 10u);
  EXPECT_EQ(w.WriteSizedCString(nullptr), 4u);
  EXPECT_EQ(w.WriteCString("c"), 2u);
  EXPECT_EQ(w.GetSize(), 4 + 10 + 4 + 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(w.GetBlock()), 4), std::string(4, '\0'));

  File r;
  ASSERT_TRUE(r.OpenMemory(w.GetBlock(), 20, 0, false));
  QEN_String target("kept");
  EXPECT_EQ(r.ReadSizedString(target), 4u);
  EXPECT_TRUE(target == "kept");
  r.ReadSizedString(target);
  EXPECT_TRUE(target == "hello");
  EXPECT_EQ(target.GetLength(), 5);
  char small[8] = "x";
  EXPECT_EQ(r.ReadSizedCString(small, sizeof small), 0u);
  QEN_String c;
  EXPECT_EQ(r.ReadString(c), 2u);
  EXPECT_TRUE(c == "c");
}

TEST(FileStrings, LengthsReadFromTheDataAreCappedByTheDataAndTheCaller) {
  // A sized string claiming 1000 characters where only 3 follow.
  std::string data = RawBytes({0xE8, 0x03, 0, 0}) + "abc";
  File f;
  ASSERT_TRUE(f.OpenMemory(data.data(), static_cast<uint32_t>(data.size()), 0, false));
  QEN_String s;
  EXPECT_EQ(f.ReadSizedString(s), 3u);
  EXPECT_TRUE(s == "abc");

  // The caller's room caps the copy; the rest of the string is skipped so the
  // next field is read where it is.
  std::string two = RawBytes({10, 0, 0, 0}) + std::string("0123456789") + '\0' + RawBytes({7, 0, 0, 0});
  File g;
  ASSERT_TRUE(g.OpenMemory(two.data(), static_cast<uint32_t>(two.size()), 0, false));
  char room[4];
  EXPECT_EQ(g.ReadSizedCString(room, sizeof room), 4u);
  EXPECT_STREQ(room, "012");
  EXPECT_EQ(g.ReadInt(), 7);

  std::string cstrings = std::string("longer text") + '\0' + "ok" + '\0' + "unterminated";
  File h;
  ASSERT_TRUE(h.OpenMemory(cstrings.data(), static_cast<uint32_t>(cstrings.size()), 0, false));
  EXPECT_EQ(h.ReadCString(room, sizeof room), 3u);
  EXPECT_STREQ(room, "lon");
  EXPECT_EQ(h.ReadCString(room, sizeof room), 2u);
  EXPECT_STREQ(room, "ok");
  QEN_String rest;
  EXPECT_EQ(h.ReadString(rest), 12u);
  EXPECT_TRUE(rest == "unterminated");
}

TEST(FileMemory, WritesAreClippedAtTheBlocksEndAndTheSizeIsTheOffsetWritten) {
  File f;
  ASSERT_TRUE(f.OpenMemory(nullptr, 8, 0, false));
  EXPECT_TRUE(f.IsWriting());  // a block of its own is always written
  EXPECT_EQ(f.WriteBytes("abc", 3), 3u);
  EXPECT_EQ(f.GetSize(), 3);
  EXPECT_EQ(f.WriteBytes("0123456789", 10), 5u);
  EXPECT_EQ(f.GetSize(), 8);
  EXPECT_EQ(f.WriteInt(1), 0u);
  EXPECT_EQ(f.Printf("%d", 5), 0);  // disk files only
  EXPECT_EQ(f.Print("x"), 0);
  EXPECT_FALSE(f.OpenMemory(nullptr, 0, 0, true));
}

TEST(FileMemory, SeekingStaysInsideTheBlock) {
  std::string data = "0123456789";
  File f;
  ASSERT_TRUE(f.OpenMemory(data.data(), 10, 0, false));
  EXPECT_EQ(f.GetSize(), 10);
  EXPECT_EQ(f.Seek(0, 2), 10);
  EXPECT_TRUE(f.IsEOF());
  EXPECT_EQ(f.Seek(-3, 1), 7);
  EXPECT_EQ(f.ReadByte(), '7');
  EXPECT_EQ(f.Seek(100, 0), 10);
  EXPECT_EQ(f.Seek(-100, 1), 0);
  EXPECT_EQ(f.Seek(4, 0), 4);
  EXPECT_EQ(f.Seek(2, 9), 0);  // an unknown origin goes to the start
  EXPECT_EQ(f.Tell(), 0);
  char buffer[20];
  f.Seek(8, 0);
  EXPECT_EQ(f.ReadBytes(buffer, 20), 2u);
}

TEST_F(FileTest, SixteenBitEncodingsWriteTheirMarkAndLittleEndianUnits) {
  for (int encoding : {2, 3}) {
    std::string path = dir_.File("wide" + std::to_string(encoding) + ".txt");
    {
      File f;
      ASSERT_EQ(f.Open(path.c_str(), "wb", false, encoding), -1);
      EXPECT_EQ(f.WriteText(QEN_String(u"A\u20AC")), 6u);
      EXPECT_EQ(f.WriteText(QEN_String("b")), 4u);
    }
    std::string mark = encoding == 2 ? RawBytes({0xFF, 0xFE}) : RawBytes({0xFE, 0xFF});
    EXPECT_EQ(kt::ReadFileText(path), mark + RawBytes({'A', 0, 0xAC, 0x20, '\n', 0, 'b', 0, '\n', 0}));
    File r;
    ASSERT_EQ(r.Open(path.c_str(), "rb", true, encoding), -1);
    QEN_String line;
    EXPECT_EQ(r.ReadText(line, 64, true), 4);
    ASSERT_TRUE(line.IsWide());
    EXPECT_EQ(line.GetWideText()[1], 0x20AC);
    char buffer[16];
    EXPECT_EQ(r.ReadTextBuffer(buffer, 16, false), 4);
    char16_t units[2];
    std::memcpy(units, buffer, 4);
    EXPECT_EQ(units[0], u'b');
    EXPECT_EQ(units[1], u'\n');
    EXPECT_EQ(r.ReadText(line, 64, true), 0);
  }
}

TEST_F(FileTest, Utf8TextIsEncodedOnWritingAndDecodedOnceOnReading) {
  std::string path = dir_.File("utf8.txt");
  {
    File f;
    ASSERT_EQ(f.Open(path.c_str(), "wb", false, 1), -1);
    EXPECT_EQ(f.WriteText(QEN_String("caf\xE9")), 6u);
    f.WriteText(QEN_String(u"\u20AC5"));
  }
  EXPECT_EQ(kt::ReadFileText(path), "caf\xC3\xA9\n\xE2\x82\xAC" "5\n");
  File r;
  ASSERT_EQ(r.Open(path.c_str(), "rb", true, 1), -1);
  QEN_String line;
  EXPECT_EQ(r.ReadText(line, 64, true), 4);
  EXPECT_FALSE(line.IsWide());
  EXPECT_TRUE(line == "caf\xE9");
  r.ReadText(line, 64, true);
  ASSERT_TRUE(line.IsWide());
  EXPECT_EQ(line.GetLength(), 2);
  EXPECT_EQ(line.GetWideText()[0], 0x20AC);

  File b;
  ASSERT_EQ(b.Open(path.c_str(), "rb", false, 1), -1);
  char buffer[32];
  EXPECT_EQ(b.ReadTextBuffer(buffer, 32, true), 4);
  EXPECT_STREQ(buffer, "caf\xE9");
  EXPECT_EQ(b.ReadTextBuffer(buffer, 32, false), 3);
  EXPECT_STREQ(buffer, "?5\n");  // no 8-bit form for the euro sign
}

TEST(FileText, AUtf8CharacterCutByTheLimitIsReadWholeWithTheNextPiece) {
  std::string text = "a\xC3\xA9z";
  File f;
  ASSERT_TRUE(f.OpenMemory(text.data(), static_cast<uint32_t>(text.size()), 1, false));
  char buffer[3];
  EXPECT_EQ(f.ReadTextBuffer(buffer, 3, false), 1);
  EXPECT_STREQ(buffer, "a");
  EXPECT_EQ(f.ReadTextBuffer(buffer, 3, false), 1);
  EXPECT_STREQ(buffer, "\xE9");
  EXPECT_EQ(f.ReadTextBuffer(buffer, 3, false), 1);
  EXPECT_STREQ(buffer, "z");
  EXPECT_EQ(f.ReadTextBuffer(buffer, 3, false), 0);
}

TEST_F(FileTest, PrintfSizesItsOutput) {
  std::string path = dir_.File("printf.txt");
  std::string longer(10000, 'x');
  {
    File f(path.c_str(), "wb");
    EXPECT_EQ(f.Printf("%s|%d", longer.c_str(), 42), -1);
    EXPECT_EQ(f.Print("!"), -1);
  }
  EXPECT_EQ(kt::ReadFileText(path), longer + "|42!");
}

TEST_F(FileTest, OpeningFailsCleanlyAndUpdateModeWrites) {
  File f;
  EXPECT_EQ(f.Open("", "rb", false, 0), 0);
  EXPECT_EQ(f.Open(nullptr, "rb", false, 0), 0);
  EXPECT_EQ(f.Open(dir_.File("missing").c_str(), "rb", false, 0), 0);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.GetFileNo(), -1);
  std::string path = Write("update.bin", "abcdef");
  ASSERT_EQ(f.Open(path.c_str(), "rb+", true, 0), -1);
  EXPECT_TRUE(f.IsWriting());
  EXPECT_FALSE(f.IsCached());  // never a cache while writing
  EXPECT_GE(f.GetFileNo(), 0);
  f.SeekTo(2);
  f.WriteBytes("XY", 2);
  EXPECT_EQ(f.Close(), 1);
  EXPECT_EQ(kt::ReadFileText(path), "abXYef");
}

TEST_F(FileTest, AShallowCopyReadsThroughTheOriginalAndNeverClosesIt) {
  std::string path = Write("shared.txt", "one\ntwo\n");
  File original;
  ASSERT_EQ(original.Open(path.c_str(), "rb", false, 0), -1);
  {
    File copy;
    copy.CopyFrom(original);
    EXPECT_TRUE(copy.GetFlags() & File::kFlagShallow);
    char line[16];
    ASSERT_NE(copy.ReadLine(line, 16), nullptr);
    EXPECT_STREQ(line, "one\n");
    EXPECT_EQ(copy.Close(), 0);
    EXPECT_FALSE(copy.IsOpen());
  }
  char line[16];
  ASSERT_NE(original.ReadLine(line, 16), nullptr);
  EXPECT_STREQ(line, "two\n");
}

TEST(FileObject, IsRegisteredAsAFileHandleWhileAlive) {
  EngineHandle handle;
  {
    File f;
    EXPECT_EQ(f.typeMask, 0x100u);
    handle = f.GetHandle();
    EXPECT_EQ(HandleLookup(handle, File::kTypeMask), &f);
  }
  EXPECT_EQ(HandleLookup(handle, File::kTypeMask), nullptr);
}

// --- Sources

namespace {

// The lines, values, string and positions a reader sees, in one list; the last
// read goes past the end so that every source has set its end.
std::vector<std::string> ReadThrough(File& f) {
  std::vector<std::string> seen;
  char line[32];
  for (int i = 0; i < 2; ++i) seen.push_back(f.ReadLine(line, sizeof line) ? line : "<null>");
  seen.push_back(std::to_string(f.GetLineEnding()));
  seen.push_back(std::to_string(f.ReadShort()));
  seen.push_back(std::to_string(f.ReadInt()));
  QEN_String name;
  f.ReadString(name);
  seen.push_back(name.CStr());
  seen.push_back(std::to_string(f.Tell()));
  f.Seek(-4, 2);
  std::string tail(4, '\0');
  seen.push_back(std::to_string(f.ReadBytes(tail.data(), 4)) + ":" + tail);
  seen.push_back(std::to_string(f.ReadByte()));
  seen.push_back(f.IsEOF() ? "end" : "not at end");
  seen.push_back(std::to_string(f.GetSize()));
  return seen;
}

}  // namespace

TEST_F(FileTest, AMemoryFileReadsWhatADiskFileReads) {
  // CR line breaks make the line reader push back its lookahead.
  std::string plain = "one\rtwo\r" + RawBytes({0x34, 0x12, 0x78, 0x56, 0x34, 0x12}) + std::string("name\0tail", 9);
  for (uint8_t key : {uint8_t{0}, uint8_t{0x5A}}) {
    std::string stored = plain;
    for (char& c : stored) c = static_cast<char>(c ^ key);
    std::string path = Write("same.bin", stored);
    std::vector<std::vector<std::string>> views;
    for (bool cache : {false, true}) {
      File disk;
      disk.SetKey(key);
      ASSERT_EQ(disk.Open(path.c_str(), "rb", cache, 0), -1);
      views.push_back(ReadThrough(disk));
    }
    File memory;
    ASSERT_TRUE(memory.OpenMemory(stored.data(), static_cast<uint32_t>(stored.size()), 0, false));
    memory.SetKey(key);
    views.push_back(ReadThrough(memory));
    std::vector<std::string> expected = {"one\r", "two\r", "3", "4660", "305419896", "name", "19",
                                         "4:tail", "0", "end", "23"};
    for (const auto& view : views) EXPECT_EQ(view, expected) << "key " << int{key};
  }
}

namespace {

// A source over a text, so that File is seen to need nothing but the interface.
class TextSource : public FileSource {
 public:
  TextSource(std::string text, bool* ended) : text_(std::move(text)), ended_(ended) {}
  ~TextSource() override {
    if (!shallow_) *ended_ = true;
  }
  int GetMode() const override { return FILE_MODE_MEMORY; }
  FileSource* ShallowCopy() const override {
    auto* copy = new TextSource(text_, ended_);
    copy->at_ = at_;
    copy->shallow_ = true;
    return copy;
  }
  uint32_t Read(uint8_t* out, uint32_t n, uint8_t key) override {
    uint32_t got = static_cast<uint32_t>(std::min<size_t>(n, text_.size() - at_));
    std::memcpy(out, text_.data() + at_, got);
    at_ += got;
    FileRemoveKey(out, got, key);
    return got;
  }
  void PushBack(uint8_t, uint8_t) override {
    if (at_ > 0) --at_;
  }
  int64_t Tell() override { return static_cast<int64_t>(at_); }
  int SeekTo(int64_t offset) override {
    at_ = static_cast<size_t>(std::clamp<int64_t>(offset, 0, static_cast<int64_t>(text_.size())));
    return 0;
  }
  int Seek(int64_t offset, int origin) override {
    return SeekTo(offset + (origin == 1 ? Tell() : origin == 2 ? GetSize() : 0));
  }
  int64_t GetSize() override { return static_cast<int64_t>(text_.size()); }
  bool IsEOF() override { return at_ == text_.size(); }

 private:
  std::string text_;
  size_t at_ = 0;
  bool* ended_;
  bool shallow_ = false;
};

}  // namespace

TEST(FileSource, AFileReadsThroughTheSourceItIsGivenAndEndsItOnClose) {
  File f;
  EXPECT_FALSE(f.OpenSource(nullptr, 0));
  EXPECT_FALSE(f.IsOpen());
  bool ended = false;
  ASSERT_TRUE(f.OpenSource(std::make_unique<TextSource>("ab\rcd\r", &ended), 0));
  EXPECT_FALSE(f.IsWriting());
  EXPECT_EQ(f.WriteBytes("x", 1), 0u);  // a source without writing takes nothing
  char line[8];
  ASSERT_NE(f.ReadLine(line, sizeof line), nullptr);
  EXPECT_STREQ(line, "ab\r");
  {
    File copy;
    copy.CopyFrom(f);
    ASSERT_NE(copy.ReadLine(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "cd\r");
  }
  EXPECT_FALSE(ended);  // the shallow copy did not end it
  ASSERT_NE(f.ReadLine(line, sizeof line), nullptr);
  EXPECT_STREQ(line, "cd\r");
  EXPECT_EQ(f.Close(), 1);
  EXPECT_TRUE(ended);
}
