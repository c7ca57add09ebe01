#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script_object_property.h"
#include "tests/script/compiler/script_compiler_test_support.h"

namespace {

using sc::CompilerTest;

struct SingleToken {
  const char* source;
  int32_t kind;
  const char* text;  // null: not checked
  int64_t int_value;
  double real_value;
};

TEST_F(CompilerTest, ScansEachLiteralForm) {
  const SingleToken cases[] = {
      {"1e-5", TOKEN_FLOAT, "1e-5", 0, 0.00001},
      {"1.5", TOKEN_FLOAT, "1.5", 0, 1.5},
      {"1.5L", TOKEN_DOUBLE, "1.5", 0, 1.5},
      {"2.5f", TOKEN_FLOAT, "2.5", 0, 2.5},
      {"7L", TOKEN_LONG, "7", 7, 0},
      {"42", TOKEN_INT, "42", 42, 0},
      {"4294967295", TOKEN_INT, nullptr, -1, 0},
      {"0x1FL", TOKEN_LONG, nullptr, 31, 0},
      {"0xff", TOKEN_INT, nullptr, 255, 0},
      {"0o17", TOKEN_INT, nullptr, 15, 0},
      {"'ab'", TOKEN_STRING, "ab", 98, 98},
      {"'a'", TOKEN_INT, "a", 97, 97},
      {"''", TOKEN_INT, "", 0, 0},
      {"'\\n'", TOKEN_INT, "\\", 10, 10},
      {"'abc", TOKEN_STRING, "abc", 99, 99},
      {"@@a@b@@", TOKEN_STRING, "a@b", 0, 0},
      {"@@open to the end", TOKEN_STRING, "open to the end", 0, 0},
      {"@", TOKEN_AT, "@", 0, 0},
      {"\"tab\\there\"", TOKEN_STRING, "tab\there", 0, 0},
      {"\"q\\\"x\"", TOKEN_STRING, "q\"x", 0, 0},
      {"\"\\u0041\\0B\"", TOKEN_STRING, "AB", 0, 0},
      {"\"unterminated", TOKEN_END, "unterminated", 0, 0},
      {"CLASS", KEYWORD_CLASS, "CLASS", 0, 0},
      {"NULL", KEYWORD_NULL, nullptr, 0, 0},
      {"True", KEYWORD_TRUE, nullptr, 0, 0},
      {"Int", TOKEN_IDENTIFIER, "Int", 0, 0},
      {"a$b_1", TOKEN_IDENTIFIER, "a$b_1", 0, 0},
  };
  for (const SingleToken& c : cases) {
    auto tokens = Tokenize(c.source);
    ASSERT_FALSE(tokens.empty());
    const sc::Token& t = tokens[0];
    EXPECT_EQ(t.kind, c.kind) << c.source;
    if (c.text) {
      EXPECT_EQ(t.text, c.text) << c.source;
    }
    EXPECT_EQ(t.int_value, c.int_value) << c.source;
    EXPECT_DOUBLE_EQ(t.real_value, c.real_value) << c.source;
  }
}

TEST_F(CompilerTest, SplitsWhereTheLanguageSays) {
  struct Case {
    const char* source;
    std::vector<int32_t> kinds;
  } cases[] = {
      {"0b102", {TOKEN_INT, TOKEN_INT, TOKEN_END}},
      {"x.5", {TOKEN_IDENTIFIER, TOKEN_FLOAT, TOKEN_END}},
      {"-5", {TOKEN_SUB, TOKEN_INT, TOKEN_END}},
      {"a<<=b", {TOKEN_IDENTIFIER, TOKEN_SHL_ASSIGN, TOKEN_IDENTIFIER, TOKEN_END}},
      {"a<>b", {TOKEN_IDENTIFIER, TOKEN_NOT_EQUAL, TOKEN_IDENTIFIER, TOKEN_END}},
      {"=== ... :: ? **= &&= ||= >>", {TOKEN_IDENTICAL, TOKEN_ELLIPSIS, TOKEN_SCOPE, TOKEN_QUESTION,
                                       TOKEN_POW_ASSIGN, TOKEN_AND_ASSIGN, TOKEN_OR_ASSIGN, TOKEN_SHR, TOKEN_END}},
      {"a..b", {TOKEN_IDENTIFIER, TOKEN_DOT_DOT, TOKEN_IDENTIFIER, TOKEN_END}},
      {"a /* c */ / b // d", {TOKEN_IDENTIFIER, TOKEN_DIV, TOKEN_IDENTIFIER, TOKEN_END}},
      {"a \x01\x80 b", {TOKEN_IDENTIFIER, TOKEN_IDENTIFIER, TOKEN_END}},
  };
  for (const Case& c : cases) {
    auto tokens = Tokenize(c.source);
    std::vector<int32_t> kinds;
    for (const auto& t : tokens) kinds.push_back(t.kind);
    EXPECT_EQ(kinds, c.kinds) << c.source;
  }
  auto tokens = Tokenize("0b102");
  EXPECT_EQ(tokens[0].int_value, 2);
  EXPECT_EQ(tokens[1].int_value, 2);
  EXPECT_EQ(Tokenize("x.5")[1].real_value, 0.5);
  EXPECT_EQ(Tokenize("(")[0].text, "(");
}

// Each operator alone, then glued to a name and to a line break: the longest
// form wins and whatever it did not take is read again.
TEST_F(CompilerTest, EveryOperatorScansToItsKind) {
  const struct {
    const char* text;
    int32_t kind;
  } operators[] = {
      {"...", TOKEN_ELLIPSIS},
      {"<<=", TOKEN_SHL_ASSIGN},
      {">>=", TOKEN_SHR_ASSIGN},
      {"===", TOKEN_IDENTICAL},
      {"&&=", TOKEN_AND_ASSIGN},
      {"||=", TOKEN_OR_ASSIGN},
      {"**=", TOKEN_POW_ASSIGN},
      {"++", TOKEN_INC},
      {"--", TOKEN_DEC},
      {"==", TOKEN_EQUAL},
      {"+=", TOKEN_ADD_ASSIGN},
      {"-=", TOKEN_SUB_ASSIGN},
      {"*=", TOKEN_MUL_ASSIGN},
      {"/=", TOKEN_DIV_ASSIGN},
      {">=", TOKEN_GREATER_EQUAL},
      {"<=", TOKEN_LESS_EQUAL},
      {"%=", TOKEN_MOD_ASSIGN},
      {"!=", TOKEN_NOT_EQUAL},
      {"<>", TOKEN_NOT_EQUAL},
      {"&&", TOKEN_AND},
      {"||", TOKEN_OR},
      {"&=", TOKEN_BIT_AND_ASSIGN},
      {"|=", TOKEN_BIT_OR_ASSIGN},
      {"^=", TOKEN_XOR_ASSIGN},
      {"<<", TOKEN_SHL},
      {">>", TOKEN_SHR},
      {"**", TOKEN_POW},
      {"..", TOKEN_DOT_DOT},
      {"::", TOKEN_SCOPE},
      {";", TOKEN_SEMICOLON},
      {"{", TOKEN_LBRACE},
      {"}", TOKEN_RBRACE},
      {"(", TOKEN_LPAREN},
      {")", TOKEN_RPAREN},
      {"[", TOKEN_LBRACKET},
      {"]", TOKEN_RBRACKET},
      {"=", TOKEN_ASSIGN},
      {":", TOKEN_COLON},
      {"!", TOKEN_NOT},
      {",", TOKEN_COMMA},
      {"*", TOKEN_MUL},
      {"/", TOKEN_DIV},
      {"%", TOKEN_MOD},
      {"+", TOKEN_ADD},
      {"-", TOKEN_SUB},
      {">", TOKEN_GREATER},
      {"<", TOKEN_LESS},
      {"~", TOKEN_BIT_NOT},
      {"&", TOKEN_BIT_AND},
      {"|", TOKEN_BIT_OR},
      {"^", TOKEN_XOR},
      {".", TOKEN_DOT},
      {"?", TOKEN_QUESTION},
  };
  for (const auto& op : operators) {
    for (const char* after : {"", "z", "\n\nz"}) {
      std::string source = std::string(op.text) + after;
      auto tokens = Tokenize(source);
      ASSERT_GE(tokens.size(), 2u) << source;
      EXPECT_EQ(tokens[0].kind, op.kind) << source;
      EXPECT_EQ(tokens[0].text, op.text) << source;
      EXPECT_EQ(tokens[1].kind, *after ? TOKEN_IDENTIFIER : TOKEN_END) << source;
      if (*after) {
        EXPECT_EQ(tokens[1].text, "z") << source;
        EXPECT_EQ(compiler_.GetLexer().line, after[0] == '\n' ? 3 : 1) << source;
      }
    }
  }
}

TEST_F(CompilerTest, LineAndFileNamesBecomeLiterals) {
  auto tokens = Tokenize("a\n\n__line__");
  EXPECT_EQ(tokens[1].kind, TOKEN_INT);
  EXPECT_EQ(tokens[1].int_value, 3);
  EXPECT_EQ(tokens[1].text, "__line__");
  script_.GetFileValue()->SetString(QEN_String("main.pi"));
  tokens = Tokenize("__FILE__");
  EXPECT_EQ(tokens[0].kind, TOKEN_STRING);
  EXPECT_EQ(tokens[0].text, "main.pi");
}

TEST_F(CompilerTest, RawIdentifiersSkipTheKeywordTable) {
  script_.GetSwitches().reserved_are_identifiers = 1;
  QEN_String text("class");
  compiler_.GetLexer().raw_identifiers = 1;
  compiler_.BeginSource(text);
  compiler_.NextToken();
  EXPECT_EQ(compiler_.GetLexer().token.kind, TOKEN_IDENTIFIER);
}

TEST_F(CompilerTest, NormalisingKeepsLinesAndBlanksComments) {
  source_ = "a\r\nb";
  ASSERT_TRUE(compiler_.BeginSource(source_));
  EXPECT_STREQ(source_.CStr(), "a \rb");
  EXPECT_EQ(compiler_.GetLexer().line_count, 2);

  source_ = "x /* one\ntwo */ y // tail\nz";
  compiler_.BeginSource(source_);
  EXPECT_STREQ(source_.CStr(), "x       \r       y        \rz");
  EXPECT_EQ(compiler_.GetLexer().line_count, 3);

  source_ = "\"a//b\" '\"' c // gone";
  compiler_.BeginSource(source_);
  EXPECT_STREQ(source_.CStr(), "\"a//b\" '\"' c        ");

  // An escaped quote keeps the text open: what looks like a comment in it stays.
  source_ = "\"a\\\"//b\" // gone";
  compiler_.BeginSource(source_);
  EXPECT_STREQ(source_.CStr(), "\"a\\\"//b\"        ");

  source_ = "a /* never closed\n b";
  compiler_.BeginSource(source_);
  EXPECT_STREQ(source_.CStr(), "a                \r  ");
}

// Line ends of every form, at the start, the end and in runs, and bytes of
// every value in between: only line ends change, and the line count follows
// them. A zero byte ends the source for both.
TEST_F(CompilerTest, NormalisingTurnsEveryLineEndFormIntoOneCarriageReturn) {
  std::string every_plain_byte;
  for (int c = 1; c < 256; ++c)
    if (!std::strchr("\r\n\"'/\\", c)) every_plain_byte += static_cast<char>(c);
  struct Case {
    std::string source;
    std::string normalised;
    int32_t lines;
  };
  const Case cases[] = {
      {"a\rb\nc\r\nd", "a\rb\rc \rd", 4},
      {"\n\n", "\r\r", 3},
      {"\r\n\r\n", " \r \r", 3},
      {"\n\r\r\n", "\r\r \r", 4},
      {"x\r", "x\r", 2},
      {"x\r\n", "x \r", 2},
      {every_plain_byte + "\n" + every_plain_byte, every_plain_byte + "\r" + every_plain_byte, 2},
      {std::string("ab\0\ncd\n", 7), std::string("ab\0\ncd\n", 7), 1},
      {std::string("a\nb\0\n", 5), std::string("a\rb\0\n", 5), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.source));
    char* text = source_.Allocate(static_cast<int>(c.source.size()) + 1);
    ASSERT_NE(text, nullptr);
    std::memcpy(text, c.source.data(), c.source.size());
    text[c.source.size()] = 0;
    source_.SetLength(static_cast<int>(c.source.size()));
    ASSERT_TRUE(compiler_.BeginSource(source_));
    EXPECT_EQ(std::string(source_.CStr(), static_cast<size_t>(source_.GetLength())), c.normalised);
    EXPECT_EQ(compiler_.GetLexer().line_count, c.lines);
  }
}

