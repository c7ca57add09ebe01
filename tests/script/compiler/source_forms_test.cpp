#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "foundation/codecs/cbb.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script_object.h"
#include "tests/script/compiler/script_compiler_test_support.h"
#include "tests/support/test_support.h"

namespace {

class SourceFormsTest : public sc::CompilerTest {
 protected:
  void TearDown() override {
    compiler_.AttachTokenCache(nullptr);
    sc::CompilerTest::TearDown();
  }

  // Records the tokens of a text into a fresh token-cache list.
  std::vector<sc::Token> Record(const std::string& text) {
    compiler_.AttachTokenCache(new QEN_Array(0, 256));
    script_.SetTokenCacheWriter(true);
    std::vector<sc::Token> tokens = Tokenize(text);
    script_.SetTokenCacheWriter(false);
    return tokens;
  }

  // Loads a file's bytes through LoadSource with a fresh list attached.
  bool Load(const std::string& bytes, QEN_String& text) {
    data_ = bytes;
    File file;
    if (!data_.empty()) file.OpenMemory(data_.data(), static_cast<uint32_t>(data_.size()), 0, false);
    compiler_.AttachTokenCache(new QEN_Array(0, 256));
    return compiler_.LoadSource(&file, text);
  }

  std::vector<sc::Token> Replay() {
    compiler_.GetLexer().position = 0;
    std::vector<sc::Token> tokens;
    do {
      compiler_.NextToken();
      const ScriptToken& t = compiler_.GetLexer().token;
      tokens.push_back({t.kind, t.text.CStr(), t.int_value, t.real_value});
    } while (tokens.back().kind != TOKEN_END && tokens.size() < 1000);
    return tokens;
  }

  static std::string Packed(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out(payload.size() + 256);
    int n = CbbPackBuffer(payload.data(), static_cast<uint32_t>(payload.size()), out.data(),
                          static_cast<uint32_t>(out.size()));
    EXPECT_GT(n, 0);
    return std::string("\x00\xaa\x00\xaa", 4) + std::string(reinterpret_cast<char*>(out.data()), static_cast<size_t>(n));
  }

  std::string data_;
  kt::TempDir dir_;
};

void Put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

TEST_F(SourceFormsTest, TokenCacheReplaysTheSameTokenStream) {
  std::string text =
      "class Demo { function f(a) { x = 0x1FL + 7L + 1.5 + 2.5L + 'z' + \"\" + \"text\" + @@raw@@; } }\r\n"
      "// comment\r\n#define TEN 10\r\nint y = TEN <<= 3 ... ;";
  std::vector<sc::Token> recorded = Record(text);
  ASSERT_GT(recorded.size(), 30u);
  ASSERT_EQ(compiler_.GetLexer().token_cache->GetCount(), recorded.size());
  std::string path = dir_.path() + "/";
  ASSERT_TRUE(compiler_.WriteTokenCacheFile(QEN_String(path.c_str()), QEN_String("demo.pi")));
  std::string bytes = kt::ReadFileText(dir_.File("demo.pi.pic"));
  ASSERT_GE(bytes.size(), 12u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x00\xaa\x00\xaa\x00\xff\x00\xff", 8));

  QEN_String ignored("kept");
  ASSERT_TRUE(Load(bytes, ignored));
  EXPECT_EQ(compiler_.GetLexer().replay, 1);
  EXPECT_EQ(std::string(ignored.CStr()), "kept");
  std::vector<sc::Token> replayed = Replay();
  ASSERT_EQ(replayed.size(), recorded.size());
  for (size_t i = 0; i < recorded.size(); ++i) {
    EXPECT_EQ(replayed[i].kind, recorded[i].kind) << i;
    bool number = recorded[i].kind >= 3 && recorded[i].kind <= 12;
    if (!number) {
      EXPECT_EQ(replayed[i].text, recorded[i].text) << i;
    }
    if (recorded[i].kind >= 3 && recorded[i].kind <= 10) {
      EXPECT_EQ(replayed[i].int_value, recorded[i].int_value) << i;
      EXPECT_EQ(replayed[i].text, "");  // integer records carry no text
    }
    if (recorded[i].kind == 11 || recorded[i].kind == 12) {
      EXPECT_EQ(replayed[i].real_value, recorded[i].real_value);
    }
  }
  // Past the last record the replay gives the end of the text.
  compiler_.NextToken();
  EXPECT_EQ(compiler_.GetLexer().token.kind, TOKEN_END);
}

TEST_F(SourceFormsTest, EmptyStringRecordIsTheLengthAlone) {
  std::vector<uint8_t> payload;
  Put(payload, 2, 4);
  Put(payload, TOKEN_STRING, 2);
  Put(payload, 0, 4);
  Put(payload, TOKEN_END, 2);
  Put(payload, 0, 4);
  for (int i = 0; i < 40; ++i) payload.push_back(0);  // room for the packer to gain
  QEN_String text;
  ASSERT_TRUE(Load(Packed(payload), text));
  std::vector<sc::Token> tokens = Replay();
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].kind, TOKEN_STRING);
  EXPECT_EQ(tokens[0].text, "");
}

