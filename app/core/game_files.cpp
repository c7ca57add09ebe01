// The system, file and buffer operations the System and File natives call:
// packs mounted by name, a game run from a pack, the garbage pass, natives
// called by name, broadcast calls, file queries, packed files and the screen
// ray of the scene natives.
#include <cstring>
#include <string>
#include <vector>

#include "api/core/native_args.h"
#include "app/core/game_app.h"
#include "app/services/game_timers.h"
#include "foundation/codecs/cbb.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "foundation/files/file.h"
#include "foundation/files/file_path.h"
#include "foundation/files/file_system.h"
#include "foundation/files/pack_mount.h"
#include "foundation/maths/matrix.h"
#include "render/drawables.h"
#include "render/render.h"
#include "scene3d/qen_scene.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/script_extern_value.h"
#include "script/runtime/script_host.h"

namespace {

// The largest file an unpack may produce: the header's length is outside input.
constexpr uint32_t kMaxUnpackedFile = 256u << 20;

bool IsPakName(const QEN_String& path) {
  FilePath split(path);
  return TextCompareNoCase(split.GetExtension().CStr(), ".pak") == 0;
}

void ClearTable(QEN_HashTable* table) {
  if (table) table->Free(FreeStringEntryCallback);
}

// A plug-in function takes and gives records; the result becomes a value of
// the calling context.
QEN_ScriptValue* CallPluginByName(const NativeFunction* native, QEN_Array* values, QEN_ScriptContext* context) {
  QEN_ScriptContext scratch;
  QEN_ScriptContext* converter = context ? context : &scratch;
  if (!context) scratch.SetScript(QEN_Script::GetCurrent());
  const uint32_t count = values->GetCount();
  std::vector<ScriptExternValue> records(count, ScriptExternValue{});
  for (uint32_t i = 0; i < count; ++i)
    converter->ExportValue(*static_cast<QEN_ScriptValue*>(values->Get(static_cast<int32_t>(i))), records[i]);
  ScriptExternValue outcome{};
  reinterpret_cast<ScriptPluginFunction>(native->target)(records.data(), static_cast<int32_t>(count), &outcome);
  for (ScriptExternValue& record : records) FreeScriptExternValue(record);
  QEN_ScriptValue* imported = converter->ImportValue(outcome);
  FreeScriptExternValue(outcome);
  if (!imported) return native_args::ReturnInt(context, 0);
  if (converter == context) return imported;
  QEN_ScriptValue* result = native_args::ReturnCopy(nullptr, imported);
  ReleaseScriptValue(imported);
  return result;
}

}  // namespace

bool GameApp::AddPackage(const QEN_String& path, const QEN_String& mount, const QEN_String& inner,
                         const QEN_String& tag, int32_t position) {
  if (IsPakName(path)) return AddEncryptedZIP(path.CStr(), mount.CStr(), inner.CStr(), tag.CStr(), position);
  return AddZIP(path.CStr(), mount.CStr(), inner.CStr(), tag.CStr(), 0, position);
}

bool GameApp::RunPackage(const QEN_String& path, const QEN_String& mount, const QEN_String& inner,
                         const QEN_String& tag, int32_t position) {
  ClearTable(GetPackageFileTable());
  ClearTable(GetPackageFolderTable());
  RemoveAllZIP(0);
  if (!AddEncryptedZIP(path.CStr(), mount.CStr(), inner.CStr(), tag.CStr(), position)) return false;
  Log("-run_pak %s", path.CStr());
  FilePath split(path);
  const QEN_String folder = split.GetFolder();
  if (!folder.IsEmpty()) FileSystemChangeDir(folder.CStr());
  GameApp& app = *this;
  app.Exit();
  app.reset_ = true;
  return true;
}

void GameApp::BroadcastCall(const QEN_String& name) {
  GameApp& app = *this;
  app.ServiceTree().CallFunctionInAll(name);
  // Read the count each time: a called function may delete a scene.
  for (uint32_t i = 0; i < app.Scenes().GetCount(); ++i)
    static_cast<QEN_Scene*>(app.Scenes().Get(static_cast<int32_t>(i)))->CallFunctionOnAllObjects(name);
}

void GameApp::FlushGarbage() {
  GameApp& app = *this;
  MainScript* script = app.GetScript();
  script->FlushGarbage();
  app.Game::ReleasePendingObjects();  // the ended services of the tree
  objects_.ReleaseDeletedClasses();
  objects_.ReleasePendingEventManagers();
  app.Timers().ReleaseDeleted();
  if (Render* r = app.GetRender()) r->ProcessReleaseQueue();
  script->FlushGarbage();
}

