// A compiler object that serves sources from memory, with the game's tables
// installed, and a helper that tokenizes a text.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/script_host.h"

namespace sc {

class MemoryScript : public QEN_Script {
 public:
  std::map<std::string, std::string> sources;  // "folder" + "name" -> text
  std::vector<std::string> opened;
  std::function<void()> on_open;

  File* OpenFile(const QEN_String& folder, const QEN_String& name) override {
    std::string key = std::string(folder.CStr()) + name.CStr();
    opened.push_back(key);
    if (on_open) on_open();
    auto found = sources.find(key);
    if (found == sources.end()) return nullptr;
    auto* file = new File();
    file->OpenMemory(found->second.data(), static_cast<uint32_t>(found->second.size()), 0, false);
    return file;
  }
  void CloseFile(File* stream) override { delete stream; }
};

struct Token {
  int32_t kind;
  std::string text;
  int64_t int_value;
  double real_value;
};

class CompilerTest : public testing::Test {
 protected:
  void SetUp() override {
    SetScriptHostTables(&tables_);
    script_.Init();
  }
  void TearDown() override {
    script_.Release();
    SetScriptHostTables(nullptr);
  }

  // Every token up to and including the end of the text.
  std::vector<Token> Tokenize(const std::string& text) {
    source_ = text.c_str();
    compiler_.BeginSource(source_);
    std::vector<Token> tokens;
    do {
      compiler_.NextToken();
      const ScriptToken& t = compiler_.GetLexer().token;
      tokens.push_back({t.kind, t.text.CStr(), t.int_value, t.real_value});
    } while (tokens.back().kind != TOKEN_END && tokens.size() < 1000);
    return tokens;
  }

  ScriptHostTables tables_;
  MemoryScript script_;
  // The tests' compiles run here, so what a compile leaves can be read after it.
  ScriptCompiler compiler_{script_};
  QEN_String source_;
};

}  // namespace sc