// One record of a hand-made payload: a kind with its value or its text.
struct CacheRecord {
  int32_t kind;
  std::string text;
  int64_t int_value;
  double real_value;
};

bool IsIntegerKind(int32_t kind) { return kind >= 3 && kind <= 10; }
bool IsRealKind(int32_t kind) { return kind == 11 || kind == 12; }

std::vector<uint8_t> PayloadOf(const std::vector<CacheRecord>& records) {
  std::vector<uint8_t> payload;
  Put(payload, records.size(), 4);
  for (const CacheRecord& record : records) {
    Put(payload, static_cast<uint32_t>(record.kind), 2);
    if (IsIntegerKind(record.kind)) {
      Put(payload, static_cast<uint64_t>(record.int_value), 8);
    } else if (IsRealKind(record.kind)) {
      uint64_t bits;
      std::memcpy(&bits, &record.real_value, sizeof(bits));
      Put(payload, bits, 8);
    } else {
      Put(payload, record.text.size(), 4);
      if (!record.text.empty()) {
        payload.insert(payload.end(), record.text.begin(), record.text.end());
        payload.push_back(0);
      }
    }
  }
  return payload;
}

// Texts around the lengths where a replayed text is copied differently, one
// with a 0 byte inside, a long one; numbers of every payload kind.
std::vector<CacheRecord> MixedRecords(size_t count) {
  const std::vector<CacheRecord> table = {
      {TOKEN_IDENTIFIER, "a", 0, 0.0},
      {TOKEN_STRING, "", 0, 0.0},
      {TOKEN_IDENTIFIER, "fourteen_chars", 0, 0.0},
      {TOKEN_STRING, "fifteen chars!!", 0, 0.0},
      {TOKEN_IDENTIFIER, "sixteen_chars_id", 0, 0.0},
      {TOKEN_STRING, "seventeen chars!!", 0, 0.0},
      {TOKEN_STRING, std::string("zero\0inside", 11), 0, 0.0},
      {TOKEN_STRING, std::string(300, 'x'), 0, 0.0},
      {TOKEN_INT, "", -7, 0.0},
      {3, "", INT64_MIN, 0.0},
      {TOKEN_LONG, "", INT64_MAX, 0.0},
      {TOKEN_FLOAT, "", 0, -1.5},
      {TOKEN_DOUBLE, "", 0, 6.02e23},
      {TOKEN_SEMICOLON, ";", 0, 0.0},
      {0xffff, "top kind", 0, 0.0},
  };
  std::vector<CacheRecord> records;
  for (size_t i = 0; i + 1 < count; ++i) {
    CacheRecord record = table[(i * 7) % table.size()];
    if (record.kind == TOKEN_IDENTIFIER) record.text += std::to_string(i % 13);
    records.push_back(record);
  }
  records.push_back({TOKEN_END, "", 0, 0.0});
  return records;
}

