// One small program of several classes, one of them from an imported package,
// compiled from its source text, replayed from the token cache the compiler
// wrote, and loaded from compiled class files: every form must run the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/files/file.h"
#include "foundation/files/pack_mount.h"
#include "foundation/containers/resource_system.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "tests/script/compiler/script_tree_printer.h"
#include "tests/support/test_support.h"

namespace {

// Classes named by other classes are compiled from disk on demand.
class DiskScript : public QEN_Script {
 public:
  QEN_ScriptObject* UserCompile(const QEN_String& name, int32_t) override {
    std::string path = name.CStr();
    if (path.rfind("./", 0) == 0) path = path.substr(2);
    return CompileFile(QEN_String(), QEN_String(path.c_str()));
  }
};

std::vector<std::string> g_calls;

// Records each call with its arguments as text.
QEN_ScriptValue* Record(QEN_Array* arguments, QEN_ScriptContext*) {
  std::string line;
  for (uint32_t i = 0; i < arguments->GetCount(); ++i) {
    QEN_String text;
    static_cast<QEN_ScriptValue*>(arguments->Get(static_cast<int32_t>(i)))->GetString(text);
    line += (i ? "," : "") + std::string(text.CStr());
  }
  g_calls.push_back(line);
  return nullptr;
}

const char* kGame = R"(import package "%s";
class Game implements Scaler implements Counter {
  properties:
    n : int = 0;
    total : int = 0;
    label : string = "";
  state "Run" {
    n = Tick();
    total = total + Scale(n);
    label = label + n;
    Record(n, total, label);
  }
}
)";
const char* kCounter = R"(class Counter {
  properties: ticks : int = 0;
  function Tick() : int { ticks = ticks + 1; return ticks; }
}
)";
const char* kScaler = R"(class Scaler {
  properties: factor : int = 3;
  function Scale(a : int) : int { return a * factor + 2 ** 3; }
}
)";

struct Outcome {
  int n = -1, total = -1;
  std::string label;
  std::vector<std::string> calls;
  bool operator==(const Outcome&) const = default;
};

class ScriptFormsTest : public testing::Test {
 protected:
  void SetUp() override {
    SetScriptHostTables(&tables_);
    script_.Init();
    root_ = dir_.path() + "/";
    script_.SetDefaultScriptFolder(QEN_String(root_.c_str()));
    auto* library = new NativeLibrary(&script_);
    ASSERT_TRUE(script_.AddLibrary(library));
    library->RegisterFunction(QEN_String("Record"), Record, 0, -1, QEN_ScriptType(TYPE_VOID, QEN_String()), 0);
    kt::WriteFileText(dir_.File("Counter.pi"), kCounter);
  }
  void TearDown() override {
    script_.Release();
    RemoveAllZIP(1);
    SetScriptHostTables(nullptr);
  }

  QEN_ScriptObject* CompileFile(const std::string& name) {
    QEN_ScriptObject* c = script_.CompileFile(QEN_String(root_.c_str()), QEN_String(name.c_str()));
    EXPECT_FALSE(script_.HasCompileError()) << name << ": " << script_.GetErrorText().CStr();
    return c;
  }

  // Three steps of the program's state.
  Outcome Run(QEN_ScriptObject* game) {
    Outcome out;
    g_calls.clear();
    QEN_ScriptContext context;
    if (!context.Init(game, game->GetStateByName(QEN_String("Run")), nullptr)) return out;
    for (int i = 0; i < 3; ++i) context.Run();
    out.n = context.FindProperty(QEN_String("n"))->GetInt();
    out.total = context.FindProperty(QEN_String("total"))->GetInt();
    QEN_String label;
    context.FindProperty(QEN_String("label"))->GetString(label);
    out.label = label.CStr();
    out.calls = g_calls;
    return out;
  }

  // What the compile tool writes: the magic word, then the saved class.
  static std::string SavedBytes(QEN_ScriptObject* c) {
    kt::TempDir scratch;
    std::string path = scratch.File("c.obj");
    {
      File file(path.c_str(), "wb");
      file.WriteInt(static_cast<int32_t>(kScriptClassFileMagic));
      c->Save(file);
    }
    return kt::ReadFileText(path);
  }