TEST_F(CompilerTest, StringAcrossALineEndKeepsTheBreak) {
  auto tokens = Tokenize("\"a\r\nb\"");
  EXPECT_EQ(tokens[0].kind, TOKEN_STRING);
  EXPECT_EQ(tokens[0].text, "a \r\nb");
}

TEST_F(CompilerTest, ReadAndUnreadCountLinesAndColumns) {
  source_ = "ab\ncd";
  compiler_.BeginSource(source_);
  ScriptLexerState& lexer = compiler_.GetLexer();
  compiler_.ReadChar();
  compiler_.ReadChar();
  EXPECT_EQ(lexer.column, 3);
  compiler_.ReadChar();  // the line end
  EXPECT_EQ(lexer.line, 2);
  EXPECT_EQ(lexer.column, 1);
  EXPECT_EQ(script_.GetLineValue()->GetInt(), 2);
  compiler_.UnreadChar();
  EXPECT_EQ(lexer.line, 1);
  EXPECT_EQ(lexer.column, 3);
  EXPECT_EQ(lexer.current_char, '\r');
  compiler_.UnreadChar();
  EXPECT_EQ(lexer.column, 2);
  EXPECT_EQ(lexer.current_char, 'b');
  lexer.position = 100;
  EXPECT_EQ(compiler_.ReadChar(), 0);
}