// A payload read the plain way, record after record as the format lays them
// out; nothing when a record runs past the end.
std::optional<std::vector<CacheRecord>> PlainReading(const std::vector<uint8_t>& payload) {
  size_t at = 0;
  auto take = [&](size_t bytes, uint64_t& value) {
    if (payload.size() - at < bytes) return false;
    value = 0;
    for (size_t i = 0; i < bytes; ++i) value |= uint64_t{payload[at + i]} << (8 * i);
    at += bytes;
    return true;
  };
  uint64_t count = 0;
  if (!take(4, count)) return std::nullopt;
  std::vector<CacheRecord> records;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t kind = 0, value = 0;
    if (!take(2, kind)) return std::nullopt;
    CacheRecord record{static_cast<int32_t>(kind), "", 0, 0.0};
    if (IsIntegerKind(record.kind) || IsRealKind(record.kind)) {
      if (!take(8, value)) return std::nullopt;
      if (IsIntegerKind(record.kind)) {
        record.int_value = static_cast<int64_t>(value);
      } else {
        std::memcpy(&record.real_value, &value, sizeof(value));
      }
    } else {
      if (!take(4, value)) return std::nullopt;
      if (value > 0) {
        if (payload.size() - at <= value) return std::nullopt;  // the text and its closing byte
        record.text.assign(payload.begin() + static_cast<std::ptrdiff_t>(at),
                           payload.begin() + static_cast<std::ptrdiff_t>(at + value));
        at += value + 1;
      }
    }
    records.push_back(record);
  }
  return records;
}

// Replays the attached list from its start and checks every token against
// the records (a real value by its bits, so that a NaN compares too).
void ExpectReplays(ScriptCompiler& compiler, const std::vector<CacheRecord>& records) {
  ScriptLexerState& lexer = compiler.GetLexer();
  ASSERT_EQ(lexer.token_cache->GetCount(), records.size());
  lexer.position = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    compiler.NextToken();
    const ScriptToken& token = lexer.token;
    const CacheRecord& record = records[i];
    bool integer = IsIntegerKind(record.kind);
    bool real = IsRealKind(record.kind);
    ASSERT_EQ(token.kind, record.kind) << i;
    EXPECT_FALSE(token.text.IsWide()) << i;
    ASSERT_EQ(std::string(token.text.CStr(), static_cast<size_t>(token.text.GetLength())),
              integer || real ? std::string() : record.text)
        << i;
    EXPECT_EQ(token.text.CStr()[token.text.GetLength()], 0) << i;
    EXPECT_EQ(token.int_value, integer ? record.int_value : 0) << i;
    uint64_t bits = 0, expected_bits = 0;
    double expected_real = real ? record.real_value : 0.0;
    std::memcpy(&bits, &token.real_value, sizeof(bits));
    std::memcpy(&expected_bits, &expected_real, sizeof(bits));
    EXPECT_EQ(bits, expected_bits) << i;
  }
}

// Every record replays as it was written, whatever text the current token
// had before it, and a cache written from the replayed list holds the same
// payload again.
TEST_F(SourceFormsTest, TokenCacheRecordsReplayAndWriteBackAsTheyWere) {
  const std::vector<std::pair<size_t, std::string>> cases = {
      {1, ""}, {2, "x"}, {40, "long before"}, {3000, "wide"}, {3000, std::string(100000, 'y')}};
  for (const auto& [count, before] : cases) {
    SCOPED_TRACE(count);
    std::vector<CacheRecord> records = MixedRecords(count);
    if (count == 2) records.insert(records.begin(), {TOKEN_STRING, std::string(70000, 'l'), 0, 0.0});
    std::vector<uint8_t> payload = PayloadOf(records);
    QEN_String text;
    ASSERT_TRUE(Load(Packed(payload), text));
    ScriptLexerState& lexer = compiler_.GetLexer();
    lexer.token.text = before == "wide" ? QEN_String(u"a wide text with room for many") : QEN_String(before.c_str());
    ExpectReplays(compiler_, records);
    std::string path = dir_.path() + "/";
    if (count == 1) continue;  // the end record alone does not pack smaller: nothing is written
    ASSERT_TRUE(compiler_.WriteTokenCacheFile(QEN_String(path.c_str()), QEN_String("back.pi")));
    std::string written = kt::ReadFileText(dir_.File("back.pi.pic"));
    ASSERT_GE(written.size(), 12u);
    std::vector<uint8_t> unpacked(payload.size());
    ASSERT_EQ(CbbDepack(unpacked.data(), static_cast<uint32_t>(unpacked.size()), written.data() + 4,
                        static_cast<uint32_t>(written.size() - 4), true),
              payload.size());
    EXPECT_TRUE(unpacked == payload);
  }
}

