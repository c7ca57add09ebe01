#include "api/core/system_service_natives.h"

#include <vector>

#include "api/core/display_modes.h"
#include "api/core/native_args.h"
#include "api/core/system_host.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"

namespace system_services {

namespace {

constexpr uint32_t kMaxDisplayModes = 512;
constexpr uint32_t kDisplayValueModulo = 524288;

std::vector<DisplayModeRecord> ReadModes(SystemHost* host) {
  std::vector<DisplayModeRecord> modes;
  DisplayModeRecord m;
  while (host && modes.size() < kMaxDisplayModes &&
         host->EnumDisplayMode(static_cast<int32_t>(modes.size()), &m.bits, &m.width, &m.height, &m.frequency))
    modes.push_back(m);
  return modes;
}

void AddMode(QEN_ScriptList* list, const DisplayModeRecord& m, QEN_ScriptContext* c) {
  for (int32_t v : {m.width, m.height, m.bits, m.frequency}) ScriptList_AddUInt(static_cast<uint32_t>(v), list, c);
}

}  // namespace

QEN_ScriptValue* MessageBox(QEN_Array* a, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  QEN_ScriptValue* object = native_args::Value(a, 3);
  QEN_ScriptContext* target = object ? object->GetPointerContext() : nullptr;
  if (!target) target = c;
  std::vector<QEN_String> texts;
  QEN_ScriptValue* given = native_args::Value(a, 5);
  if (QEN_ScriptList* list = given ? given->GetList() : nullptr) {
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
      QEN_String text;
      if (QEN_ScriptValue* v = list->GetValue(i)) v->GetString(text);
      texts.push_back(text);
    }
  }
  const int32_t opened = host ? host->MessageBox(native_args::Text(a, 0), native_args::Text(a, 1),
                                                 native_args::Int(a, 2), target, native_args::Text(a, 4), texts)
                              : 0;
  return native_args::ReturnInt(c, opened);
}

QEN_ScriptValue* FileDialog(QEN_Array* a, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  QEN_String path = native_args::Text(a, 1);
  const int32_t result = host ? host->FileDialog(native_args::Text(a, 0), path, native_args::Text(a, 2),
                                                 native_args::Text(a, 3), native_args::Int(a, 4))
                              : 0;
  return native_args::ReturnText(c, result ? path : QEN_String());
}

QEN_ScriptValue* Exec(QEN_Array* a, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  std::vector<QEN_String> arguments;
  const int32_t count = a ? static_cast<int32_t>(a->GetCount()) : 0;
  for (int32_t i = 2; i < count; ++i) arguments.push_back(native_args::Text(a, i));
  return native_args::ReturnBool(c, host && host->Exec(native_args::Int(a, 0), native_args::Text(a, 1), arguments));
}

QEN_ScriptValue* SendEmail(QEN_Array* a, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  return native_args::ReturnBool(
      c, host && host->SendEmail(native_args::Text(a, 1), native_args::Text(a, 2), native_args::Text(a, 3)));
}

QEN_ScriptValue* CopyFromClipboard(QEN_Array*, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  return native_args::ReturnText(c, host ? host->GetClipboardText() : QEN_String());
}

QEN_ScriptValue* PasteToClipboard(QEN_Array* a, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  return native_args::ReturnBool(c, host && host->SetClipboardText(native_args::Text(a, 0)));
}

QEN_ScriptValue* GetDisplaySettings(QEN_Array* a, QEN_ScriptContext* c) {
  const int32_t count = a ? static_cast<int32_t>(a->GetCount()) : 0;
  const int32_t width = count > 0 ? native_args::Int(a, 0) : 0, height = count > 1 ? native_args::Int(a, 1) : 0;
  const int32_t bits = count > 2 ? native_args::Int(a, 2) : 0, hz = count > 3 ? native_args::Int(a, 3) : 0;
  QEN_ScriptList* list;
  QEN_ScriptValue* result = native_args::ReturnList(c, &list);
  for (const DisplayModeRecord& m : ReadModes(GetSystemHost())) {
    if ((width > 0 && m.width != width) || (height > 0 && m.height != height) || (bits > 0 && m.bits != bits) ||
        (hz > 0 && m.frequency != hz))
      continue;
    AddMode(ScriptList_AddList(list, c), m, c);
  }
  return result;
}

QEN_ScriptValue* FindBestDisplaySetting(QEN_Array* a, QEN_ScriptContext* c) {
  int32_t asked[4];
  for (int32_t i = 0; i < 4; ++i) asked[i] = static_cast<int32_t>(native_args::UInt(a, i) % kDisplayValueModulo);
  const std::vector<DisplayModeRecord> modes = ReadModes(GetSystemHost());
  DisplayModeRecord best;  // all 0 when no mode can be read
  ClosestDisplayMode(
      [&modes](int32_t i, DisplayModeRecord* m) {
        if (static_cast<size_t>(i) >= modes.size()) return false;
        *m = modes[static_cast<size_t>(i)];
        return true;
      },
      asked[0], asked[1], asked[2], asked[3], &best);
  QEN_ScriptList* list;
  QEN_ScriptValue* result = native_args::ReturnList(c, &list);
  AddMode(list, best, c);
  return result;
}

QEN_ScriptValue* GetPreferredLanguage(QEN_Array*, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  return native_args::ReturnText(c, host ? host->GetPreferredLanguage() : QEN_String());
}

QEN_ScriptValue* GetCountryCode(QEN_Array*, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  return native_args::ReturnText(c, host ? host->GetCountryCode() : QEN_String());
}

QEN_ScriptValue* AddFont(QEN_Array* a, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  return native_args::ReturnInt(c, host ? host->AddFont(native_args::Text(a, 0)) : 0);
}

QEN_ScriptValue* RemoveFont(QEN_Array* a, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  return native_args::ReturnInt(c, host ? host->RemoveFont(native_args::Text(a, 0)) : 0);
}

QEN_ScriptValue* CaptureScreenshot(QEN_Array* a, QEN_ScriptContext*) {
  if (SystemHost* host = GetSystemHost()) host->CaptureScreenshot(native_args::Text(a, 0));
  return nullptr;
}

}  // namespace system_services
