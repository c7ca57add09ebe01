// The System family: application, parameters, system events, log and the
// services this platform answers with fixed values. The rows keep the
// family's registration order.
#include "api/core/system_natives.h"

#include <cstdio>
#include <string>

#include "api/core/native_host.h"
#include "api/core/native_registrars.h"
#include "api/core/system_file_natives.h"
#include "api/core/system_host.h"
#include "api/core/system_script_natives.h"
#include "api/core/system_service_natives.h"
#include "foundation/containers/qen_array.h"
#include "foundation/core/log.h"
#include "platform/clock.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_type.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"

namespace {

constexpr int32_t kSystemEventCount = 25;
constexpr int32_t kUsbDeviceEvent = 23;
constexpr int32_t kAlarmCancelEvent = 14;
constexpr int32_t kSystemPauseMask = 0x0FFFFFFF;

QEN_ScriptValue* Arg(QEN_Array* arguments, uint32_t i) {
  if (!arguments || i >= arguments->GetCount()) return nullptr;
  return static_cast<QEN_ScriptValue*>(arguments->Get(static_cast<int32_t>(i)));
}

int32_t IntArg(QEN_Array* arguments, uint32_t i) {
  QEN_ScriptValue* v = Arg(arguments, i);
  return v ? v->GetInt() : 0;
}

uint32_t UIntArg(QEN_Array* arguments, uint32_t i, uint32_t fallback) {
  QEN_ScriptValue* v = Arg(arguments, i);
  return v ? v->GetUInt() : fallback;
}

bool BoolArg(QEN_Array* arguments, uint32_t i, bool fallback) {
  QEN_ScriptValue* v = Arg(arguments, i);
  return v ? v->GetBool() : fallback;
}

QEN_String TextArg(QEN_Array* arguments, uint32_t i) {
  QEN_String text;
  if (QEN_ScriptValue* v = Arg(arguments, i)) v->GetString(text);
  if (text.IsWide()) text.ToNarrow();
  return text;
}

QEN_ScriptValue* BoolResult(QEN_ScriptContext* context, bool b) {
  QEN_ScriptValue* r = context ? context->NewValue() : nullptr;
  if (r) r->SetBool(b);
  return r;
}

QEN_ScriptValue* IntResult(QEN_ScriptContext* context, int32_t n) {
  QEN_ScriptValue* r = context ? context->NewValue() : nullptr;
  if (r) r->SetInt(n);
  return r;
}

// ---- Application

QEN_ScriptValue* System_Exit(QEN_Array*, QEN_ScriptContext*) {
  if (NativeHost* host = GetNativeHost()) host->Exit();
  return nullptr;
}

QEN_ScriptValue* System_Pause(QEN_Array*, QEN_ScriptContext*) {
  if (SystemHost* host = GetSystemHost()) host->Pause(kSystemPauseMask);
  return nullptr;
}

QEN_ScriptValue* System_Resume(QEN_Array*, QEN_ScriptContext*) {
  if (SystemHost* host = GetSystemHost()) host->Resume(kSystemPauseMask);
  return nullptr;
}

QEN_ScriptValue* System_IsForeground(QEN_Array*, QEN_ScriptContext* context) {
  SystemHost* host = GetSystemHost();
  return BoolResult(context, host && host->IsForeground());
}

QEN_ScriptValue* System_Reset(QEN_Array*, QEN_ScriptContext*) {
  if (SystemHost* host = GetSystemHost()) host->Reset();
  return nullptr;
}

QEN_ScriptValue* System_Activate(QEN_Array* arguments, QEN_ScriptContext*) {
  if (SystemHost* host = GetSystemHost()) host->Activate(UIntArg(arguments, 0, 1));
  return nullptr;
}

QEN_ScriptValue* System_Idle(QEN_Array* arguments, QEN_ScriptContext* context) {
  SystemHost* host = GetSystemHost();
  bool quit = host && host->Idle(BoolArg(arguments, 0, true), BoolArg(arguments, 1, true));
  return BoolResult(context, quit);
}

// Both waits run on the monotonic clock in steps, so a long wait cannot
// overflow the step.
void WaitMicros(uint64_t micros) {
  constexpr uint64_t kStep = 1000000;
  while (micros > 0) {
    uint64_t step = micros < kStep ? micros : kStep;
    plat::SleepMicros(static_cast<uint32_t>(step));
    micros -= step;
  }
}

QEN_ScriptValue* System_Sleep(QEN_Array* arguments, QEN_ScriptContext*) {
  WaitMicros(static_cast<uint64_t>(UIntArg(arguments, 0, 0)) * 1000u);
  return nullptr;
}

QEN_ScriptValue* System_USleep(QEN_Array* arguments, QEN_ScriptContext*) {
  WaitMicros(UIntArg(arguments, 0, 0));
  return nullptr;
}

// ---- Parameters

QEN_ScriptValue* System_SetParam(QEN_Array* arguments, QEN_ScriptContext*) {
  SystemHost* host = GetSystemHost();
  QEN_ScriptValue* value = Arg(arguments, 1);
  if (host && value) host->SetParam(IntArg(arguments, 0), *value);
  return nullptr;
}

QEN_ScriptValue* System_GetParam(QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_ScriptValue* r = context ? context->NewValue() : nullptr;
  if (!r) return nullptr;
  r->SetInt(0);
  if (SystemHost* host = GetSystemHost()) host->GetParam(IntArg(arguments, 0), *r);
  return r;
}

// ---- System events

bool ValidSystemEvent(int32_t id) { return id >= 0 && id < kSystemEventCount; }

QEN_ScriptValue* System_AddEvent(QEN_Array* arguments, QEN_ScriptContext* context) {
  SystemHost* host = GetSystemHost();
  const int32_t id = IntArg(arguments, 0);
  QEN_ScriptValue* object = Arg(arguments, 1);
  QEN_ScriptContext* target = object ? object->GetPointerContext() : nullptr;
  if (!host || !ValidSystemEvent(id) || !target) return nullptr;
  if (id == kUsbDeviceEvent) host->RegisterUsbEvents();
  const QEN_String name = TextArg(arguments, 2);
  if (!host->AddSystemEvent(id, target, name)) {
    std::string text = "Any function <";
    text += name.CStr();
    text += "> found in context";
    ReportScriptError(context, text.c_str());
  }
  return nullptr;
}

QEN_ScriptValue* System_DoEvent(QEN_Array* arguments, QEN_ScriptContext*) {
  SystemHost* host = GetSystemHost();
  const int32_t id = IntArg(arguments, 0);
  if (!host || !ValidSystemEvent(id)) return nullptr;
  // The handlers get their own list; a missing or non-list argument is an empty one.
  QEN_ScriptValue* given = Arg(arguments, 1);
  QEN_ScriptList* source = given ? given->GetList() : nullptr;
  QEN_ScriptList list;
  if (source) list = *source;
  host->FireSystemEventList(id, &list);
  return nullptr;
}

QEN_ScriptValue* System_RemoveEvent(QEN_Array* arguments, QEN_ScriptContext*) {
  SystemHost* host = GetSystemHost();
  const int32_t id = IntArg(arguments, 0);
  QEN_ScriptValue* object = Arg(arguments, 1);
  QEN_ScriptContext* target = object ? object->GetPointerContext() : nullptr;
  if (!host || !ValidSystemEvent(id) || !target) return nullptr;
  if (id == kUsbDeviceEvent) host->UnregisterUsbEvents();
  host->RemoveSystemEvent(id, target);
  return nullptr;
}

// ---- Script engine

QEN_ScriptValue* System_FlushGarbage(QEN_Array*, QEN_ScriptContext*) {
  if (SystemHost* host = GetSystemHost()) host->FlushGarbage();
  return nullptr;
}

QEN_ScriptValue* System_BroadcastCall(QEN_Array* arguments, QEN_ScriptContext*) {
  if (SystemHost* host = GetSystemHost()) host->BroadcastCall(TextArg(arguments, 0));
  return nullptr;
}

// The list's items become the native's arguments; int 0 without such a native.
QEN_ScriptValue* System_RunScriptFunction(QEN_Array* arguments, QEN_ScriptContext* context) {
  SystemHost* host = GetSystemHost();
  QEN_ScriptValue* given = Arg(arguments, 1);
  QEN_ScriptList* list = given ? given->GetList() : nullptr;
  QEN_Array items(list ? list->GetCount() : 0, 8);
  for (uint32_t i = 0; list && i < list->GetCount(); ++i) items.Add(list->GetValue(i));
  QEN_ScriptValue* result = host ? host->RunScriptFunction(TextArg(arguments, 0), &items, context) : nullptr;
  return result ? result : IntResult(context, 0);
}

// ---- Log

QEN_ScriptValue* System_ClearLog(QEN_Array*, QEN_ScriptContext*) {
  LogRestart();
  return nullptr;
}

QEN_ScriptValue* System_SetLogOut(QEN_Array* arguments, QEN_ScriptContext*) {
  LogSetMode(IntArg(arguments, 0));
  return nullptr;
}

QEN_ScriptValue* System_GetLogSize(QEN_Array*, QEN_ScriptContext* context) {
  return IntResult(context, static_cast<int32_t>(LogGetSize()));
}

QEN_ScriptValue* System_RegisterStatAction(QEN_Array* arguments, QEN_ScriptContext*) {
  Log("StatAction :: %s", TextArg(arguments, 0).CStr());
  return nullptr;
}

// ---- Services this platform does not offer

QEN_ScriptValue* System_SetAlarm(QEN_Array*, QEN_ScriptContext* context) {
  Log("System_SetAlarm not implemented");
  return BoolResult(context, false);
}

QEN_ScriptValue* System_CancelAlarm(QEN_Array* arguments, QEN_ScriptContext*) {
  Log("System_CancelAlarm not implemented");
  char text[24];
  snprintf(text, sizeof text, "@I%d", IntArg(arguments, 0));
  if (SystemHost* host = GetSystemHost()) host->FireSystemEvent(kAlarmCancelEvent, QEN_String(text));
  return nullptr;
}

QEN_ScriptValue* System_IsAlarm(QEN_Array*, QEN_ScriptContext* context) {
  Log("System_IsAlarm not implemented");
  return BoolResult(context, false);
}

QEN_ScriptValue* System_CreateNotification(QEN_Array*, QEN_ScriptContext*) {
  Log(">>>>>>>System_CreateNotification!!!");
  return nullptr;
}

QEN_ScriptValue* System_DestroyNotification(QEN_Array*, QEN_ScriptContext*) {
  Log(">>>>>>>System_DestroyNotification!!!");
  return nullptr;
}

QEN_ScriptValue* System_Notify(QEN_Array*, QEN_ScriptContext* context) { return BoolResult(context, false); }

QEN_ScriptValue* System_ShareLink(QEN_Array*, QEN_ScriptContext* context) { return BoolResult(context, false); }

QEN_ScriptValue* System_OpenVirtualKeyboard(QEN_Array*, QEN_ScriptContext* context) {
  return IntResult(context, 1);
}

QEN_ScriptValue* System_CloseVirtualKeyboard(QEN_Array*, QEN_ScriptContext*) { return nullptr; }

QEN_ScriptValue* System_Vibrate(QEN_Array*, QEN_ScriptContext*) { return nullptr; }

}  // namespace