// Two lists loaded at once (a cache compiled while another replays): each
// replays its own texts, and a record given a text of its own after loading
// is freed with its list.
TEST_F(SourceFormsTest, TwoLoadedCachesReplayTheirOwnTexts) {
  std::vector<CacheRecord> outer = MixedRecords(60);
  std::vector<CacheRecord> inner = MixedRecords(45);
  for (CacheRecord& record : inner)
    if (!record.text.empty()) record.text = "inner " + record.text;
  std::string outer_bytes = Packed(PayloadOf(outer));
  std::string inner_bytes = Packed(PayloadOf(inner));
  ScriptLexerState& lexer = compiler_.GetLexer();
  compiler_.AttachTokenCache(nullptr);
  auto* outer_list = new QEN_Array(0, 256);
  auto* inner_list = new QEN_Array(0, 256);
  const std::pair<QEN_Array*, std::string*> loads[] = {{outer_list, &outer_bytes}, {inner_list, &inner_bytes}};
  for (const auto& [list, bytes] : loads) {
    File file;
    file.OpenMemory(bytes->data(), static_cast<uint32_t>(bytes->size()), 0, false);
    lexer.token_cache = list;
    QEN_String text;
    ASSERT_TRUE(compiler_.LoadSource(&file, text));
  }
  // Replay takes a loaded record's text from the file whatever the record holds.
  static_cast<ScriptToken*>(outer_list->Get(2))->text = "given after loading, longer than a word";
  const std::pair<QEN_Array*, const std::vector<CacheRecord>*> replays[] = {
      {outer_list, &outer}, {inner_list, &inner}, {outer_list, &outer}};
  for (const auto& [list, records] : replays) {
    lexer.token_cache = list;
    ExpectReplays(compiler_, *records);
  }
  lexer.token_cache = nullptr;
  compiler_.FreeTokenRecords(inner_list);
  compiler_.FreeTokenRecords(outer_list);
  EXPECT_EQ(outer_list->GetCount(), 0u);
  delete inner_list;
  delete outer_list;
}

// A payload cut anywhere inside its records, or a cache file cut anywhere,
// is refused as damaged and leaves the list empty.
TEST_F(SourceFormsTest, CutTokenCachesAreRefusedWherever) {
  std::vector<CacheRecord> records = {{TOKEN_INT, "", 5, 0.0},
                                      {TOKEN_IDENTIFIER, "name", 0, 0.0},
                                      {TOKEN_STRING, "", 0, 0.0},
                                      {TOKEN_DOUBLE, "", 0, 2.5},
                                      {TOKEN_STRING, "twenty characters!!!", 0, 0.0},
                                      {TOKEN_END, "", 0, 0.0},
                                      {TOKEN_STRING, "last", 0, 0.0}};
  std::vector<uint8_t> payload = PayloadOf(records);
  for (size_t cut = 1; cut < payload.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> part(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(cut));
    QEN_String text;
    kt::LogCapture log;
    EXPECT_FALSE(Load(Packed(part), text));
    EXPECT_TRUE(log.Contains("Token cache damaged: "));
    EXPECT_EQ(compiler_.GetLexer().token_cache->GetCount(), 0u);
  }
  std::string whole = Packed(PayloadOf(MixedRecords(200)));
  QEN_String text;
  ASSERT_TRUE(Load(whole, text));
  for (size_t cut : {size_t{5}, size_t{8}, size_t{12}, whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE(cut);
    kt::LogCapture log;
    EXPECT_FALSE(Load(whole.substr(0, cut), text));
    EXPECT_TRUE(log.Contains("Token cache damaged: "));
    EXPECT_EQ(compiler_.GetLexer().token_cache->GetCount(), 0u);
  }
}

// Payloads damaged at random (bytes changed, most often to small values that
// make other lengths, kinds and counts; cut short): each is refused as damaged,
// with an empty list, exactly when a plain reading of it runs past its end,
// and otherwise replays what that reading finds.
TEST_F(SourceFormsTest, DamagedPayloadsLoadExactlyWhenAPlainReadingFitsThem) {
  const std::vector<uint8_t> whole = PayloadOf(MixedRecords(24));
  std::mt19937 generator(32);
  int accepted = 0, refused = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    std::vector<uint8_t> payload = whole;
    for (uint32_t changes = 1 + generator() % 3; changes > 0; --changes) {
      size_t at = generator() % payload.size();
      payload[at] = static_cast<uint8_t>(generator() % 2 ? generator() % 24 : generator());
    }
    if (generator() % 4 == 0) payload.resize(1 + generator() % payload.size());
    std::optional<std::vector<CacheRecord>> plain = PlainReading(payload);
    QEN_String text;
    kt::LogCapture log;
    bool loaded = Load(Packed(payload), text);
    ASSERT_EQ(loaded, plain.has_value());
    EXPECT_EQ(log.Contains("Token cache damaged: "), !loaded);
    if (!loaded) {
      ++refused;
      EXPECT_EQ(compiler_.GetLexer().token_cache->GetCount(), 0u);
      continue;
    }
    ++accepted;
    ExpectReplays(compiler_, *plain);
  }
  // Both outcomes came up often enough for the comparison to mean something.
  EXPECT_GT(accepted, 40);
  EXPECT_GT(refused, 40);
}

