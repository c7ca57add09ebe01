// The script tools of the program, run without a window: the compile tool
// turns a folder of sources into one delivery form (token cache, compiled
// class or packed clean source) under the same names, and the test tool
// compiles files and logs their errors.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/core/game.h"
#include "foundation/codecs/cbb.h"
#include "foundation/core/log.h"
#include "foundation/files/file.h"
#include "foundation/files/file_info.h"
#include "foundation/files/file_path.h"
#include "foundation/files/file_system.h"
#include "platform/fs.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_object.h"

namespace {

constexpr uint32_t kPicMagic = 0xaa00aa00u;
constexpr uint32_t kObjMagic = 0xbb00bb00u;

struct Entry {
  std::string name;
  bool folder;
};

// The listing first, so files the tool writes never join it.
std::vector<Entry> List(const std::string& folder, const std::string& pattern) {
  std::vector<Entry> entries;
  FileInfo info;
  FileFindHandle* find = FileSystemFindFirst(folder.c_str(), pattern.c_str(), &info, false);
  if (!find) return entries;
  do {
    const std::string name = info.name.CStr() ? info.name.CStr() : "";
    if (name == "." || name == "..") continue;
    entries.push_back({name, (info.flags & FILE_INFO_DIRECTORY) != 0});
  } while (FileSystemFindNext(find, &info));
  FileSystemFindClose(find);
  return entries;
}

std::string FolderOf(const std::string& pattern) {
  const size_t slash = pattern.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
}

std::string NameOf(const std::string& pattern) {
  const size_t slash = pattern.find_last_of("/\\");
  return slash == std::string::npos ? pattern : pattern.substr(slash + 1);
}

bool HasPiExtension(const std::string& name) {
  return name.size() > 3 && strcasecmp(name.c_str() + name.size() - 3, ".pi") == 0;
}

// The first 32-bit word of a file (0 for a shorter one).
uint32_t FirstWord(const std::string& path) {
  File* f = FileSystemOpenPath(path.c_str(), "rb", false, 0);
  if (!f) return 0;
  uint32_t word = f->GetSize() >= 4 ? static_cast<uint32_t>(f->ReadInt()) : 0;
  FileSystemClose(f);
  return word;
}

// Token caches, compiled classes and packed sources are copied as they are.
bool AlreadyDelivered(const std::string& path) {
  const uint32_t word = FirstWord(path);
  return word == kPicMagic || word == kObjMagic || word == kCbbMagic;
}

void MoveTo(const std::string& from, const std::string& to) {
  FileSystemDeleteFile(to.c_str());
  if (!FileSystemMoveFile(from.c_str(), to.c_str())) Log("FileMove Error!");
}

bool ReadWhole(const std::string& path, std::string& out) {
  File* f = FileSystemOpenPath(path.c_str(), "rb", false, 0);
  if (!f) return false;
  out.resize(static_cast<size_t>(f->GetSize()));
  const uint32_t read = out.empty() ? 0 : f->ReadBytes(out.data(), static_cast<uint32_t>(out.size()));
  out.resize(read);
  FileSystemClose(f);
  return true;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  File* f = FileSystemOpenPath(path.c_str(), "wb", false, 0);
  if (!f) return false;
  const bool ok = bytes.empty() || f->WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size();
  FileSystemClose(f);
  return ok;
}

}  // namespace

bool Game::CompileTool(const QEN_String& pattern, const QEN_String& destination, bool recursive) {
  if (!script_ || !script_->IsInitialised()) SetupScriptEngine(CopyDefines().release());
  if (!settings_.class_alias_file.IsEmpty()) LoadClassAliases(settings_.class_alias_file);
  return CompileFolder(pattern.CStr(), destination.CStr(), recursive, settings_.compile_method);
}

bool Game::CompileFolder(const std::string& pattern, const std::string& destination, bool recursive, int32_t method) {
  script_->GetSwitches().unknown_vars_as_globals = 1;
  const std::string folder = FolderOf(pattern), files = NameOf(pattern);
  bool ok = true;
  for (const Entry& e : List(folder, files)) {
    const std::string source = folder + e.name, target = destination + e.name;
    if (e.folder) {
      if (recursive && e.name[0] != '.') {
        Log("Compiling Folder %s -> %s", (source + "/").c_str(), (target + "/").c_str());
        FileSystemMakeDir(target.c_str());
        ok = CompileFolder(source + "/" + files, target + "/", recursive, method) && ok;
      } else {
        Log("Ignored %s!!", e.name.c_str());
      }
    } else if (HasPiExtension(e.name) && !AlreadyDelivered(source)) {
      Log("Compiling File %s -> %s", source.c_str(), target.c_str());
      ok = CompileOne(folder, e.name, target, method) && ok;
    } else {
      FileSystemCopyFile(source.c_str(), target.c_str());
    }
    while (!PumpMessage()) {
    }
  }
  return ok;
}

bool Game::CompileOne(const std::string& folder, const std::string& name, const std::string& target, int32_t method) {
  const std::string source = folder + name;
  const QEN_String class_name = FilePath(name.c_str()).GetName();
  if (method == 1 || method == 2) {
    const bool writer = script_->GetTokenCacheWriter();
    if (method == 1) script_->SetTokenCacheWriter(true);
    QEN_ScriptObject* compiled = CompileScript(QEN_String(folder.c_str()), class_name, nullptr, nullptr);
    script_->SetTokenCacheWriter(writer);
    const std::string side = source + (method == 1 ? ".pic" : ".obj");
    if (!compiled) {
      FileSystemDeleteFile(side.c_str());
      Log("Compile error! %s in line:%d", script_->GetErrorText().CStr(),
          static_cast<int>(script_->GetErrorRecord().line));
      return false;
    }
    if (method == 2) {
      File* f = FileSystemOpenPath(side.c_str(), "wb", false, 0);
      if (f) {
        f->WriteInt(static_cast<int32_t>(kObjMagic));
        compiled->Save(*f);
        FileSystemClose(f);
      }
    }
    MoveTo(side, target);
    ReleaseResource(compiled);
    return true;
  }
  std::string text;
  if (!ReadWhole(source, text)) return false;
  QEN_String clean(text.c_str());
  script_->SetSourceText(clean);
  const std::string clean_path = source + "- clean.txt";
  const bool written = WriteWhole(clean_path, std::string(clean.CStr(), static_cast<size_t>(clean.GetLength())));
  if (!written || CbbPackFile(clean_path.c_str()) < 0) {
    FileSystemDeleteFile(clean_path.c_str());
    return false;
  }
  MoveTo(clean_path, target);
  return true;
}

bool Game::TestTool(const QEN_String& pattern) {
  const std::string folder = FolderOf(pattern.CStr()), files = NameOf(pattern.CStr());
  script_->SetDefaultScriptFolder(QEN_String(folder.c_str()));
  std::string full = plat::AbsolutePath(folder.empty() ? "." : folder);
  if (full.empty() || full.back() != '/') full += '/';
  bool ok = true;
  for (const Entry& e : List(folder, files)) {
    if (e.folder) continue;
    QEN_ScriptObject* compiled = script_->CompileFile(QEN_String(folder.c_str()), QEN_String(e.name.c_str()));
    if (compiled) {
      QEN_ScriptObject::ReleaseResource(compiled);
    } else {
      const ScriptCompileErrorRecord& r = script_->GetErrorRecord();
      Log("Error in %s%s(%d, %d) :: %s", full.c_str(), e.name.c_str(), static_cast<int>(r.line),
          static_cast<int>(r.column), r.text.CStr());
      ok = false;
    }
    while (!PumpMessage()) {
    }
  }
  return ok;
}
