#include "events/social.h"

#include "foundation/core/log.h"
#include "script/runtime/qen_script_value.h"

namespace {

constexpr ServiceEventName kSocialEventNames[] = {{"SUCCESS", SOCIAL_EVENT_SUCCESS}};

}  // namespace

Social::Social(int32_t system) : QEN_IUnknown(kTypeMask), system_(system) {
  events_.Init(1);
  handle_ = HandleRegister(this, kTypeMask);
}

Social::~Social() { HandleUnregister(handle_); }

bool Social::Init() {
  initialised_ = false;
  return false;
}

void Social::SetProperty(int32_t property, const QEN_ScriptValue& value) {
  if (property == SOCIAL_ID) value.GetString(id_);
}

void Social::GetProperty(int32_t property, QEN_ScriptValue* result) const {
  if (property == SOCIAL_ID) result->SetString(id_);
}

void Social::DoAction(const QEN_String& action, const QEN_ScriptList*, QEN_ScriptValue* result) {
  if (system_ < SOCIAL_SYSTEM_DEFAULT || system_ > SOCIAL_SYSTEM_TWITTER) return;
  OnResult(SOCIAL_SUCCESS_ACTION_FAILED, action);
  if (result) result->SetInt(0);
}

void Social::DoEvent(const char* name, const QEN_String& text) {
  if (!FireEventByName(events_, kSocialEventNames, 1, name, text))
    Log("Social::DoEvent -> event <%s> unknown", name ? name : "");
}

void Social::OnResult(int32_t code, const QEN_String& text) {
  EventValues().Int(code).Text(text).Fire(events_, SOCIAL_EVENT_SUCCESS);
}
