#include <string>
#include <vector>

#include "foundation/codecs/cbb.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_object_property.h"
#include "tests/script/compiler/script_compiler_test_support.h"

namespace {

class PreprocessorTest : public sc::CompilerTest {
 protected:
  NativeLibrary* Builtin() { return script_.GetLibrary(0); }

  // The texts of every token before the end.
  std::vector<std::string> Texts(const std::string& text) {
    std::vector<std::string> out;
    for (const sc::Token& t : Tokenize(text))
      if (t.kind != TOKEN_END) out.push_back(t.text);
    return out;
  }

  // Tokenizes with a line map for "src/main.pi", as a compile entry sets it up.
  std::vector<sc::Token> TokenizeMapped(const std::string& text) {
    source_ = text.c_str();
    compiler_.GetLexer().file_name = "main.pi";
    compiler_.GetLexer().folder = "src/";
    compiler_.BeginSource(source_);
    compiler_.GetLexer().line_map = new QEN_Array(0, 64);
    compiler_.CompileState().AddLineMapLines(1, compiler_.GetLexer().line_count, QEN_String("src/main.pi"));
    std::vector<sc::Token> tokens;
    do {
      compiler_.NextToken();
      const ScriptToken& t = compiler_.GetLexer().token;
      tokens.push_back({t.kind, t.text.CStr(), t.int_value, t.real_value});
    } while (tokens.back().kind != TOKEN_END && tokens.size() < 1000);
    return tokens;
  }

  // Reads tokens up to the one with this text; false when the text ends first.
  bool SeekToken(const char* text) {
    for (int i = 0; i < 1000; ++i) {
      compiler_.NextToken();
      const ScriptToken& t = compiler_.GetLexer().token;
      if (t.kind == TOKEN_END) return false;
      if (std::string(t.text.CStr()) == text) return true;
    }
    return false;
  }