// Where each token leaves the lexer: the position, line and column after it,
// and the character last read or put back. Error messages take their column
// from here, so names, operators and blanks read at once must leave exactly
// what reading them one character at a time leaves.
TEST_F(CompilerTest, TokensLeaveTheLexerAfterTheirLastCharacter) {
  struct Step {
    int32_t kind;
    int32_t position, line, column;
    uint8_t current_char;
    int32_t previous_column;  // -1: not checked
  };
  const struct {
    const char* source;
    std::vector<Step> steps;
  } cases[] = {
      {"ab$c+=x",
       {{TOKEN_IDENTIFIER, 4, 1, 5, '+', -1},
        {TOKEN_ADD_ASSIGN, 6, 1, 7, 'x', -1},
        {TOKEN_IDENTIFIER, 7, 1, 8, 0, -1},
        {TOKEN_END, 8, 1, 9, 0, -1}}},
      {"a<<=b<c",
       {{TOKEN_IDENTIFIER, 1, 1, 2, '<', -1},
        {TOKEN_SHL_ASSIGN, 4, 1, 5, '=', -1},
        {TOKEN_IDENTIFIER, 5, 1, 6, '<', -1},
        {TOKEN_LESS, 6, 1, 7, 'c', -1},
        {TOKEN_IDENTIFIER, 7, 1, 8, 0, -1},
        {TOKEN_END, 8, 1, 9, 0, -1}}},
      {"a$==b",
       {{TOKEN_IDENTIFIER, 2, 1, 3, '=', -1}, {TOKEN_EQUAL, 4, 1, 5, 'b', -1}, {TOKEN_IDENTIFIER, 5, 1, 6, 0, -1}}},
      {"ab\ncd", {{TOKEN_IDENTIFIER, 2, 1, 3, '\r', 3}, {TOKEN_IDENTIFIER, 5, 2, 3, 0, 3}}},
      // A name ending at a line end looks past it: the column it ended on is kept.
      {"x\nabc\nd",
       {{TOKEN_IDENTIFIER, 1, 1, 2, '\r', 2}, {TOKEN_IDENTIFIER, 5, 2, 4, '\r', 4}, {TOKEN_IDENTIFIER, 7, 3, 2, 0, 4}}},
      {"ab\x01"
       "c",
       {{TOKEN_IDENTIFIER, 2, 1, 3, 1, -1}, {TOKEN_IDENTIFIER, 4, 1, 5, 0, -1}}},
      {"x+\n", {{TOKEN_IDENTIFIER, 1, 1, 2, '+', -1}, {TOKEN_ADD, 2, 1, 3, '\r', 3}, {TOKEN_END, 4, 2, 2, 0, 3}}},
      {" \t a  ;",
       {{TOKEN_IDENTIFIER, 4, 1, 5, ' ', -1}, {TOKEN_SEMICOLON, 7, 1, 8, 0, -1}, {TOKEN_END, 8, 1, 9, 0, -1}}},
  };
  for (const auto& c : cases) {
    source_ = c.source;
    compiler_.BeginSource(source_);
    const ScriptLexerState& lexer = compiler_.GetLexer();
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      compiler_.NextToken();
      EXPECT_EQ(lexer.token.kind, step.kind) << c.source << " token " << i;
      EXPECT_EQ(lexer.position, step.position) << c.source << " token " << i;
      EXPECT_EQ(lexer.line, step.line) << c.source << " token " << i;
      EXPECT_EQ(lexer.column, step.column) << c.source << " token " << i;
      EXPECT_EQ(lexer.current_char, step.current_char) << c.source << " token " << i;
      if (step.previous_column >= 0) {
        EXPECT_EQ(lexer.previous_column, step.previous_column) << c.source << " token " << i;
      }
    }
  }
}

