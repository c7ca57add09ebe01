#include <cstring>
#include <string>
#include <vector>

#include "foundation/codecs/cbb.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "script/runtime/qen_script_object.h"
#include "tests/script/compiler/script_compiler_test_support.h"
#include "tests/support/test_support.h"

namespace {

class SourceFormsTest : public sc::CompilerTest {
 protected:
  void TearDown() override {
    script_.AttachTokenCache(nullptr);
    sc::CompilerTest::TearDown();
  }

  // Records the tokens of a text into a fresh token-cache list.
  std::vector<sc::Token> Record(const std::string& text) {
    script_.AttachTokenCache(new QEN_Array(0, 256));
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
    script_.AttachTokenCache(new QEN_Array(0, 256));
    return script_.LoadSource(&file, text);
  }

  std::vector<sc::Token> Replay() {
    script_.GetLexer().position = 0;
    std::vector<sc::Token> tokens;
    do {
      script_.NextToken();
      const ScriptToken& t = script_.GetLexer().token;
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
  ASSERT_EQ(script_.GetLexer().token_cache->GetCount(), recorded.size());
  std::string path = dir_.path() + "/";
  ASSERT_TRUE(script_.WriteTokenCacheFile(QEN_String(path.c_str()), QEN_String("demo.pi")));
  std::string bytes = kt::ReadFileText(dir_.File("demo.pi.pic"));
  ASSERT_GE(bytes.size(), 12u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x00\xaa\x00\xaa\x00\xff\x00\xff", 8));

  QEN_String ignored("kept");
  ASSERT_TRUE(Load(bytes, ignored));
  EXPECT_EQ(script_.GetLexer().replay, 1);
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
  script_.NextToken();
  EXPECT_EQ(script_.GetLexer().token.kind, TOKEN_END);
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
    EXPECT_EQ(script_.GetLexer().token_cache->GetCount(), 0u);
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
  script_.AttachTokenCache(nullptr);
  File file;
  data_ = good;
  file.OpenMemory(data_.data(), static_cast<uint32_t>(data_.size()), 0, false);
  EXPECT_FALSE(script_.LoadSource(&file, text));
}

TEST_F(SourceFormsTest, FormsAreToldApartByTheirFirstWord) {
  QEN_String text;
  ASSERT_TRUE(Load("class A {}", text));
  EXPECT_EQ(std::string(text.CStr()), "class A {}");
  EXPECT_EQ(script_.GetLexer().replay, 0);
  EXPECT_EQ(script_.GetLexer().packed, 0);

  std::string plain = "class Packed { } class Packed { } class Packed { }";
  std::vector<uint8_t> block(plain.size() + 64);
  int n = CbbPackBuffer(plain.data(), static_cast<uint32_t>(plain.size()), block.data(),
                        static_cast<uint32_t>(block.size()));
  ASSERT_GT(n, 0);
  ASSERT_TRUE(Load(std::string(reinterpret_cast<char*>(block.data()), static_cast<size_t>(n)), text));
  EXPECT_EQ(std::string(text.CStr()), plain);
  EXPECT_EQ(script_.GetLexer().packed, 1);

  // A packed block that claims more than it holds is refused.
  std::string damaged(reinterpret_cast<char*>(block.data()), static_cast<size_t>(n));
  damaged[7] = '\x7f';
  EXPECT_FALSE(Load(damaged, text));

  // A damaged compiled class fails and leaves no class behind.
  QEN_String before("unchanged");
  EXPECT_FALSE(Load(std::string("\x00\xbb\x00\xbb\x01", 5), before));
  EXPECT_EQ(script_.GetLexer().current_class, nullptr);
  EXPECT_EQ(std::string(before.CStr()), "unchanged");

  // An empty file is no source; the text stays as it was.
  EXPECT_FALSE(Load("", before));
  EXPECT_EQ(std::string(before.CStr()), "unchanged");
}

TEST_F(SourceFormsTest, CompileFileReplaysACacheAndForgetsItAfterwards) {
  Record("class Cached { state \"Idle\" { } state \"Idle2\" { } state \"Idle3\" { } state \"Idle4\" { } }");
  std::string path = dir_.path() + "/";
  ASSERT_TRUE(script_.WriteTokenCacheFile(QEN_String(path.c_str()), QEN_String("c.pi")));
  script_.AttachTokenCache(nullptr);
  script_.sources["s/c.pi.pic"] = kt::ReadFileText(dir_.File("c.pi.pic"));
  QEN_ScriptObject* cached = script_.CompileFile(QEN_String("s/"), QEN_String("c.pi.pic"));
  EXPECT_FALSE(script_.HasCompileError()) << script_.GetErrorText().CStr();
  // The unit read its tokens from the cache.
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->GetStateCount(), 4u);
  EXPECT_EQ(script_.GetLexer().token.kind, TOKEN_END);
  QEN_ScriptObject::ReleaseResource(cached);
  EXPECT_EQ(script_.GetLexer().token_cache, nullptr);
  EXPECT_EQ(script_.GetLexer().replay, 0);
  // A later text compile scans its text again.
  script_.CompileString(QEN_String("state"), QEN_String("t.pi"));
  EXPECT_EQ(script_.GetLexer().token.kind, KEYWORD_STATE);
}

TEST_F(SourceFormsTest, CacheThatDoesNotPackSmallerLeavesNoFile) {
  Record("x");
  std::string path = dir_.path() + "/";
  EXPECT_FALSE(script_.WriteTokenCacheFile(QEN_String(path.c_str()), QEN_String("tiny.pi")));
  EXPECT_FALSE(FileSystemExists(path.c_str(), "tiny.pi.pic"));
}

}  // namespace
