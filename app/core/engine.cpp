#include "app/core/engine.h"

#include <vector>

#include "app/core/game.h"
#include "app/core/game_app.h"
#include "app/services/game_plugins.h"
#include "app/scene/scene_name_tables.h"
#include "foundation/core/engine_time.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "foundation/files/file_system.h"
#include "foundation/net/internet.h"
#include "foundation/net/qen_socket.h"
#include "render/render.h"
#include "script/runtime/native_library.h"
#include "script/runtime/plugin_records.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"

namespace {

Game* g_game = nullptr;
GameFactory g_factory = nullptr;

// A guarded entry point acts only on a started game that is not quitting.
Game* Guarded() {
  if (!g_game || g_game->quit_ || !g_game->started) return nullptr;
  return g_game;
}

QEN_ScriptContext* ContextOf(void* service) {
  return g_game && service ? g_game->GetServiceContext(service) : nullptr;
}

// A native in the plug-in form takes the records themselves.
int CallPluginNative(NativeFunction* native, int32_t count, const ScriptExternValue* arguments,
                     ScriptExternValue* result) {
  auto function = reinterpret_cast<ScriptPluginFunction>(native->target);
  std::vector<ScriptExternValue> records(arguments && count > 0 ? arguments : nullptr,
                                         arguments && count > 0 ? arguments + count : nullptr);
  ScriptExternValue outcome{};
  function(records.data(), static_cast<int32_t>(records.size()), result ? result : &outcome);
  if (!result) FreeScriptExternValue(outcome);
  return 1;
}

}  // namespace

Game* Engine_GetGame() { return g_game; }
void Engine_SetGameFactory(GameFactory factory) { g_factory = factory; }

int VUDOduzoz_Init() {
  MemInit();
  EngineTimeInit();
  FileSystemInit();
  FileSystemSetWebFetch(InternetFetchToFile);  // web names download through the HTTP client
  LogSetMode(LOG_MODE_STDOUT);
  LogSetErrorMode(LOG_MODE_STDOUT);
  LogOpen("game_log.txt", false);
  SocketStartup();
  SetNetSendTrace(false);
  SetNetRecvTrace(false);
  ClearSceneNameTables();
  g_game = g_factory ? g_factory() : new GameApp();
  g_game->started = 0;
  return 0;
}

int Engine_Start(void* instance, int argc, const char* const* argv) {
  if (!g_game || g_game->started) {
    Log("Engine_Start :: VUDOduzoz_Init not called!");
    return 0;
  }
  g_game->started = 1;
  Log("%s", kEngineTitle);
  return g_game->Run(instance, 0, kEngineTitle, kEngineIconId, argc, argv) ? 1 : 0;
}

void Engine_Stop() {
  if (!g_game || !g_game->started) return;
  g_game->Final();
  if (g_game->host_frames) g_game->Shutdown();  // a run ended by its own loop shut down already
  g_game->started = 0;
}

void Engine_End() {
  Engine_Stop();
  if (g_game) {
    delete g_game;
    g_game = nullptr;
  }
  FreeSceneNameTables();
  SocketCleanup();
  FileSystemExit();
  MemEnd();
}

int Engine_Frame() {
  if (!g_game) return 0;
  if (g_game->quit_) return 1;
  if (!g_game->started) return 0;
  g_game->FramePass(7);
  return g_game->quit_ ? 1 : 0;
}

void Engine_Pause(int32_t flags) {
  if (Game* g = Guarded()) g->Pause(flags);
}

void Engine_Resume(int32_t flags) {
  if (Game* g = Guarded()) g->Resume(flags);
}

void Engine_DeviceLost() {
  if (Game* g = Guarded()) g->OnLostDevice();
}

void Engine_DeviceReset() {
  if (Game* g = Guarded()) g->OnResetDevice();
}

int Engine_WindowProc(uint32_t message, uint64_t first, int64_t second) {
  if (!g_game) return 0;
  if (g_game->quit_) return 1;
  if (!g_game->started) return 0;
  return g_game->WindowProc(message, first, second);
}

void* Engine_FindService(const char* name) {
  return g_game && name ? g_game->FindService(QEN_String(name)) : nullptr;
}

int Engine_SetProperty(void* service, const char* name, const ScriptExternValue* value) {
  QEN_ScriptContext* context = ContextOf(service);
  if (!context || !name || !value) return 0;
  QEN_ScriptObjectProperty* property = context->FindProperty(QEN_String(name));
  if (!property) return 0;
  QEN_ScriptValue* converted = context->ImportValue(*value);
  if (converted) {
    property->Assign(*converted);
    context->GetScript()->ReleaseValue(converted);
  }
  return 1;
}

int Engine_GetProperty(void* service, const char* name, ScriptExternValue* value) {
  QEN_ScriptContext* context = ContextOf(service);
  if (!context || !name || !value) return 0;
  QEN_ScriptObjectProperty* property = context->FindProperty(QEN_String(name));
  if (!property) return 0;
  context->ExportValue(*property, *value);
  return 1;
}