TEST_F(CompilerTest, SnapshotsReturnToTheSavedToken) {
  source_ = "one two\nthree";
  compiler_.BeginSource(source_);
  compiler_.NextToken();
  ScriptLexerState snapshot;
  compiler_.SaveLexerState(snapshot);
  compiler_.NextToken();
  compiler_.NextToken();
  EXPECT_EQ(std::string(compiler_.GetLexer().token.text.CStr()), "three");
  EXPECT_EQ(compiler_.GetLexer().line, 2);
  compiler_.RestoreLexerState(snapshot);
  EXPECT_EQ(std::string(compiler_.GetLexer().token.text.CStr()), "one");
  EXPECT_EQ(script_.GetLineValue()->GetInt(), 1);
  compiler_.NextToken();
  EXPECT_EQ(std::string(compiler_.GetLexer().token.text.CStr()), "two");
}

TEST_F(CompilerTest, RecordsAndReplaysTheTokenCache) {
  script_.SetTokenCacheWriter(true);
  auto* cache = new QEN_Array();
  compiler_.GetLexer().token_cache = cache;
  Tokenize("a = 1.5;");
  ASSERT_EQ(cache->GetCount(), 5u);
  EXPECT_EQ(static_cast<ScriptToken*>(cache->Get(2))->real_value, 1.5);
  compiler_.GetLexer().replay = 1;
  compiler_.GetLexer().position = 0;
  std::vector<int32_t> kinds;
  for (int i = 0; i < 7; ++i) {
    compiler_.NextToken();
    kinds.push_back(compiler_.GetLexer().token.kind);
  }
  EXPECT_EQ(kinds, (std::vector<int32_t>{TOKEN_IDENTIFIER, TOKEN_ASSIGN, TOKEN_FLOAT, TOKEN_SEMICOLON,
                                         TOKEN_END, TOKEN_END, TOKEN_END}));
  compiler_.FreeTokenCache();
}

