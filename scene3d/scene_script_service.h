// The script service every scene object carries: its object script runs in a
// context of its own, whose Init, Move, Draw, Start, Stop and Final the scene
// and the object call at their moments.
#pragma once

class QEN_ScriptContext;
class QEN_ScriptList;
class QEN_String;
class QEN_ScriptObject;
class QEN_ScriptObjectFunction;

class SceneScriptService {
 public:
  SceneScriptService() = default;
  ~SceneScriptService();
  SceneScriptService(const SceneScriptService&) = delete;
  SceneScriptService& operator=(const SceneScriptService&) = delete;

  // Takes the context (owned from now on) and the compiled class it runs,
  // which the owning scene releases.
  void Attach(QEN_ScriptContext* context, QEN_ScriptObject* script);
  QEN_ScriptContext* GetScriptContext() const { return context_; }

  // Once: binds the functions and runs "Init" when the script has it.
  void Init();
  // Runs "Final" at most once; the scene's clear may run it before.
  void Final();
  void Move();
  void Draw();
  void Start();
  void Stop();
  void Call(QEN_ScriptObjectFunction* function);
  // By name, any parameter count; nothing without a running context.
  void CallFunctionByName(const QEN_String& name, QEN_ScriptList* arguments);

  QEN_ScriptObject* script = nullptr;  // released through the scene, not here
  QEN_ScriptObjectFunction* fn_final = nullptr;
  bool visible = true;

 private:
  void Bind();

  QEN_ScriptContext* context_ = nullptr;
  QEN_ScriptObjectFunction *fn_move_ = nullptr, *fn_draw_ = nullptr, *fn_start_ = nullptr, *fn_stop_ = nullptr;
  bool initialised_ = false;
};