// Every kind of registered native answers a call by name: a plain callback,
// a plug-in function (the record form), an alias of a script global and a
// script function published with AddGlobalFunction.
QEN_ScriptValue* GameApp::RunScriptFunction(const QEN_String& name, QEN_Array* arguments, QEN_ScriptContext* context) {
  const NativeFunction* native = GetScript()->FindNative(name, -1);
  QEN_Array none(0, 8);
  QEN_Array* values = arguments ? arguments : &none;
  if (!native) return native_args::ReturnInt(context, 0);
  if (const NativeCallback callback = native->GetCallback()) return callback(values, context);
  switch (native->kind) {
    case NATIVE_KIND_ALIAS: return native_args::ReturnCopy(context, native->alias_global);
    case NATIVE_KIND_SCRIPT_FUNCTION: {
      if (!native->owner_context || !native->function) break;
      QEN_ScriptList list;
      for (uint32_t i = 0; i < values->GetCount(); ++i) list.Push(values->Get(static_cast<int32_t>(i)));
      QEN_ScriptValue* result = native->owner_context->CallFunction(native->function, &list, nullptr, context);
      // The owner's result is one of its temporaries: the caller gets its own copy.
      return result ? native_args::ReturnCopy(context, result) : nullptr;
    }
    default:
      if (native->plugin && native->target) return CallPluginByName(native, values, context);
      break;
  }
  return native_args::ReturnInt(context, 0);
}

bool GameApp::FileExists(const QEN_String& path) {
  FilePath split(path);
  const QEN_String name = split.GetFileName();
  if (name.IsEmpty()) return false;
  return FileSystemExists(split.GetFolder().CStr(), name.CStr());
}

bool GameApp::FileIsOpened(const QEN_String& path) {
  FilePath split(path);
  const QEN_String name = split.GetFileName();
  if (name.IsEmpty()) return false;
  // No share modes here: a file that cannot be read, or that a holder has
  // locked, counts as opened; so does a missing one.
  return FileSystemIsFileLocked(split.GetFolder().CStr(), name.CStr());
}

uint32_t GameApp::FileGetAttributes(const QEN_String& path) { return FileSystemGetAttributes(path.CStr()); }

bool GameApp::FileSetAttributes(const QEN_String& path, uint32_t flags) {
  return FileSystemSetAttributes(path.CStr(), flags);
}

int32_t GameApp::CompressFile(const QEN_String& path, uint32_t method) {
  if (method != 0) return 0;
  return CbbPackFile(path.CStr());
}

int32_t GameApp::UnCompressFile(const QEN_String& path, uint32_t method) {
  if (method != 0 || path.IsEmpty()) return 0;
  File source;
  if (!source.Open(path.CStr(), "rb")) return 0;
  const int64_t size = source.GetSize();
  if (size < static_cast<int64_t>(kCbbHeaderSize) || size > static_cast<int64_t>(kMaxUnpackedFile)) return 0;
  const auto packed_size = static_cast<uint32_t>(size);
  auto* packed = static_cast<uint8_t*>(MemAlloc(packed_size));
  if (!packed) return 0;
  const bool read = source.ReadBytes(packed, packed_size) == packed_size;
  source.Close();
  uint32_t magic = 0, length = 0;
  std::memcpy(&magic, packed, 4);
  std::memcpy(&length, packed + 4, 4);
  if (!read || magic != kCbbMagic || length > kMaxUnpackedFile) {
    MemFree(packed);
    return 0;
  }
  auto* unpacked = static_cast<uint8_t*>(MemAlloc(length ? length : 1));
  const bool whole = unpacked && (length == 0 || CbbDepack(unpacked, length, packed, packed_size, true) == length);
  MemFree(packed);
  if (!whole) {
    MemFree(unpacked);
    return 0;
  }
  // Written beside the file and moved over it, so a failed write leaves it as it was.
  const std::string staging = std::string(path.CStr()) + ".unpack";
  File target;
  const bool written = target.Open(staging.c_str(), "wb") && target.WriteBytes(unpacked, length) == length;
  target.Close();
  MemFree(unpacked);
  if (!written || !FileSystemRenameFile(staging.c_str(), path.CStr())) {
    FileSystemDeleteFile(staging.c_str());
    return 0;
  }
  return 1;
}

void GameApp::GetRayFromScreen(float x, float y, Vec3* origin, Vec3* direction) {
  Render* r = GetRender();
  if (!r || !r->Context().camera) {
    Log("GetRayFromScreen::No Render Camera!");
    return;
  }
  const Matrix& projection = r->GetProjectionMatrix();
  const float u = (2.0f * x / static_cast<float>(r->Screen().width) - 1.0f) / projection.m[0][0];
  const float v = (1.0f - 2.0f * y / static_cast<float>(r->Screen().height)) / projection.m[1][1];
  Matrix inverse;
  Matrix::Inverse(&inverse, r->Context().camera->view);
  const float(*m)[4] = inverse.m;
  *origin = Vec3(m[3][0], m[3][1], m[3][2]);
  *direction = Vec3(u * m[0][0] + v * m[1][0] - m[2][0], u * m[0][1] + v * m[1][1] - m[2][1],
                    u * m[0][2] + v * m[1][2] - m[2][2]);
}
