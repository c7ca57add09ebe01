// Camera capture and image tracking. Capture goes to the game's camera
// operations, which have no device on this platform; there is no tracker, so
// the tracking natives answer fixed values without reading their arguments.
#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/core/system_host.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_types.h"

namespace {

using native_args::ReturnBool;

QEN_ScriptValue* CameraDev_StartCapture(QEN_Array* a, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  return ReturnBool(c, host && host->CameraDevStartCapture(native_args::Int(a, 0)));
}

QEN_ScriptValue* CameraDev_UpdateTexture(QEN_Array* a, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  return ReturnBool(c, host && host->CameraDevUpdateTexture(native_args::Handle(a, 0)));
}

QEN_ScriptValue* CameraDev_HasNewCapture(QEN_Array*, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  return ReturnBool(c, host && host->CameraDevHasNewCapture());
}

QEN_ScriptValue* CameraDev_EndCapture(QEN_Array*, QEN_ScriptContext*) {
  if (SystemHost* host = GetSystemHost()) host->CameraDevEndCapture();
  return nullptr;
}

QEN_ScriptValue* OpenCV_NewTracker(QEN_Array*, QEN_ScriptContext* c) { return native_args::ReturnHandle(c, 0); }

QEN_ScriptValue* OpenCV_NoValue(QEN_Array*, QEN_ScriptContext*) { return nullptr; }

// An int although the registered result is a pointer.
QEN_ScriptValue* OpenCV_TrackerAddTemplate(QEN_Array*, QEN_ScriptContext* c) { return native_args::ReturnInt(c, -1); }

QEN_ScriptValue* OpenCV_TrackerUpdate(QEN_Array*, QEN_ScriptContext* c) { return native_args::ReturnEmptyList(c); }

}  // namespace

void RegisterCameraDevNatives(NativeLibrary* library) {
  static const native_args::NativeRow kRows[] = {
      {"CameraDev_StartCapture", CameraDev_StartCapture, 1, 1, TYPE_BOOL},
      {"CameraDev_UpdateTexture", CameraDev_UpdateTexture, 1, 1, TYPE_BOOL},
      {"CameraDev_HasNewCapture", CameraDev_HasNewCapture, 0, 0, TYPE_BOOL},
      {"CameraDev_EndCapture", CameraDev_EndCapture, 0, 0, TYPE_VOID},
  };
  native_args::RegisterRows(library, kRows);
}

void RegisterOpenCVNatives(NativeLibrary* library) {
  static const native_args::NativeRow kRows[] = {
      {"OpenCV_NewTracker", OpenCV_NewTracker, 1, 1, TYPE_POINTER},
      {"OpenCV_DeleteTracker", OpenCV_NoValue, 1, 1, TYPE_POINTER},
      {"OpenCV_TrackerAddTemplate", OpenCV_TrackerAddTemplate, 3, 3, TYPE_POINTER},
      {"OpenCV_TrackerInit", OpenCV_NoValue, 2, 2, TYPE_VOID},
      {"OpenCV_TrackerUpdate", OpenCV_TrackerUpdate, 2, 2, TYPE_LIST_VALUES},
      {"OpenCV_TrackerDebug", OpenCV_NoValue, 2, 2, TYPE_VOID},
  };
  native_args::RegisterRows(library, kRows);
}