// Zero-length and tiny things, each loaded onto a list that held a cache
// already: too short for the count or a record is damaged; a count of 0, with
// or without bytes after it, is an empty list that replays as the end of the
// text.
TEST_F(SourceFormsTest, EmptyAndTinyPayloads) {
  const std::string magic("\x00\xaa\x00\xaa", 4);
  const std::string header("\x00\xff\x00\xff", 4);
  struct Case {
    std::string file;
    bool loads;
  };
  auto packed = [&](std::vector<uint8_t> payload) { return Packed(payload); };
  std::vector<Case> cases = {
      {magic + header + std::string(4, '\0'), false},  // an unpacked length of 0
      {packed({0}), false},
      {packed({0, 0, 0}), false},
      {packed({0, 0, 0, 0}), true},
      {packed({0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), true},
      {packed({1, 0, 0, 0, TOKEN_END, 0, 0, 0, 0}), false},
      {packed({1, 0, 0, 0, TOKEN_END, 0, 0, 0, 0, 0}), true},
      {packed({1, 0, 0, 0, TOKEN_STRING, 0, 1, 0, 0, 0, 'a'}), false},  // no closing byte
      {packed({1, 0, 0, 0, TOKEN_STRING, 0, 1, 0, 0, 0, 'a', 0}), true},
      {packed({1, 0, 0, 0, TOKEN_STRING, 0, 1, 0, 0, 0, 'a', 'b'}), true},  // the closing byte is not read
      {packed({1, 0, 0, 0, TOKEN_INT, 0, 1, 2, 3, 4, 5, 6, 7}), false},
      {packed({2, 0, 0, 0, TOKEN_END, 0, 0, 0, 0, 0}), false},
  };
  const std::string before = Packed(PayloadOf(MixedRecords(30)));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    QEN_String text;
    ASSERT_TRUE(Load(before, text));
    File file;
    file.OpenMemory(cases[i].file.data(), static_cast<uint32_t>(cases[i].file.size()), 0, false);
    kt::LogCapture log;
    EXPECT_EQ(compiler_.LoadSource(&file, text), cases[i].loads);
    EXPECT_EQ(log.Contains("Token cache damaged: "), !cases[i].loads);
    if (!cases[i].loads) {
      EXPECT_EQ(compiler_.GetLexer().token_cache->GetCount(), 0u);
      continue;
    }
    std::vector<uint8_t> payload(cases[i].file.size());
    uint32_t size = CbbDepack(payload.data(), static_cast<uint32_t>(payload.size()), cases[i].file.data() + 4,
                              static_cast<uint32_t>(cases[i].file.size() - 4), true);
    payload.resize(size);
    std::optional<std::vector<CacheRecord>> plain = PlainReading(payload);
    ASSERT_TRUE(plain.has_value());
    ExpectReplays(compiler_, *plain);
    // Past the records the replay gives the end of the text.
    compiler_.NextToken();
    EXPECT_EQ(compiler_.GetLexer().token.kind, TOKEN_END);
    EXPECT_EQ(compiler_.GetLexer().token.text.GetLength(), 0);
  }
}