// A replayed token carries exactly its own text, whatever longer or shorter
// text the token before it had.
TEST_F(CompilerTest, ReplayedTokensKeepTheirOwnTexts) {
  script_.SetTokenCacheWriter(true);
  auto* cache = new QEN_Array();
  compiler_.GetLexer().token_cache = cache;
  const std::vector<std::string> texts = {"averyveryverylongname", "b", "\"quoted text\"", "+=", "", "cc", "1.5L"};
  Tokenize("averyveryverylongname b \"quoted text\" += \"\" cc 1.5L");
  script_.SetTokenCacheWriter(false);
  ASSERT_EQ(cache->GetCount(), texts.size() + 1);
  compiler_.GetLexer().replay = 1;
  compiler_.GetLexer().position = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    compiler_.NextToken();
    const ScriptToken& token = compiler_.GetLexer().token;
    std::string expected = texts[i];
    if (expected.size() > 1 && expected[0] == '"') expected = expected.substr(1, expected.size() - 2);
    if (expected == "1.5L") expected = "1.5";
    EXPECT_EQ(std::string(token.text.CStr()), expected) << i;
    EXPECT_EQ(token.text.GetLength(), static_cast<int>(expected.size())) << i;
  }
  compiler_.NextToken();
  EXPECT_EQ(compiler_.GetLexer().token.kind, TOKEN_END);
  compiler_.FreeTokenCache();
}