  // The class as members and printed trees, without source positions: a
  // replayed unit has no lines and counts its position in tokens.
  static std::string Describe(const QEN_ScriptObject* c) {
    std::string out = std::string("class ") + c->GetName().CStr() + " props " +
                      std::to_string(c->GetPropertyTable().GetCount()) + "\n";
    for (uint32_t i = 0; i < c->GetFunctionBodyCount(); ++i) {
      const QEN_ScriptObjectFunction* f = c->GetFunctionBody(i);
      out += std::string(" function ") + f->GetName().CStr() + ": " + sc::PrintSentences(f->sentences) + "\n";
    }
    for (uint32_t i = 0; i < c->GetStateCount(); ++i) {
      const QEN_ScriptObjectState* st = c->GetState(i);
      out += std::string(" state ") + st->GetName().CStr() + ": " + sc::PrintSentences(st->sentences) + "\n";
    }
    for (uint32_t i = 0; i < c->GetBaseCount(); ++i) out += " base " + Describe(c->GetBase(i));
    return out;
  }

  static void Release(QEN_ScriptObject*& c) {
    if (c) QEN_ScriptObject::ReleaseResource(c);
    c = nullptr;
  }

  ScriptHostTables tables_;
  DiskScript script_;
  kt::TempDir dir_;
  std::string root_;

  // The main unit, importing the package by the given name.
  void WriteGame(const std::string& package) {
    std::string text = kGame;
    text.replace(text.find("%s"), 2, package);
    kt::WriteFileText(dir_.File("Game.pi"), text);
  }

  void ExpectAllFormsAlike();
};

void ScriptFormsTest::ExpectAllFormsAlike() {
  const Outcome expected{3, 11 + 14 + 17, "123", {"1,11,1", "2,25,12", "3,42,123"}};

  script_.SetTokenCacheWriter(true);
  QEN_ScriptObject* game = CompileFile("Game.pi");
  script_.SetTokenCacheWriter(false);
  ASSERT_NE(game, nullptr);
  std::string from_text = SavedBytes(game);
  std::string shape = Describe(game);
  EXPECT_NE(shape.find("function Scale"), std::string::npos) << shape;
  EXPECT_EQ(Run(game), expected);
  kt::WriteFileText(dir_.File("Game.pi.obj"), from_text);
  Release(game);

  // The cache the compiler wrote replays to the same class.
  std::string cache = kt::ReadFileText(dir_.File("Game.pi.pic"));
  ASSERT_GE(cache.size(), 4u);
  EXPECT_EQ(cache.substr(0, 4), std::string("\x00\xaa\x00\xaa", 4));
  kt::WriteFileText(dir_.File("Game.pi"), cache);  // same name, so the class records the same path
  // With the writer on, the replay writes its tokens again: the same cache.
  script_.SetTokenCacheWriter(true);
  game = CompileFile("Game.pi");
  script_.SetTokenCacheWriter(false);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(Describe(game), shape);
  EXPECT_EQ(kt::ReadFileText(dir_.File("Game.pi.pic")), cache);
  // Byte for byte only the source positions differ (token indexes, line 1),
  // and they have the same widths.
  EXPECT_EQ(SavedBytes(game).size(), from_text.size());
  EXPECT_EQ(Run(game), expected);
  Release(game);

  // The compiled class loads through the ordinary entry, bases and all; its
  // bases take fresh class ids, so only the size is compared.
  game = CompileFile("Game.pi.obj");
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(Describe(game), shape);
  EXPECT_EQ(SavedBytes(game).size(), from_text.size());
  EXPECT_EQ(Run(game), expected);
  Release(game);
}

TEST_F(ScriptFormsTest, PackageFromAFolder) {
  kt::RunCommand("mkdir -p '" + dir_.File("lib") + "'");
  kt::WriteFileText(dir_.File("lib/Scaler.pi"), kScaler);
  WriteGame("lib/");
  ExpectAllFormsAlike();
}

TEST_F(ScriptFormsTest, PackageFromAZipPack) {
  kt::RunCommand("mkdir -p '" + dir_.File("packsrc") + "'");
  kt::WriteFileText(dir_.File("packsrc/Scaler.pi"), kScaler);
  ASSERT_EQ(kt::RunCommand("cd '" + dir_.File("packsrc") + "' && zip -q -r ../scaler.zip ."), 0);
  std::remove(dir_.File("packsrc/Scaler.pi").c_str());  // only the pack holds it now
  WriteGame("scaler.zip");
  ExpectAllFormsAlike();
  // A pack entry's token cache cannot go into the pack: it lands in the
  // working folder under the entry's name. Leave nothing behind.
  std::remove("Scaler.pi.pic");
}

}  // namespace