// Three lists loaded at once and freed in every order: after each free, the
// lists still loaded replay their own texts, and a list loaded again in a
// freed one's place replays its new texts.
TEST_F(SourceFormsTest, LoadedListsFreedInAnyOrderKeepReplayingTheirOwnTexts) {
  std::vector<std::vector<CacheRecord>> records;
  std::vector<std::string> files;
  for (int n = 0; n < 4; ++n) {
    records.push_back(MixedRecords(20 + 7 * static_cast<size_t>(n)));
    for (CacheRecord& record : records.back())
      if (!record.text.empty())
        record.text.insert(0, std::string(static_cast<size_t>(n) + 1, static_cast<char>('A' + n)));
    files.push_back(Packed(PayloadOf(records.back())));
  }
  ScriptLexerState& lexer = compiler_.GetLexer();
  compiler_.AttachTokenCache(nullptr);
  auto load = [&](QEN_Array* list, std::string file_bytes) {
    File file;
    file.OpenMemory(file_bytes.data(), static_cast<uint32_t>(file_bytes.size()), 0, false);
    lexer.token_cache = list;
    QEN_String text;
    return compiler_.LoadSource(&file, text);
  };
  std::vector<int> order = {0, 1, 2};
  do {
    SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
    QEN_Array lists[3] = {QEN_Array(0, 256), QEN_Array(0, 256), QEN_Array(0, 256)};
    bool loaded[3] = {true, true, true};
    for (int n = 0; n < 3; ++n) ASSERT_TRUE(load(&lists[n], files[static_cast<size_t>(n)]));
    for (int freed : order) {
      lexer.token_cache = nullptr;
      compiler_.FreeTokenRecords(&lists[freed]);
      loaded[freed] = false;
      for (int n = 0; n < 3; ++n) {
        if (!loaded[n]) continue;
        lexer.token_cache = &lists[n];
        ExpectReplays(compiler_, records[static_cast<size_t>(n)]);
      }
    }
    // The first list freed takes the fourth cache; the last one freed is
    // loaded again too, after it.
    ASSERT_TRUE(load(&lists[order[0]], files[3]));
    ASSERT_TRUE(load(&lists[order[2]], files[static_cast<size_t>(order[2])]));
    lexer.token_cache = &lists[order[0]];
    ExpectReplays(compiler_, records[3]);
    lexer.token_cache = &lists[order[2]];
    ExpectReplays(compiler_, records[static_cast<size_t>(order[2])]);
    lexer.token_cache = nullptr;
    for (QEN_Array& list : lists) compiler_.FreeTokenRecords(&list);
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(SourceFormsTest, DamagedTokenCachesAreRefused) {
  std::vector<std::vector<uint8_t>> payloads;
  std::vector<uint8_t> count_too_large;
  Put(count_too_large, 0x40000000, 4);
  Put(count_too_large, TOKEN_END, 2);
  Put(count_too_large, 0, 4);
  payloads.push_back(count_too_large);
  std::vector<uint8_t> text_past_end;
  Put(text_past_end, 1, 4);
  Put(text_past_end, TOKEN_IDENTIFIER, 2);
  Put(text_past_end, 0x7fffffff, 4);
  Put(text_past_end, 'a', 1);
  payloads.push_back(text_past_end);
  std::vector<uint8_t> value_cut;
  Put(value_cut, 1, 4);
  Put(value_cut, TOKEN_INT, 2);
  Put(value_cut, 5, 3);
  payloads.push_back(value_cut);
  for (auto& payload : payloads) {
    for (int i = 0; i < 8; ++i) payload.push_back(0);  // padding after the records is allowed...
    QEN_String text;
    kt::LogCapture log;
    bool loaded = Load(Packed(payload), text);
    if (&payload == &payloads[2]) {
      // ...so a cut value reads the padding: still inside the payload, accepted.
      EXPECT_TRUE(loaded);
      continue;
    }
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(log.Contains("Token cache damaged: "));
    EXPECT_EQ(compiler_.GetLexer().token_cache->GetCount(), 0u);
  }
  // A cache whose packed block lies about its length, and a cut block.
  std::string good = Packed(std::vector<uint8_t>(64, 0));
  std::string lying = good;
  lying[8] = '\x7f';
  lying[11] = '\x7f';
  QEN_String text;
  EXPECT_FALSE(Load(lying, text));
  EXPECT_FALSE(Load(good.substr(0, 9), text));
  EXPECT_FALSE(Load(std::string("\x00\xaa\x00\xaa", 4), text));
  // Without an attached list a token cache is not loaded.
  compiler_.AttachTokenCache(nullptr);
  File file;
  data_ = good;
  file.OpenMemory(data_.data(), static_cast<uint32_t>(data_.size()), 0, false);
  EXPECT_FALSE(compiler_.LoadSource(&file, text));
}

TEST_F(SourceFormsTest, FormsAreToldApartByTheirFirstWord) {
  QEN_String text;
  ASSERT_TRUE(Load("class A {}", text));
  EXPECT_EQ(std::string(text.CStr()), "class A {}");
  EXPECT_EQ(compiler_.GetLexer().replay, 0);
  EXPECT_EQ(compiler_.GetLexer().packed, 0);

  std::string plain = "class Packed { } class Packed { } class Packed { }";
  std::vector<uint8_t> block(plain.size() + 64);
  int n = CbbPackBuffer(plain.data(), static_cast<uint32_t>(plain.size()), block.data(),
                        static_cast<uint32_t>(block.size()));
  ASSERT_GT(n, 0);
  ASSERT_TRUE(Load(std::string(reinterpret_cast<char*>(block.data()), static_cast<size_t>(n)), text));
  EXPECT_EQ(std::string(text.CStr()), plain);
  EXPECT_EQ(compiler_.GetLexer().packed, 1);

  // A packed block that claims more than it holds is refused.
  std::string damaged(reinterpret_cast<char*>(block.data()), static_cast<size_t>(n));
  damaged[7] = '\x7f';
  EXPECT_FALSE(Load(damaged, text));

  // A damaged compiled class fails and leaves no class behind.
  QEN_String before("unchanged");
  EXPECT_FALSE(Load(std::string("\x00\xbb\x00\xbb\x01", 5), before));
  EXPECT_EQ(compiler_.GetLexer().current_class, nullptr);
  EXPECT_EQ(std::string(before.CStr()), "unchanged");

  // An empty file is no source; the text stays as it was.
  EXPECT_FALSE(Load("", before));
  EXPECT_EQ(std::string(before.CStr()), "unchanged");
}

TEST_F(SourceFormsTest, CompileFileReplaysACacheAndForgetsItAfterwards) {
  Record("class Cached { state \"Idle\" { } state \"Idle2\" { } state \"Idle3\" { } state \"Idle4\" { } }");
  std::string path = dir_.path() + "/";
  ASSERT_TRUE(compiler_.WriteTokenCacheFile(QEN_String(path.c_str()), QEN_String("c.pi")));
  compiler_.AttachTokenCache(nullptr);
  script_.sources["s/c.pi.pic"] = kt::ReadFileText(dir_.File("c.pi.pic"));
  QEN_ScriptObject* cached = compiler_.CompileFile(QEN_String("s/"), QEN_String("c.pi.pic"));
  EXPECT_FALSE(script_.HasCompileError()) << script_.GetErrorText().CStr();
  // The unit read its tokens from the cache.
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->GetStateCount(), 4u);
  EXPECT_EQ(compiler_.GetLexer().token.kind, TOKEN_END);
  QEN_ScriptObject::ReleaseResource(cached);
  EXPECT_EQ(compiler_.GetLexer().token_cache, nullptr);
  EXPECT_EQ(compiler_.GetLexer().replay, 0);
  // A later text compile scans its text again.
  compiler_.CompileString(QEN_String("state"), QEN_String("t.pi"));
  EXPECT_EQ(compiler_.GetLexer().token.kind, KEYWORD_STATE);
}

TEST_F(SourceFormsTest, CacheThatDoesNotPackSmallerLeavesNoFile) {
  Record("x");
  std::string path = dir_.path() + "/";
  EXPECT_FALSE(compiler_.WriteTokenCacheFile(QEN_String(path.c_str()), QEN_String("tiny.pi")));
  EXPECT_FALSE(FileSystemExists(path.c_str(), "tiny.pi.pic"));
}

}  // namespace