// clang-format off
const SystemNativeRow kSystemNatives[kSystemFunctionCount] = {
    {"System_Exit", System_Exit, 0, 0, TYPE_VOID},
    {"System_Pause", System_Pause, 0, 0, TYPE_VOID},
    {"System_Resume", System_Resume, 0, 0, TYPE_VOID},
    {"System_IsForeground", System_IsForeground, 0, 0, TYPE_BOOL},
    {"System_FlushGarbage", System_FlushGarbage, 0, 0, TYPE_VOID},
    {"System_FindFiles", system_files::FindFiles, 1, 2, TYPE_LIST_VALUES},
    {"System_FindFolders", system_files::FindFolders, 1, 2, TYPE_LIST_VALUES},
    {"System_FileDialog", system_services::FileDialog, 5, 5, TYPE_STRING},
    {"System_Reset", System_Reset, 0, 0, TYPE_VOID},
    {"System_AddKinEvent", system_script::AddKinEvent, 2, 2, TYPE_VOID},
    {"System_AddScriptPackage", system_script::AddScriptPackage, 1, 2, TYPE_BOOL},
    {"System_RemoveScriptPackage", system_script::RemoveScriptPackage, 1, 2, TYPE_BOOL},
    {"System_FindScriptClass", system_script::FindScriptClass, 1, 1, TYPE_STRING},
    {"System_AddSceneFloorID", system_script::AddSceneFloorID, 2, 2, TYPE_VOID},
    {"System_AddScriptGlobal", system_script::AddScriptGlobal, 2, 2, TYPE_VOID},
    {"System_AddScriptConstant", system_script::AddScriptConstant, 2, 2, TYPE_VOID},
    {"System_AddScriptClass", system_script::AddScriptClass, 3, 3, TYPE_POINTER},
    {"System_RunScriptExpr", system_script::RunScriptExpr, 1, 2, TYPE_VALUE},
    {"System_RunScriptBlock", system_script::RunScriptBlock, 1, 2, TYPE_BOOL},
    {"System_RunScriptFunction", System_RunScriptFunction, 1, 2, TYPE_VALUE},
    {"System_GetScriptError", system_script::GetScriptError, 0, 0, TYPE_LIST_VALUES},
    {"System_ClearScriptError", system_script::ClearScriptError, 0, 0, TYPE_VOID},
    {"System_AliasScriptFunction", system_script::AliasScriptFunction, 2, 2, TYPE_VOID},
    {"System_AddScriptGlobalFunction", system_script::AddScriptGlobalFunction, 3, 4, TYPE_BOOL},
    {"System_AddRenameFileExt", system_files::AddRenameFileExt, 2, 2, TYPE_VOID},
    {"System_RemoveRenameFileExt", system_files::RemoveRenameFileExt, 2, 2, TYPE_VOID},
    {"System_SetDirectory", system_files::SetDirectory, 2, 2, TYPE_VOID},
    {"System_GetDirectory", system_files::GetDirectory, 1, 1, TYPE_STRING},
    {"System_GetPublicDirectory", system_files::GetPublicDirectory, 1, 1, TYPE_STRING},
    {"System_SetParam", System_SetParam, 2, 2, TYPE_VOID},
    {"System_GetParam", System_GetParam, 1, 1, TYPE_VALUE},
    {"System_AddFont", system_services::AddFont, 1, 1, TYPE_INT},
    {"System_RemoveFont", system_services::RemoveFont, 1, 1, TYPE_INT},
    {"System_MessageBox", system_services::MessageBox, 3, 6, TYPE_INT},
    {"System_CompressFile", system_files::CompressFile, 1, 2, TYPE_INT},
    {"System_UnCompressFile", system_files::UnCompressFile, 1, 2, TYPE_INT},
    {"System_Exec", system_services::Exec, 2, -1, TYPE_BOOL},
    {"System_DetectDrives", system_files::DetectDrives, 0, 2, TYPE_LIST_VALUES},
    {"System_DeleteFile", system_files::DeleteFile, 1, 1, TYPE_BOOL},
    {"System_CaptureScreenshot", system_services::CaptureScreenshot, 0, 1, TYPE_VOID},
    {"System_MakeDir", system_files::MakeDir, 1, 2, TYPE_BOOL},
    {"System_RemoveDir", system_files::RemoveDir, 1, 2, TYPE_BOOL},
    {"System_ChangeDir", system_files::ChangeDir, 1, 1, TYPE_BOOL},
    {"System_GetCurDir", system_files::GetCurDir, 0, 0, TYPE_STRING},
    {"System_ExistsDir", system_files::ExistsDir, 1, 1, TYPE_BOOL},
    {"System_CreateTmpFileName", system_files::CreateTmpFileName, 0, 0, TYPE_STRING},
    {"System_CopyFile", system_files::CopyFile, 2, 2, TYPE_BOOL},
    {"System_RenameFile", system_files::RenameFile, 2, 2, TYPE_BOOL},
    {"System_BroadcastCall", System_BroadcastCall, 1, 1, TYPE_VOID},
    {"System_ClearLog", System_ClearLog, 0, 0, TYPE_VOID},
    {"System_SetLogOut", System_SetLogOut, 1, 1, TYPE_VOID},
    {"System_GetLogSize", System_GetLogSize, 0, 0, TYPE_INT},
    {"System_OpenVirtualKeyboard", System_OpenVirtualKeyboard, 0, 1, TYPE_INT},
    {"System_CloseVirtualKeyboard", System_CloseVirtualKeyboard, 0, 0, TYPE_VOID},
    {"System_GetDisplaySettings", system_services::GetDisplaySettings, 0, 4, TYPE_LIST_VALUES},
    {"System_FindBestDisplaySetting", system_services::FindBestDisplaySetting, 4, 4, TYPE_LIST_VALUES},
    {"System_GetPreferredLanguage", system_services::GetPreferredLanguage, 0, 0, TYPE_STRING},
    {"System_GetCountryCode", system_services::GetCountryCode, 0, 0, TYPE_STRING},
    {"System_RegisterStatAction", System_RegisterStatAction, 1, 1, TYPE_VOID},
    {"System_AddPackage", system_files::AddPackage, 1, 5, TYPE_BOOL},
    {"System_FindPackage", system_files::FindPackage, 1, 1, TYPE_INT},
    {"System_RemovePackage", system_files::RemovePackage, 1, 1, TYPE_BOOL},
    {"System_RunPackage", system_files::RunPackage, 1, 1, TYPE_BOOL},
    {"System_AddEvent", System_AddEvent, 3, 3, TYPE_VOID},
    {"System_DoEvent", System_DoEvent, 1, 2, TYPE_VOID},
    {"System_RemoveEvent", System_RemoveEvent, 2, 2, TYPE_VOID},
    {"System_SendEmail", system_services::SendEmail, 5, 6, TYPE_BOOL},
    {"System_ExtractFile", system_files::ExtractFile, 2, 2, TYPE_BOOL},
    {"System_ExtractFiles", system_files::ExtractFiles, 2, 2, TYPE_BOOL},
    {"System_Vibrate", System_Vibrate, 0, 1, TYPE_VOID},
    {"System_Sleep", System_Sleep, 1, 1, TYPE_VOID},
    {"System_USleep", System_USleep, 1, 1, TYPE_VOID},
    {"System_GetDirInfo", system_files::GetDirInfo, 1, 1, TYPE_LIST_VALUES},
    {"System_Idle", System_Idle, 0, 2, TYPE_BOOL},
    {"System_CreateNotification", System_CreateNotification, 6, 6, TYPE_VOID},
    {"System_DestroyNotification", System_DestroyNotification, 1, 1, TYPE_VOID},
    {"System_Activate", System_Activate, 0, 1, TYPE_VOID},
    {"System_ShareLink", System_ShareLink, 3, 3, TYPE_BOOL},
    {"System_MatchFileName", system_files::MatchFileName, 2, 2, TYPE_BOOL},
    {"System_Notify", System_Notify, 2, 2, TYPE_BOOL},
    {"System_PushGarbageCollection", system_script::PushGarbageCollection, 0, 0, TYPE_VOID},
    {"System_PopGarbageCollection", system_script::PopGarbageCollection, 0, 0, TYPE_VOID},
    {"System_SetAlarm", System_SetAlarm, 3, 4, TYPE_BOOL},
    {"System_CancelAlarm", System_CancelAlarm, 1, 1, TYPE_VOID},
    {"System_IsAlarm", System_IsAlarm, 1, 1, TYPE_BOOL},
    {"System_CopyFromClipboard", system_services::CopyFromClipboard, 0, 0, TYPE_STRING},
    {"System_PasteToClipboard", system_services::PasteToClipboard, 1, 1, TYPE_BOOL},
    {"System_LoadDLL", system_script::LoadDLL, 1, 1, TYPE_BOOL},
    {"System_UnloadDLL", system_script::UnloadDLL, 1, 1, TYPE_BOOL},
    {"System_IsDLL", system_script::IsDLL, 1, 1, TYPE_BOOL},
};

