#include "events/service_object.h"

#include "script/runtime/qen_script_value.h"

bool FireEventByName(EventManager& events, const ServiceEventName* names, size_t count, const char* name,
                     const QEN_String& text) {
  for (size_t i = 0; i < count; ++i) {
    if (TextCompareNoCase(names[i].name, name ? name : "") == 0) {
      events.Fire(names[i].event, text, false, 0);
      return true;
    }
  }
  return false;
}

EventValues::~EventValues() {
  for (uint32_t i = 0; i < list_.GetCount(); ++i) ReleaseScriptValue(list_.GetValue(i));
}

EventValues& EventValues::Text(const QEN_String& text) {
  if (QEN_ScriptValue* v = NewScriptValueFor(nullptr)) {
    v->SetString(text);
    list_.Push(v);
  }
  return *this;
}

EventValues& EventValues::Int(int32_t n) {
  if (QEN_ScriptValue* v = NewScriptValueFor(nullptr)) {
    v->SetInt(n);
    list_.Push(v);
  }
  return *this;
}

void EventValues::Fire(EventManager& events, int32_t event) { events.FireList(event, &list_, false, 0); }