void* Engine_FindFunction(void* service, const char* name) {
  QEN_ScriptContext* context = ContextOf(service);
  if (!context || !name) return nullptr;
  return context->FindFunctionByArgs(QEN_String(name), nullptr);
}

int Engine_CallFunction(void* service, void* function, int32_t count, const ScriptExternValue* arguments,
                        ScriptExternValue* result) {
  QEN_ScriptContext* context = ContextOf(service);
  if (!context || !function) return 0;
  QEN_ScriptList list;
  if (count > 0 && arguments) context->ImportArguments(count, arguments, &list);
  QEN_ScriptValue* returned = context->CallFunction(static_cast<QEN_ScriptObjectFunction*>(function),
                                                    count > 0 ? &list : nullptr, nullptr, nullptr);
  if (returned && result) context->ExportValue(*returned, *result);
  return 1;
}

void Engine_SetExternalPriority(int32_t priority) {
  if (g_game && g_game->external_service) g_game->SetServicePriority(g_game->external_service, priority);
}

void Engine_SetMoveCallback(void (*callback)()) {
  if (g_game) g_game->host_move = callback;
}
void Engine_SetDrawCallback(void (*callback)()) {
  if (g_game) g_game->host_draw = callback;
}
void Engine_SetInitCallback(void (*callback)()) {
  if (g_game) g_game->host_init = callback;
}
void Engine_SetRunEndCallback(void (*callback)()) {
  if (g_game) g_game->host_run_end = callback;
}
void Engine_SetKeyCallback(void (*callback)(int32_t, int32_t, int32_t)) {
  if (g_game) g_game->host_key = callback;
}
void Engine_SetCharCallback(int32_t (*callback)(int32_t)) {
  if (g_game) g_game->host_char = callback;
}

NativeFunction* Engine_FindNative(const char* name) {
  if (!g_game || !name) return nullptr;
  return g_game->GetScript()->FindNative(QEN_String(name), -1);
}

int Engine_CallNative(NativeFunction* native, int32_t count, const ScriptExternValue* arguments,
                      ScriptExternValue* result) {
  if (!g_game || !native) return 0;
  // A native reads only the arguments its bounds promise it.
  if (count < 0 || !native->Admits(static_cast<uint32_t>(count)) || (count > 0 && !arguments)) return 0;
  if (native->plugin && native->kind == NATIVE_KIND_NATIVE) return CallPluginNative(native, count, arguments, result);
  NativeCallback callback = native->GetCallback();
  if (!callback) return 0;
  QEN_Script* script = g_game->GetScript();
  QEN_ScriptContext context;
  context.SetScript(script);
  QEN_Array values;
  for (int32_t i = 0; i < count && arguments; ++i) {
    QEN_ScriptValue* value = context.ImportValue(arguments[i]);
    if (value) values.Push(value);
  }
  QEN_ScriptValue* returned = callback(&values, &context);
  if (returned) {
    if (result) context.ExportValue(*returned, *result);
    script->ReleaseValue(returned);
  }
  for (uint32_t i = 0; i < values.GetCount(); ++i)
    script->ReleaseValue(static_cast<QEN_ScriptValue*>(values.Get(static_cast<int32_t>(i))));
  return 1;
}

// A host that has not started the game (or has no renderer) gets nothing
// done instead of a crash.
void Engine_SetClipping(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (Render* render = g_game ? g_game->GetRender() : nullptr)
    render->Draw().SetClipping(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                               static_cast<float>(height));
}

void Engine_FlushRender() {
  if (Render* render = g_game ? g_game->GetRender() : nullptr) render->FlushOperations(true, true, true, false);
}

void Engine_AddNative(const PluginFunctionRecord* record) {
  if (g_game && record) g_game->Plugins().RegisterFunction(*record);
}

void Engine_AddConstant(const char* name, const ScriptExternValue* value) {
  if (!g_game || !name || !value) return;
  NativeLibrary* library = g_game->GetScript()->GetLibrary(0);
  if (!library) return;
  switch (value->kind) {
    case SCRIPT_EXTERN_INT: library->RegisterIntConstant(QEN_String(name), value->value.i32); break;
    case SCRIPT_EXTERN_FLOAT: library->RegisterFloatConstant(QEN_String(name), value->value.f32); break;
    case SCRIPT_EXTERN_TEXT:
      library->RegisterStringConstant(QEN_String(name),
                                      QEN_String(value->data ? static_cast<const char*>(value->data) : ""));
      break;
    default: break;
  }
}

void Engine_GetAllocator(void* (**allocate)(size_t), void (**release)(void*)) {
  if (allocate) *allocate = MemAlloc;
  if (release) *release = MemFree;
}

void Engine_Log(void*, const char* text) {
  if (text) LogText(text);
}