TEST_F(CompilerTest, LineMapFollowsInsertedText) {
  source_ = "1\n2\n3\n4";
  compiler_.BeginSource(source_);
  ScriptLexerState& lexer = compiler_.GetLexer();
  lexer.line_map = new QEN_Array();
  compiler_.CompileState().AddLineMapLines(1, 4, QEN_String("main.pi"));
  // Two included lines take the place of line 3.
  compiler_.CompileState().InsertLineMapLines(3, 2, QEN_String("inc.pi"));
  QEN_String path;
  const int32_t* line = compiler_.CompileState().MapLine(3, path);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(*line, 2);
  EXPECT_STREQ(path.CStr(), "inc.pi");
  EXPECT_EQ(compiler_.CompileState().FindLineMapEntry(4, QEN_String("main.pi")), 1);
  compiler_.CompileState().RemoveLineMapLines(3, 2);
  compiler_.CompileState().FinishLineMap();
  line = compiler_.CompileState().MapLine(4, path);  // the last line maps too
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(*line, 4);
  EXPECT_STREQ(path.CStr(), "main.pi");
  EXPECT_EQ(compiler_.CompileState().MapLine(5, path), nullptr);
  EXPECT_TRUE(path.IsEmpty());
  lexer.line = 2;
  EXPECT_EQ(compiler_.GetLine(), 2);
  compiler_.CompileState().FreeLineMap();
}

TEST_F(CompilerTest, KeywordTableHoldsThe39Keywords) {
  EXPECT_EQ(script_.GetKeywordTable().GetCount(), 39u);
  struct { const char* text; int32_t id; } cases[] = {
      {"namespace", 111}, {"INLINE", 110}, {"in", 74}, {"nop", 27}, {"protected", 101}, {"Int", 0}};
  for (const auto& c : cases) EXPECT_EQ(script_.FindKeyword(QEN_String(c.text)), c.id) << c.text;
  EXPECT_TRUE(IsClassSectionToken(110));
  EXPECT_TRUE(IsClassSectionToken(85));
  EXPECT_FALSE(IsClassSectionToken(TOKEN_SEMICOLON));
  EXPECT_FALSE(IsClassSectionToken(KEYWORD_BREAK));
}

// The lookup passes most names over by their first letter and length before
// the table: every keyword must still be found in any letter case, and a name
// that only shares a keyword's first letter and length must not be.
TEST_F(CompilerTest, EveryKeywordIsFoundInAnyCase) {
  const QEN_HashTable& table = script_.GetKeywordTable();
  ASSERT_GT(table.GetCount(), 0u);
  for (uint32_t n = 0; n < table.GetCount(); ++n) {
    const QEN_HashEntry* entry = table.GetEntryAt(n);
    ASSERT_NE(entry, nullptr);
    const auto id = static_cast<int32_t>(reinterpret_cast<intptr_t>(entry->value));
    std::string word = entry->key.CStr();
    std::string upper = word, mixed = word, other = word, longer = word + "s";
    for (size_t i = 0; i < word.size(); ++i) {
      upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[i])));
      if (i % 2 == 0) mixed[i] = upper[i];
    }
    other.back() = other.back() == 'q' ? 'z' : 'q';  // no keyword ends with either
    for (const std::string& text : {word, upper, mixed})
      EXPECT_EQ(script_.FindKeyword(QEN_String(text.c_str())), id) << text;
    // The same first letter and length, or one letter more: plain names.
    EXPECT_EQ(script_.FindKeyword(QEN_String(other.c_str())), 0) << other;
    if (table.Find(longer.c_str()) == nullptr) {
      EXPECT_EQ(script_.FindKeyword(QEN_String(longer.c_str())), 0) << longer;
    }
  }
}

}  // namespace
