#include "scene3d/scene_script_service.h"

#include "script/runtime/qen_script_context.h"

SceneScriptService::~SceneScriptService() { delete context_; }

void SceneScriptService::Attach(QEN_ScriptContext* context, QEN_ScriptObject* compiled) {
  if (context_ != context) delete context_;
  context_ = context;
  script = compiled;
  initialised_ = false;
  Bind();
}

void SceneScriptService::Bind() {
  fn_move_ = fn_draw_ = fn_start_ = fn_stop_ = fn_final = nullptr;
  if (!context_ || !context_->GetClass()) return;
  auto find = [&](const char* name) { return context_->FindFunction(QEN_String(name), 0); };
  fn_move_ = find("Move");
  fn_draw_ = find("Draw");
  fn_start_ = find("Start");
  fn_stop_ = find("Stop");
  fn_final = find("Final");
}

void SceneScriptService::Call(QEN_ScriptObjectFunction* function) {
  if (context_ && function) context_->CallFunction(function, nullptr, nullptr, nullptr);
}

void SceneScriptService::Init() {
  if (initialised_) return;
  initialised_ = true;
  if (context_ && context_->GetClass()) Call(context_->FindFunction(QEN_String("Init"), -1));
}

void SceneScriptService::Final() {
  QEN_ScriptObjectFunction* f = fn_final;
  fn_final = nullptr;
  Call(f);
}

void SceneScriptService::Move() {
  if (!context_) return;
  Call(fn_move_);
  context_->Run();
}

void SceneScriptService::Draw() {
  if (visible) Call(fn_draw_);
}

void SceneScriptService::Start() { Call(fn_start_); }
void SceneScriptService::Stop() { Call(fn_stop_); }

void SceneScriptService::CallFunctionByName(const QEN_String& name, QEN_ScriptList* arguments) {
  if (context_ && context_->GetClass()) context_->CallFunctionByName(name, arguments, nullptr, nullptr);
}
