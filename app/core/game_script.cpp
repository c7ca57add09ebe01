// The script engine of every start-up pass, the configuration script and the
// class cache through which every class name becomes a compiled class.
#include <algorithm>
#include <string>
#include <strings.h>

#include "api/core/register_all_natives.h"
#include "app/core/game.h"
#include "foundation/containers/resource_system.h"
#include "foundation/core/log.h"
#include "foundation/files/file.h"
#include "foundation/files/file_path.h"
#include "foundation/files/file_system.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"

namespace {

// Defines that name another machine or system; any one drops the PC ones.
const char* const kOtherPlatforms[] = {
    "__MACHINE_IPHONE__", "__MACHINE_IPAD__", "__MACHINE_ANDROID__",
    "__MACHINE_RASPBERRY__", "__OS_IOS__", "__OS_ANDROID__",
};

NativeLibrary* FindLibrary(QEN_Script* script, const char* name) {
  for (int32_t i = 0; i < script->GetLibraryCount(); ++i)
    if (script->GetLibrary(i)->GetName().CompareNoCase(QEN_String(name)) == 0) return script->GetLibrary(i);
  return nullptr;
}

QEN_ScriptObjectProperty* ScriptRefOf(QEN_ScriptObject* script_class) {
  return script_class ? script_class->FindProperty(QEN_String("ScriptRef")) : nullptr;
}

QEN_ScriptObject* FindCached(const QEN_String& name) {
  return static_cast<QEN_ScriptObject*>(ResourceSystem::Find(name.CStr(), RESOURCE_SCRIPT));
}

std::string Folded(const QEN_String& name) {
  std::string s = name.CStr();
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
  return s;
}

}  // namespace

void Game::UpdateSentenceListeners() {
  if (script_) script_->SetSentenceListeners(trace);
}

bool Game::SetupScriptEngine(NativeLibrary* defines) {
  script_->Init();
  script_->SetValuePool(pool_script_values);
  script_->SetValueCounting(debug_mode);
  UpdateSentenceListeners();
  script_->SetProfiling(profiler);

  auto* api = new NativeLibrary(script_.get());
  api->SetName(QEN_String("API"));
  int32_t debug_value = 0;
  if (script_debug) debug_value = 1 + (trace ? 2 : 0) + (profiler ? 4 : 0) + (leaks ? 8 : 0);
  RegisterAllNatives(api, debug_value);
  script_->AddLibrary(api);

  if (defines) {
    for (const char* name : kOtherPlatforms) {
      if (!defines->FindConstant(QEN_String(name))) continue;
      if (NativeLibrary* found = FindLibrary(script_.get(), "API")) {
        found->RemoveConstant(QEN_String("__MACHINE_PC__"));
        found->RemoveConstant(QEN_String("__OS_WINDOWS__"));
      }
      break;
    }
    if (!script_->AddLibrary(defines)) delete defines;
  }
  return true;
}

void Game::RunConfigScript() {
  File* file = FileSystemOpen("", settings_.config_name.CStr());
  if (!file) return;
  QEN_ScriptObject* script_class = script_->CompileStream(file, settings_.config_name);
  FileSystemClose(file);
  if (!script_class) {
    ConsoleError("Compiler Error");
    return;
  }
  {
    // The "config" service lives only for its Init.
    QEN_ScriptContext context;
    context.SetName(QEN_String("config"));
    if (context.Init(script_class, script_class->FindState(QEN_String("Initial")), nullptr))
      context.CallFunctionByName(QEN_String("Init"), nullptr, nullptr, nullptr);
  }
  QEN_ScriptObject::ReleaseResource(script_class);
}

