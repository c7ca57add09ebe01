// What the File and JSON natives do where a script cannot reach: a file another
// process holds locked, reads through a pack made by zip, and the final step
// freeing JSON objects that were never inserted and files left open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "api/core/file_natives.h"
#include "api/core/json_natives.h"
#include "api/core/native_registrars.h"
#include "api/core/text_backends.h"
#include "foundation/containers/json_reader.h"
#include "foundation/files/pack_mount.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"

namespace {

class FileJsonNatives : public testing::Test {
 protected:
  void SetUp() override {
    script_.Init();
    context_.SetScript(&script_);
    library_ = new NativeLibrary(&script_);
    RegisterFileNatives(library_);
    RegisterJSONNatives(library_);
    RegisterSysTimeNatives(library_);
    context_.PushTemporaries();
    folder_ = std::filesystem::temp_directory_path() / ("kolven-file-natives-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    CloseScriptFiles();
    FreeJSONObjects();
    FreeTextObjects();
    context_.PopTemporaries();
    delete library_;
    script_.Release();
    std::filesystem::remove_all(folder_);
  }
  QEN_ScriptValue* Temp() {
    QEN_ScriptValue* v = context_.NewValue();
    context_.RegisterTemp(v);
    return v;
  }
  QEN_ScriptValue* Int(int32_t n) {
    QEN_ScriptValue* v = Temp();
    v->SetInt(n);
    return v;
  }
  QEN_ScriptValue* Text(const std::string& text) {
    QEN_ScriptValue* v = Temp();
    v->SetString(QEN_String(text.c_str()));
    return v;
  }
  QEN_ScriptValue* Handle(EngineHandle handle) {
    QEN_ScriptValue* v = Temp();
    v->SetPointer(nullptr, handle, QEN_String());
    return v;
  }
  QEN_ScriptValue* Call(const char* name, std::initializer_list<QEN_ScriptValue*> arguments) {
    QEN_Array list(0, 8);
    for (QEN_ScriptValue* v : arguments) list.Push(v);
    NativeFunction* native = library_->FindFunction(QEN_String(name), static_cast<int32_t>(list.GetCount()));
    EXPECT_NE(native, nullptr) << name;
    if (!native) return nullptr;
    QEN_ScriptValue* result = native->GetCallback()(&list, &context_);
    if (result) context_.RegisterTemp(result);
    return result;
  }
  std::string Path(const char* name) const { return (folder_ / name).string(); }

  QEN_Script script_;
  QEN_ScriptContext context_;
  NativeLibrary* library_ = nullptr;
  std::filesystem::path folder_;
};

// Another process holds an flock on the file: it is in use until that ends.
TEST_F(FileJsonNatives, IsOpenedSeesALockHeldByAnotherProcess) {
  std::string path = Path("held.txt");
  std::ofstream(path) << "x";
  EXPECT_EQ(Call("File_IsOpened", {Text(path)})->GetInt(), 0);
  int locked[2], release[2];
  ASSERT_EQ(pipe(locked), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(locked[0]);
    close(release[1]);
    int fd = open(path.c_str(), O_RDONLY);
    char byte = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    (void)!write(locked[1], &byte, 1);
    (void)!read(release[0], &byte, 1);  // until the parent closes its end
    _exit(0);
  }
  close(locked[1]);
  close(release[0]);
  char byte = 0;
  ASSERT_EQ(read(locked[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'y');
  EXPECT_EQ(Call("File_IsOpened", {Text(path)})->GetInt(), 1);
  close(release[1]);
  int status = 0;
  waitpid(child, &status, 0);
  close(locked[0]);
  EXPECT_EQ(Call("File_IsOpened", {Text(path)})->GetInt(), 0);
  EXPECT_EQ(Call("File_IsOpened", {Text(Path("missing.txt"))})->GetInt(), 1);
}

// Read modes go through the file system, so a mounted pack answers them;
// an update mode opens only on disk.
TEST_F(FileJsonNatives, ReadModesReachPacks) {
  std::string source = Path("inpack.txt");
  std::ofstream(source, std::ios::binary) << "packed line\r\nsecond\r\n";
  std::string pack = Path("test.zip");
  std::string zip = "cd " + folder_.string() + " && zip -q -X test.zip inpack.txt";
  ASSERT_EQ(std::system(zip.c_str()), 0);
  std::filesystem::remove(source);
  ASSERT_TRUE(AddZIP(pack.c_str(), "", "", "", 0, -1));
  QEN_ScriptValue* file = Call("File_Open", {Text("inpack.txt"), Int(3)});
  ASSERT_NE(file->GetPointerHandle(), 0u);
  QEN_String line;
  Call("File_ReadText", {Handle(file->GetPointerHandle())})->GetString(line);
  EXPECT_STREQ(line.CStr(), "packed line");
  Call("File_Close", {Handle(file->GetPointerHandle())});
  EXPECT_EQ(Call("File_Open", {Text("inpack.txt"), Int(0x8000)})->GetPointerHandle(), 0u);
  RemoveZIPByName(pack.c_str());
}

// The final step frees what scripts left: free JSON objects, documents, files.
TEST_F(FileJsonNatives, FinalStepFreesWhatScriptsLeft) {
  EngineHandle free_object = Call("JSON_NewObject", {Int(0)})->GetPointerHandle();
  EngineHandle document = Call("JSON_Open", {Text("{\"a\": {\"b\": 1}}")})->GetPointerHandle();
  ASSERT_NE(free_object, 0u);
  ASSERT_NE(document, 0u);
  EngineHandle root = Call("JSON_GetRootObject", {Handle(document)})->GetPointerHandle();
  ASSERT_NE(JSONObject::FromHandle(root), nullptr);
  EngineHandle file = Call("File_Open", {Text(Path("left.bin")), Int(1)})->GetPointerHandle();
  ASSERT_NE(file, 0u);
  EXPECT_EQ(JSONObjectCount(), 2u);
  EXPECT_EQ(ScriptFileCount(), 1u);
  FreeJSONObjects();
  CloseScriptFiles();
  EXPECT_EQ(JSONObject::FromHandle(free_object), nullptr);
  EXPECT_EQ(JSONObject::FromHandle(root), nullptr);
  EXPECT_EQ(HandleLookup(file, 0), nullptr);
  EXPECT_EQ(JSONObjectCount(), 0u);
  EXPECT_EQ(ScriptFileCount(), 0u);
}

}  // namespace