const SystemConstant kSystemConstants[kSystemConstantCount] = {
    {"SP_PLAYFRAMES", 0},
    {"SP_MOVEFRAMES", 1},
    {"SP_DEF_VISUALEFFECT_PRIORITY", 2},
    {"SP_TITLE", 3},
    {"SP_VERSION", 4},
    {"SP_LICENSE", 5},
    {"SP_USER", 6},
    {"SP_PASSWORD", 7},
    {"SP_CODE", 8},
    {"SP_RESX", 10},
    {"SP_RESY", 11},
    {"SP_INRESX", 12},
    {"SP_INRESY", 13},
    {"SP_BPP", 14},
    {"SP_HZ", 15},
    {"SP_SCREENX", 16},
    {"SP_SCREENY", 17},
    {"SP_OFFX", 18},
    {"SP_OFFY", 19},
    {"SP_RESX_MIN", 20},
    {"SP_RESY_MIN", 21},
    {"SP_RESX_MAX", 22},
    {"SP_RESY_MAX", 23},
    {"SP_SCALE_RESX", 24},
    {"SP_SCALE_RESY", 25},
    {"SP_SCREENBPP", 26},
    {"SP_SCREENROT", 27},
    {"SP_SCREENADJUST", 28},
    {"SP_ENABLE_SCREENROT", 29},
    {"SP_FULLSCREEN", 30},
    {"SP_VSYNC", 31},
    {"SP_SND_STEREO", 32},
    {"SP_SND_BITS", 33},
    {"SP_SND_FREQ", 34},
    {"SP_MULTISAMPLE", 35},
    {"SP_CURSOR", 38},
    {"SP_DEBUG_LEVEL", 40},
    {"SP_DEBUG_HOTKEYS", 41},
    {"SP_POOL_MAX3D", 42},
    {"SP_POOL_MAX3DALPHA", 43},
    {"SP_POOL_MAX2D", 44},
    {"SP_POOL_SCRIPTVALUES", 45},
    {"SP_HWND", 46},
    {"SP_MACHINE", 47},
    {"SP_OS", 48},
    {"SP_OS_VERSION", 49},
    {"SP_WINDOW_X", 50},
    {"SP_WINDOW_Y", 51},
    {"SP_WINDOW_RESIZE", 52},
    {"SP_CPUCLOCKFREQ", 53},
    {"SP_BATTERY_TIME", 54},
    {"SP_BATTERY_PERCENT", 55},
    {"SP_FTIME_MAX", 56},
    {"SP_FTIME_MIN", 57},
    {"SP_LOG_NET_SEND", 58},
    {"SP_LOG_NET_RECV", 59},
    {"SP_LOG", 60},
    {"SP_INPUT_NUM_JOYSTICKS", 61},
    {"SP_LANGUAGE", 62},
    {"SP_DEBUG_TEXT_EDITOR_PATH", 63},
    {"SP_DEBUG_TEXT_EDITOR_PARAM1", 64},
    {"SP_DEBUG_TEXT_EDITOR_PARAM2", 65},
    {"SP_DEBUG_TEXT_EDITOR_PARAM3", 66},
    {"SP_ACCELEROMETER", 67},
    {"SP_MAINSCRIPT", 68},
    {"SP_SCRIPT_TRUE_VALUE", 69},
    {"SP_SCRIPT_FALSE_VALUE", 70},
    {"SP_SCRIPT_LOAD_CACHE_ENABLED", 71},
    {"SP_SCRIPT_RELATIVE_PACKAGE_FOLDER", 72},
    {"SP_SCRIPT_RUNNING_HI_PRIORITY_CALLBACK", 73},
    {"SP_SCRIPT_ERRORS_AS_WARNINGS", 74},
    {"SP_SCRIPT_UNKNOWN_VARS_AS_GLOBALS", 75},
    {"SP_SCRIPT_USE_TYPE_JUGGLING", 76},
    {"SP_SCRIPT_STRING_CASE_COMPARE", 77},
    {"SP_SCRIPT_EXTERNAL_FILE_MANAGEMENT_CONTEXT", 78},
    {"SP_SCRIPT_ENABLE_USE_OF_API", 79},
    {"SP_SCRIPT_CONSTANTS_PRESERVE", 80},
    {"SP_SCRIPT_IDENTIFIER_CHARS", 81},
    {"SP_SCRIPT_RESERVED_ARE_IDENTIFIERS", 82},
    {"SP_SCREENSHOTS", 83},
    {"SP_UDID", 84},
    {"SP_IMEI", 85},
    {"SP_BUNDLE_NAME", 86},
    {"SP_MAC_ADDRESS", 87},
    {"SP_EMAILS", 88},
    {"SP_PUSH_NOTIFICATIONS", 89},
    {"SP_PUSH_SENDER_ID", 90},
    {"SP_USERNAME", 91},
    {"SP_COMPUTER_NAME", 92},
    {"SP_SERVICE_PAUSERESUMEAUTOCALL", 93},
    {"SP_VIRTUALKEYBOARD_HEIGHT", 94},
    {"SP_ROUTES_NUM_WAYS", 95},
    {"SP_NAMESPACE", 97},
    {"SP_CHECKACTIVEAPP", 98},
    {"SP_CLIPCURSOR", 99},
    {"SP_ENABLE_SYSTEM_KEYS", 100},
    {"SP_CURSOR_MODE", 101},
    {"SP_GETTIME_HIRES", 102},
    {"SP_CONNECTION_TYPE", 103},
    {"SP_DEVICE", 104},
    {"SP_DEBUG_ENABLE_TRACE_LEAKS", 105},
    {"SP_SCREENOUTPUT", 106},
    {"DIRECTORY_HOME", 0},
    {"DIRECTORY_GAME", 1},
    {"DIRECTORY_SOUND", 2},
    {"DIRECTORY_MUSIC", 3},
    {"DIRECTORY_KINEMATIC", 4},
    {"DIRECTORY_CAMERA", 5},
    {"DIRECTORY_SCRIPT", 6},
    {"DIRECTORY_VIDEO", 7},
    {"DIRECTORY_TEXTURE", 8},
    {"DIRECTORY_SHADER", 9},
    {"DIRECTORY_MESSAGE", 10},
    {"DIRECTORY_FONT", 11},
    {"DIRECTORY_SCENE", 12},
    {"DIRECTORY_MESH", 13},
    {"DIRECTORY_SAVE", 14},
    {"SYSTEM_EVENT_COPYDATA", 0},
    {"SYSTEM_EVENT_DRAGFILES", 1},
    {"SYSTEM_EVENT_APP_CLOSE", 2},
    {"SYSTEM_EVENT_APP_ENTER", 3},
    {"SYSTEM_EVENT_APP_LEAVE", 4},
    {"SYSTEM_EVENT_PUSH_NOTIFICATION_INIT", 7},
    {"SYSTEM_EVENT_PUSH_NOTIFICATION_RECEIVED", 8},
    {"SYSTEM_EVENT_WEB_LOADING_START", 9},
    {"SYSTEM_EVENT_WEB_LOADING_END", 10},
    {"SYSTEM_EVENT_WEB_LOADING_ERROR", 11},
    {"SYSTEM_EVENT_ALARM_SET", 12},
    {"SYSTEM_EVENT_ALARM_WAKEUP", 13},
    {"SYSTEM_EVENT_ALARM_CANCEL", 14},
    {"SYSTEM_EVENT_BOOT", 15},
    {"SYSTEM_EVENT_VIRTUALKEYBOARD_OPENED", 16},
    {"SYSTEM_EVENT_VIRTUALKEYBOARD_CLOSED", 17},
    {"SYSTEM_EVENT_LOG", 18},
    {"SYSTEM_EVENT_OPEN_URL", 19},
    {"SYSTEM_EVENT_SIGNAL", 20},
    {"SYSTEM_EVENT_FILEDIALOG", 21},
    {"SYSTEM_EVENT_SCRIPT_ERROR", 22},
    {"SYSTEM_EVENT_USB_DEVICE", 23},
    {"SYSTEM_EVENT_DBP_BREAKPOINT", 24},
    {"VIRTUALKEYBOARD_TYPE_ALPHABET", 0},
    {"VIRTUALKEYBOARD_TYPE_NUMBER", 2},
    {"VIRTUALKEYBOARD_TYPE_DECIMAL", 1},
    {"VIRTUALKEYBOARD_TYPE_WEB", 4},
    {"VIRTUALKEYBOARD_TYPE_EMAIL", 5},
    {"VIRTUALKEYBOARD_TYPE_PHONE", 3},
    {"P_WAIT", 1},
    {"P_NOWAIT", 0},
    {"SFD_DEFAULT", 0},
    {"SFD_ALLOWMULTISELECT", 1},
    {"SFD_SAVEDIALOG", 2},
    {"SFD_FOLDERDIALOG", 4},
    {"SFD_OVERWRITEPROMPT", 8},
    {"SFD_FILEMUSTEXIST", 16},
    {"SFD_HIDEREADONLY", 32},
    {"SFD_MODAL", 64},
    {"SCREENROT_PORTRAIT", 0},
    {"SCREENROT_LANDSCAPE", 1},
    {"MB_USER", 0},
    {"MB_OK", 1},
    {"MB_OKCANCEL", 2},
    {"MB_ABORTRETRYIGNORE", 3},
    {"MB_YESNOCANCEL", 4},
    {"MB_YESNO", 5},
    {"MB_RETRYCANCEL", 6},
    {"MB_CANCELTRYCONTINUE", 7},
    {"IDOK", 1},
    {"IDCANCEL", 2},
    {"IDABORT", 3},
    {"IDRETRY", 4},
    {"IDIGNORE", 5},
    {"IDYES", 6},
    {"IDNO", 7},
    {"IDTRYAGAIN", 8},
    {"IDCONTINUE", 9},
    {"IDUSER", 10},
    {"FFI_ATTRIBUTE_ARCHIVE", 1},
    {"FFI_ATTRIBUTE_DIRECTORY", 2},
    {"FFI_ATTRIBUTE_SYSTEM", 4},
    {"FFI_ATTRIBUTE_HIDDEN", 8},
    {"FFI_ATTRIBUTE_READONLY", 16},
    {"SEND_EMAIL_BODY_HTML", 1},
    {"DRIVE_UNKNOWN", 0},
    {"DRIVE_REMOVABLE", 2},
    {"DRIVE_FIXED", 3},
    {"DRIVE_REMOTE", 4},
    {"DRIVE_CDROM", 5},
    {"DRIVE_RAMDISK", 6},
};
// clang-format on

void RegisterSystemNatives(NativeLibrary* library) {
  const QEN_String none;
  for (const SystemNativeRow& row : kSystemNatives) {
    if (!row.callback) continue;
    library->RegisterFunction(QEN_String(row.name), row.callback, row.min_args, row.max_args,
                              QEN_ScriptType(row.return_type, none), 0);
  }
  for (const SystemConstant& c : kSystemConstants) library->RegisterIntConstant(QEN_String(c.name), c.value);
}