QEN_ScriptObject* Game::CompileScript(const QEN_String& folder, const QEN_String& name, QEN_Array* referring,
                                      QEN_ScriptContext* context) {
  GameConfig& c = Config();
  if (c.script_load_cache) {
    if (QEN_ScriptObject* found = FindCached(name)) {
      QEN_ScriptObjectProperty* ref = ScriptRefOf(found);
      if (!ref) return found;
      if (referring) referring->Push(found);
      QEN_String target;
      ref->GetString(target);
      ResourceSystem::Delete(found);  // the lookup's reference; the cache keeps its own
      return FindCached(target);
    }
  }

  // A class that leads back to itself through its references would never end.
  std::string key = Folded(name);
  if (std::find(ref_chain_.begin(), ref_chain_.end(), key) != ref_chain_.end()) {
    ConsoleError("Compiler Error");
    return nullptr;
  }

  QEN_String saved_folder = c.folders[FOLDER_SCRIPT];
  c.folders[FOLDER_SCRIPT] = folder;
  QEN_String resolved_folder, file = name;
  ResolveScriptPath(resolved_folder, file);
  QEN_ScriptObject* script_class = script_->CompileFile(resolved_folder, file);
  c.folders[FOLDER_SCRIPT] = saved_folder;

  if (!script_class) {
    if (script_->HasCompileError()) ConsoleError("Compiler Error");
    return nullptr;
  }
  script_class->SetName(name);
  QEN_ScriptObjectProperty* ref = ScriptRefOf(script_class);
  if (!ref) {
    script_class->SetResourceName(name);
    ResourceSystem::Add(script_class, RESOURCE_SCRIPT);
    return script_class;
  }

  if (referring) referring->Push(script_class);
  QEN_String target;
  ref->GetString(target);
  ref_chain_.push_back(key);
  QEN_ScriptObject* final_class = CompileScript(folder, target, referring, context);
  ref_chain_.pop_back();
  if (!final_class) {
    ConsoleError("Compiler Error");
    if (referring) referring->Remove(script_class);
    QEN_ScriptObject::ReleaseResource(script_class);
    return nullptr;
  }
  if (referring) {
    for (uint32_t i = 0; i < referring->GetCount(); ++i) {
      auto* source = static_cast<QEN_ScriptObject*>(referring->Get(static_cast<int32_t>(i)));
      const QEN_HashTable& properties = source->GetPropertyTable();
      for (uint32_t k = 0; k < properties.GetCount(); ++k) {
        auto* from = static_cast<QEN_ScriptObjectProperty*>(properties.GetValueAt(k));
        if (!from) continue;
        if (QEN_ScriptObjectProperty* to = final_class->FindProperty(from->GetName())) to->Assign(*from);
      }
    }
  }
  ResourceSystem::Add(final_class, RESOURCE_SCRIPT);
  return final_class;
}

void Game::ReleaseResource(QEN_ScriptObject* script_class) {
  if (script_class) ResourceSystem::Delete(script_class);
}

void Game::ResolveScriptPath(QEN_String& folder, QEN_String& name) {
  FilePath parts(name.CStr());
  QEN_String drive = parts.GetDrive();
  QEN_String directory = parts.GetDirectory();
  QEN_String file_name = parts.GetName();
  QEN_String extension = parts.GetExtension();
  if (directory.IsEmpty() && extension.IsEmpty()) {
    QEN_String key = drive.IsEmpty() ? file_name : drive + file_name;
    if (const QEN_String* entry = script_->FindPackageFile(key)) {
      name = file_name + QEN_String(".pi");
      folder = *entry;
      if (!drive.IsEmpty()) {
        // Drop the package prefix from the entry's folder, unless that leaves no drive.
        QEN_String rest = entry->Mid(drive.GetLength());
        if (!FilePath(rest.CStr()).GetDrive().IsEmpty()) folder = rest;
      }
      return;
    }
  }
  GameConfig& c = Config();
  folder = c.folders[FOLDER_SCRIPT];
  name = directory + file_name + (extension.IsEmpty() ? QEN_String(".pi") : extension);
  GetFolderName(folder, name);
  c.folders[FOLDER_SCRIPT] = folder;
}

void Game::LoadClassAliases(const QEN_String& file_name) {
  NativeLibrary* library = script_->GetLibrary(0);
  if (!library) return;
  File* file = FileSystemOpen(QEN_String(), file_name);
  if (!file) return;
  char line[257];
  for (;;) {
    const int64_t before = file->Tell();
    line[0] = 0;
    if (file->ReadTextBuffer(line, sizeof line, true) <= 0 && (file->IsEOF() || file->Tell() == before)) break;
    std::string text = line;
    size_t comma = text.find(',');
    if (text.empty() || comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) continue;
    auto trim = [](std::string w) {
      w.erase(0, w.find_first_not_of(' '));
      w.erase(w.find_last_not_of(' ') + 1);
      return w;
    };
    std::string name = trim(text.substr(0, comma)), native = trim(text.substr(comma + 1));
    if (name.empty() || native.empty()) continue;
    library->RegisterClass(QEN_String(name.c_str()), 0, QEN_String(native.c_str()));
    Log("CLASS_ALIAS [%s] - [%s]", name.c_str(), native.c_str());
  }
  FileSystemClose(file);
}