  void TearDown() override {
    compiler_.CompileState().FreeLineMap();
    sc::CompilerTest::TearDown();
  }
};

using Words = std::vector<std::string>;

TEST_F(PreprocessorTest, ConditionalsSelectTheirBranch) {
  Builtin()->RegisterIntConstant(QEN_String("VERSION"), 5);
  Builtin()->RegisterIntConstant(QEN_String("A"), 1);
  Builtin()->RegisterIntConstant(QEN_String("ONE"), 1);
  Builtin()->RegisterStringConstant(QEN_String("NAME"), QEN_String("demo"));
  const struct {
    const char* source;
    Words expected;
  } cases[] = {
      {"#if VERSION >= 3\na\n#else\nb\n#endif\nc", {"a", "c"}},
      {"#if VERSION < 3\na\n#else\nb\n#endif\nc", {"b", "c"}},
      {"#if MISSING >= 3\na\n#else\nb\n#endif", {"b"}},
      {"#if MISSING <= 0\na\n#endif", {"a"}},
      {"#if !FLAG\na\n#endif", {"a"}},
      {"#if A && !B\nx\n#endif", {"x"}},
      {"#if A && B\nx\n#endif\ny", {"y"}},
      {"#if B || A\nx\n#endif", {"x"}},
      {"#if NAME == DEMO\nx\n#endif", {"x"}},  // engine strings ignore case
      {"#if NAME != demo\nx\n#else\ny\n#endif", {"y"}},
      {"#if 1\na\n#elif 1\nb\n#else\nc\n#endif\nd", {"a", "d"}},
      {"#if 0\na\n#elif 1\nb\n#else\nc\n#endif\nd", {"b", "d"}},
      {"#if 0\na\n#elif 0\nb\n#else\nc\n#endif\nd", {"c", "d"}},
      {"#if 1\n#if 0\nx\n#endif\na\n#else\nb\n#endif\nc", {"a", "c"}},
      {"#if 0\n#if 1\nx\n#else\ny\n#endif\nz\n#endif\nw", {"w"}},
      // The condition never reaches into the next line.
      {"#if 0\nONE\nx\n#endif\ny", {"y"}},
      {"#IfDebug\na\n#endif\nb", {"b"}},
      {"#IFNDEBUG\na\n#ENDIF\nb", {"a", "b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Texts(c.source), c.expected) << c.source;
    EXPECT_FALSE(script_.HasCompileError()) << c.source;
    EXPECT_EQ(compiler_.GetConditionalDepth(), 0) << c.source;
  }
  Builtin()->RegisterIntConstant(QEN_String("__DEBUG__"), 0);  // any value counts
  EXPECT_EQ(Texts("#ifdebug\na\n#endif\nb"), (Words{"a", "b"}));
  EXPECT_EQ(Texts("#ifndebug\na\n#else\nc\n#endif\nb"), (Words{"c", "b"}));
}

TEST_F(PreprocessorTest, StrayDirectivesReportAtTheirOwnLineAndColumn) {
  const struct {
    const char* source;
    int32_t code;
    const char* text;
    int32_t line;
    int32_t column;
  } cases[] = {
      {"a\n  #endif\nb", 70, "#endif without #if", 2, 3},
      {"a\n#elif 1\nb", 68, "#elif without #if", 2, 1},
      {"#else\nb", 69, "#else without #if", 1, 1},
      {"x\n#bogus thing\ny", 70, "#endif without #if", 2, 1},
  };
  for (const auto& c : cases) {
    compiler_.ClearError();
    std::vector<sc::Token> tokens = TokenizeMapped(c.source);
    compiler_.CompileState().FreeLineMap();
    EXPECT_TRUE(script_.HasCompileError()) << c.source;
    EXPECT_EQ(script_.GetErrorCode(), c.code) << c.source;
    EXPECT_EQ(std::string(script_.GetErrorText().CStr()), c.text);
    EXPECT_EQ(script_.GetErrorRecord().line, c.line) << c.source;
    EXPECT_EQ(script_.GetErrorRecord().column, c.column) << c.source;
    EXPECT_EQ(std::string(script_.GetErrorRecord().file.CStr()), "main.pi");
    EXPECT_EQ(compiler_.GetConditionalDepth(), 0);
  }
  // The token after a failed directive is the scan's result.
  compiler_.ClearError();
  std::vector<sc::Token> tokens = Tokenize("#endif\nnext");
  EXPECT_EQ(tokens[0].text, "next");
}

TEST_F(PreprocessorTest, ChainLeavesNoConditionalOpen) {
  Texts("#if 1\na\n#elif 1\nb\n#else\nc\n#endif\n#endif");
  EXPECT_EQ(script_.GetErrorCode(), 70);
  // A conditional left open stays open into the next unit, until Init.
  compiler_.ClearError();
  Texts("#if 1\na");
  EXPECT_EQ(compiler_.GetConditionalDepth(), 1);
  EXPECT_EQ(Texts("b\n#endif\nc"), (Words{"b", "c"}));
  EXPECT_FALSE(script_.HasCompileError());
}

TEST_F(PreprocessorTest, DefinesRegisterTypedConstantsAndSubstitute) {
  static std::vector<std::string> warnings;
  warnings.clear();
  script_.SetCompileWarningHook([](QEN_Script*, const char* text) { warnings.push_back(text); });
  std::vector<sc::Token> tokens = Tokenize(
      "#define GREETING hello world\n#define FLAG\n#define NEG -1\n#define COUNT 12\n"
      "GREETING FLAG FLAGS NEG COUNT \"FLAG\"");
  QEN_String text;
  ASSERT_NE(Builtin()->FindConstant(QEN_String("GREETING")), nullptr);
  EXPECT_EQ(std::string(Builtin()->FindConstant(QEN_String("GREETING"))->GetString(text).CStr()), "helloworld");
  EXPECT_EQ(Builtin()->FindConstant(QEN_String("FLAG"))->GetType(), TYPE_INT);
  EXPECT_EQ(Builtin()->FindConstant(QEN_String("FLAG"))->GetInt(), 1);
  EXPECT_EQ(Builtin()->FindConstant(QEN_String("NEG"))->GetType(), TYPE_STRING);
  EXPECT_EQ(Builtin()->FindConstant(QEN_String("COUNT"))->GetInt(), 12);
  ASSERT_EQ(tokens.size(), 8u);  // and the end of the text
  EXPECT_EQ(tokens[0].text, "helloworld");
  EXPECT_EQ(tokens[1].kind, TOKEN_INT);
  EXPECT_EQ(tokens[1].int_value, 1);
  EXPECT_EQ(tokens[2].text, "FLAGS");  // whole words only
  EXPECT_EQ(tokens[3].kind, TOKEN_SUB);
  EXPECT_EQ(tokens[5].int_value, 12);
  EXPECT_EQ(tokens[6].text, "1");  // strings are text too
  EXPECT_TRUE(warnings.empty());

  Tokenize("x\n#define FLAG 2");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Define overwritten <FLAG>");
  EXPECT_EQ(script_.GetErrorRecord().line, 2);
  Tokenize("#undef FLAG\nFLAG");
  EXPECT_EQ(Builtin()->FindConstant(QEN_String("FLAG")), nullptr);
  EXPECT_EQ(Texts("#undef FLAG ignored words\nFLAG"), (Words{"FLAG"}));
  script_.SetCompileWarningHook(nullptr);
}

TEST_F(PreprocessorTest, PragmasSetSwitchesByTheirExactTexts) {
  ScriptCompileSwitches& s = script_.GetSwitches();
  const struct {
    const char* source;
    uint8_t ScriptCompileSwitches::*flag;
    uint8_t expected;
  } cases[] = {
      {"#pragma typejuggling=off\n", &ScriptCompileSwitches::type_juggling, 0},
      {"#pragma TypeJuggling=ON  \n", &ScriptCompileSwitches::type_juggling, 1},
      {"#pragma strcasecmp=on\n", &ScriptCompileSwitches::string_case_compare, 1},
      {"#pragma errorifnoreturn=off\n", &ScriptCompileSwitches::error_if_no_return, 0},
      {"#pragma errorifnoreturntype=off\n", &ScriptCompileSwitches::error_if_no_return_type, 0},
      {"#pragma overridefunctions=off\n", &ScriptCompileSwitches::override_functions, 0},
      {"#pragma constantspreserve=on\n", &ScriptCompileSwitches::constants_preserve, 1},
  };
  for (const auto& c : cases) {
    Tokenize(c.source);
    EXPECT_EQ(s.*c.flag, c.expected) << c.source;
  }
  Tokenize("#pragma typejuggling = off\n");  // no switch has this text
  EXPECT_EQ(s.type_juggling, 1);
  Tokenize("#pragma typejuggling=off");
  EXPECT_EQ(s.type_juggling, 0);
  script_.Release();
  script_.Init();
  EXPECT_EQ(script_.GetSwitches().type_juggling, 1);
}

TEST_F(PreprocessorTest, RegionsAndMetadataReadOnlyTheirOwnLine) {
  EXPECT_EQ(Texts("#region Setup code\na\n#endregion\nb"), (Words{"a", "b"}));
  Tokenize("#metadata  Editor: hidden \nx");
  EXPECT_EQ(std::string(compiler_.GetLexer().metadata.CStr()), "Editor: hidden");
  EXPECT_EQ(Texts("#metadata\nx"), (Words{"x"}));
  EXPECT_TRUE(compiler_.GetLexer().metadata.IsEmpty());
  EXPECT_EQ(Texts("#metadata (y)"), (Words{"(", "y", ")"}));
  EXPECT_TRUE(compiler_.GetLexer().metadata.IsEmpty());
}

TEST_F(PreprocessorTest, MacrosExpandWithArguments) {
  const struct {
    const char* source;
    Words expected;
  } cases[] = {
      {"#macro MAX(a,b) ((a)>(b)?(a):(b)) #endmacro\nMAX(x+1, y);",
       {"(", "(", "x", "+", "1", ")", ">", "(", "y", ")", "?", "(", "x", "+", "1", ")", ":", "(", "y", ")", ")", ";"}},
      {"#macro S(a) #a #endmacro\nS(x+1)", {"x+1"}},
      {"#macro S(a) #a #endmacro\nS(say(\"hi\"))", {"say(\\\"hi\\\")"}},
      {"#macro CAT(a,b) a##b #endmacro\nCAT(foo,bar)", {"foobar"}},
      {"#macro TWICE(a) a a #endmacro\nTWICE(f(1,2))", {"f", "(", "1", ",", "2", ")", "f", "(", "1", ",", "2", ")"}},
      {"#MACRO HELLO hi #ENDMACRO\nHELLO HELLO HELLOS", {"hi", "hi", "HELLOS"}},
      {"#macro MAX(a, b) a #endmacro\nMAX(1)", {"MAX", "(", "1", ")"}},  // wrong count: left as it is
      {"#macro F(a) a #endmacro\nfunction F(x) F(y)", {"function", "F", "(", "x", ")", "y"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Texts(c.source), c.expected) << c.source;
    EXPECT_FALSE(script_.HasCompileError()) << c.source;
  }
  std::vector<sc::Token> raw = Tokenize("#macro S(a) #a #endmacro\nS(x+1)");
  EXPECT_EQ(raw[0].kind, TOKEN_STRING);
}

TEST_F(PreprocessorTest, MacroWithoutEndIsError91AndExpansionsKeepTheLineMap) {
  Tokenize("#macro M body never closed");
  EXPECT_EQ(script_.GetErrorCode(), 91);
  EXPECT_EQ(std::string(script_.GetErrorText().CStr()), "#endmacro not found");

  compiler_.ClearError();
  // Lines 1-4 define a three-line body; line 5 calls it, line 6 follows.
  std::string text = "#macro M\r\n first\r\n second\r\n#endmacro\r\nM\r\nzz";
  source_ = text.c_str();
  compiler_.GetLexer().file_name = "main.pi";
  compiler_.GetLexer().folder = "src/";
  compiler_.BeginSource(source_);
  compiler_.GetLexer().line_map = new QEN_Array(0, 64);
  compiler_.CompileState().AddLineMapLines(1, compiler_.GetLexer().line_count, QEN_String("src/main.pi"));
  ASSERT_TRUE(SeekToken("second"));
  EXPECT_EQ(compiler_.GetLine(), 5);  // expanded lines name the call's line
  ASSERT_TRUE(SeekToken("zz"));
  EXPECT_EQ(compiler_.GetLine(), 6);
  compiler_.ReportCompileError(9);
  EXPECT_EQ(script_.GetErrorRecord().line, 6);
}

TEST_F(PreprocessorTest, IncludeSplicesTheFileAndMapsItsLines) {
  script_.SetDefaultScriptFolder(QEN_String("inc/"));
  script_.sources["inc/part.pi"] = "x1 x2\r\ny1\r\n";
  script_.sources["inc/bad.pi"] = "ok\r\n#endif\r\n";
  script_.sources["inc/bytes.bin"] = std::string("\x01\x02\xff", 3);
  script_.sources["inc/noext.pi"] = "n";
  ASSERT_TRUE(TokenizeMapped("a\n#include \"part.pi\"\nafter").size() > 0);
  compiler_.CompileState().FreeLineMap();
  EXPECT_EQ(Texts("a\n#include \"part.pi\"\nafter"), (Words{"a", "x1", "x2", "y1", "after"}));

  // Messages about included text name the file and the directive's line;
  // the lines after the include keep their own numbers.
  compiler_.ClearError();
  std::string text = "a\r\nb\r\n#include part.pi\r\nafter\r\nlast";
  source_ = text.c_str();
  compiler_.GetLexer().file_name = "main.pi";
  compiler_.GetLexer().folder = "src/";
  compiler_.BeginSource(source_);
  compiler_.GetLexer().line_map = new QEN_Array(0, 64);
  compiler_.CompileState().AddLineMapLines(1, compiler_.GetLexer().line_count, QEN_String("src/main.pi"));
  ASSERT_TRUE(SeekToken("y1"));
  QEN_String path;
  EXPECT_EQ(compiler_.GetLine(), 3);
  compiler_.CompileState().MapLine(compiler_.GetLexer().line, path);
  EXPECT_EQ(std::string(path.CStr()), "inc/part.pi");
  ASSERT_TRUE(SeekToken("after"));
  EXPECT_EQ(compiler_.GetLine(), 4);
  ASSERT_TRUE(SeekToken("last"));
  EXPECT_EQ(compiler_.GetLine(), 5);
  compiler_.CompileState().FreeLineMap();

  compiler_.ClearError();
  TokenizeMapped("a\nb\nc\n#include \"bad.pi\"\nd");
  EXPECT_EQ(script_.GetErrorCode(), 70);
  EXPECT_EQ(std::string(script_.GetErrorRecord().file.CStr()), "bad.pi");
  EXPECT_EQ(std::string(script_.GetErrorRecord().folder.CStr()), "inc/");
  EXPECT_EQ(script_.GetErrorRecord().line, 4);
  compiler_.CompileState().FreeLineMap();

  compiler_.ClearError();
  EXPECT_EQ(Texts("#filetolist bytes.bin\n"), (Words{"[", "1", ",", "2", ",", "255", "]", ";"}));
  EXPECT_EQ(Texts("#include noext\n"), (Words{"n"}));
}

TEST_F(PreprocessorTest, IncludeRefusesMissingFilesAndNonTextForms) {
  script_.SetDefaultScriptFolder(QEN_String("inc/"));
  script_.sources["inc/cache.pi"] = std::string("\x00\xaa\x00\xaa rest", 9);
  script_.sources["inc/class.obj"] = std::string("\x00\xbb\x00\xbb rest", 9);
  const char* texts[] = {"x\n  #include \"nofile.pi\"\ny", "x\n  #include cache.pi\ny",
                         "x\n  #include class.obj\ny", "x\n  #include\ny"};
  const char* names[] = {"nofile.pi", "cache.pi", "class.obj", ""};
  for (int i = 0; i < 4; ++i) {
    compiler_.ClearError();
    Texts(texts[i]);
    EXPECT_EQ(script_.GetErrorCode(), 90) << texts[i];
    EXPECT_EQ(std::string(script_.GetErrorText().CStr()),
              std::string("#include <") + names[i] + "> file can not be opened");
    EXPECT_EQ(script_.GetErrorRecord().line, 2);
    EXPECT_EQ(script_.GetErrorRecord().column, 3);
  }
}

TEST_F(PreprocessorTest, IncludeReadsPackedSources) {
  std::string plain = "p1 p2 p3 p1 p2 p3 p1 p2 p3 p1 p2 p3";
  std::vector<uint8_t> packed(plain.size() + 64);
  int n = CbbPackBuffer(plain.data(), static_cast<uint32_t>(plain.size()), packed.data(),
                        static_cast<uint32_t>(packed.size()));
  ASSERT_GT(n, 0);
  script_.SetDefaultScriptFolder(QEN_String("inc/"));
  script_.sources["inc/packed.pi"] = std::string(reinterpret_cast<char*>(packed.data()), static_cast<size_t>(n));
  Words words = Texts("#include packed.pi\nend");
  ASSERT_EQ(words.size(), 13u);
  EXPECT_EQ(words[0], "p1");
  EXPECT_EQ(words[12], "end");
}

TEST_F(PreprocessorTest, RunTimeCompilesTakeOnlyRelativeNamesInside) {
  script_.SetDefaultScriptFolder(QEN_String("inc/"));
  script_.sources["inc/ok.pi"] = "1";
  const char* refused[] = {"#include \"../secret.pi\"", "#include \"/etc/passwd.pi\"",
                           "#include \"C:\\\\boot.pi\"", "#filetolist \"a/../../b.bin\"",
                           "#include \"\\\\share\\\\x.pi\""};
  for (const char* text : refused) {
    script_.opened.clear();
    delete compiler_.CompileExpression(QEN_String(text), nullptr);
    EXPECT_EQ(script_.GetErrorCode(), 90) << text;
    EXPECT_TRUE(script_.opened.empty()) << text;
  }
  script_.opened.clear();
  delete compiler_.CompileExpression(QEN_String("#include \"ok.pi\""), nullptr);
  EXPECT_FALSE(script_.HasCompileError());
  ASSERT_EQ(script_.opened.size(), 1u);
  EXPECT_EQ(script_.opened[0], "inc/ok.pi");
  EXPECT_FALSE(compiler_.IsRuntimeCompile());
  // Compiles of the game's own sources may name any file.
  script_.opened.clear();
  Texts("#include \"../up.pi\"");
  ASSERT_EQ(script_.opened.size(), 1u);
  EXPECT_EQ(script_.opened[0], "inc/../up.pi");
}

TEST_F(PreprocessorTest, TypeNamesAndDirectiveNames) {
  const struct {
    const char* name;
    int32_t code;
  } cases[] = {{"void", 30}, {"BOOL", 1}, {"ubyte", 2}, {"Int", 7}, {"ulong", 8}, {"double", 11},
               {"string", 13}, {"buffer", 15}, {"list", 16}, {"", -1}, {"Sprite", -1}};
  for (const auto& c : cases) EXPECT_EQ(ScriptCompiler::TypeCodeOfName(QEN_String(c.name)), c.code) << c.name;
  compiler_.GetLexer().token.text = "#FileToList";
  EXPECT_TRUE(compiler_.IsDirectiveName());
  compiler_.GetLexer().token.text = "#import";
  EXPECT_FALSE(compiler_.IsDirectiveName());
}

TEST_F(PreprocessorTest, RestoringALexerStateRestoresItsColumn) {
  std::string text = "alpha beta\ngamma delta";
  source_ = text.c_str();
  compiler_.BeginSource(source_);
  compiler_.NextToken();
  ScriptLexerState snapshot;
  compiler_.SaveLexerState(snapshot);
  int32_t column = compiler_.GetColumn();
  ASSERT_GT(column, 1);
  compiler_.NextToken();
  compiler_.NextToken();
  compiler_.NextToken();
  compiler_.RestoreLexerState(snapshot);
  EXPECT_EQ(compiler_.GetColumn(), column);
  EXPECT_EQ(compiler_.GetLexer().line, 1);
  compiler_.NextToken();
  EXPECT_EQ(std::string(compiler_.GetLexer().token.text.CStr()), "beta");
}

TEST_F(PreprocessorTest, SkipMemberPassesOverAnExcludedMember) {
  std::string text = "function f() { if (a) { b; } } state S { } properties int x; globals";
  source_ = text.c_str();
  compiler_.BeginSource(source_);
  compiler_.NextToken();
  EXPECT_FALSE(compiler_.SkipMember(32));  // mask -1 after Init: every member is read
  EXPECT_EQ(compiler_.GetLexer().token.kind, KEYWORD_FUNCTION);
}

}  // namespace
