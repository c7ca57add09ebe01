// What the System and scene natives reach across concerns: broadcast calls
// over the services and the scenes, the garbage pass, natives called by name
// and the screen ray.
#include <vector>

#include "api/core/native_args.h"
#include "app/core/game_app.h"
#include "app/scene/game_scenes.h"
#include "app/services/game_timers.h"
#include "foundation/core/log.h"
#include "foundation/maths/matrix.h"
#include "render/drawables.h"
#include "render/render.h"
#include "scene3d/qen_scene.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/script_extern_value.h"

namespace {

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

void GameApp::BroadcastCall(const QEN_String& name) {
  GameApp& app = *this;
  app.ServiceTree().CallFunctionInAll(name);
  // Read the count each time: a called function may delete a scene.
  for (uint32_t i = 0; i < app.SceneList().Scenes().GetCount(); ++i)
    static_cast<QEN_Scene*>(app.SceneList().Scenes().Get(static_cast<int32_t>(i)))->CallFunctionOnAllObjects(name);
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
