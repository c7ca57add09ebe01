// The Social family: social-network objects with their application id and
// the one event that reports how an action ended. No network exists here:
// actions of the known systems are reported as failed inside the call.
#include "api/core/native_registrars.h"
#include "api/services/platform_services_host.h"
#include "api/services/service_event_natives.h"
#include "events/social.h"
#include "foundation/core/log.h"

namespace {

using native_args::Int;

Social* SocialArg(QEN_Array* arguments, QEN_ScriptContext* context) {
  return Native_GetObjectAs<Social>(context, native_args::Handle(arguments, 0), Social::kTypeMask, "Social");
}

QEN_ScriptValue* Social_New(QEN_Array* arguments, QEN_ScriptContext* context) {
  PlatformServicesHost* host = GetPlatformServicesHost();
  Social* social = host ? host->NewSocial(Int(arguments, 0), context) : nullptr;
  return native_args::ReturnHandle(context, social ? social->GetHandle() : 0);
}

QEN_ScriptValue* Social_Init(QEN_Array* arguments, QEN_ScriptContext* context) {
  Social* social = SocialArg(arguments, context);
  return native_args::ReturnBool(context, social && social->Init());
}

QEN_ScriptValue* Social_Delete(QEN_Array* arguments, QEN_ScriptContext* context) {
  PlatformServicesHost* host = GetPlatformServicesHost();
  if (Social* social = SocialArg(arguments, context); social && host) host->DeleteSocial(social);
  return nullptr;
}

QEN_ScriptValue* Social_SetProperty(QEN_Array* arguments, QEN_ScriptContext* context) {
  Social* social = SocialArg(arguments, context);
  QEN_ScriptValue* value = native_args::Value(arguments, 2);
  if (social && value) social->SetProperty(Int(arguments, 1), *value);
  return nullptr;
}

QEN_ScriptValue* Social_GetProperty(QEN_Array* arguments, QEN_ScriptContext* context) {
  Social* social = SocialArg(arguments, context);
  QEN_ScriptValue* result = NewScriptValueFor(context);
  if (social && result) social->GetProperty(Int(arguments, 1), result);
  return result;
}

QEN_ScriptValue* Social_DoAction(QEN_Array* arguments, QEN_ScriptContext* context) {
  Social* social = SocialArg(arguments, context);
  QEN_ScriptValue* result = NewScriptValueFor(context);
  if (!social) return result;
  const QEN_String action = native_args::Text(arguments, 1);
  QEN_ScriptValue* list = native_args::Value(arguments, 2);
  Log("SCRIPT_SOCIAL_DOACTION!! Action:%s", action.CStr());
  social->DoAction(action, list ? list->GetList() : nullptr, result);
  return result;
}

using service_natives::AddEventNative;
using service_natives::RemoveEventNative;

constexpr native_args::NativeRow kSocialNatives[] = {
    {"Social_New", Social_New, 1, 1, TYPE_POINTER},
    {"Social_Init", Social_Init, 1, 1, TYPE_BOOL},
    {"Social_Delete", Social_Delete, 1, 1, TYPE_VOID},
    {"Social_AddEvent", AddEventNative<Social, SocialArg>, 4, 4, TYPE_VOID},
    {"Social_RemoveEvent", RemoveEventNative<Social, SocialArg>, 3, 3, TYPE_VOID},
    {"Social_SetProperty", Social_SetProperty, 3, 3, TYPE_VOID},
    {"Social_GetProperty", Social_GetProperty, 2, 2, TYPE_VALUE},
    {"Social_DoAction", Social_DoAction, 2, 3, TYPE_VALUE},
};

constexpr native_args::ConstantRow kSocialConstants[] = {
    {"SOCIAL_EVENT_SUCCESS", SOCIAL_EVENT_SUCCESS},
    {"SOCIAL_ID", SOCIAL_ID},
    {"SOCIAL_USERNAME", SOCIAL_USERNAME},
    {"SOCIAL_FIRSTNAME", SOCIAL_FIRSTNAME},
    {"SOCIAL_LASTNAME", SOCIAL_LASTNAME},
    {"SOCIAL_SUCCESS_ERROR_UNKNOWN", SOCIAL_SUCCESS_ERROR_UNKNOWN},
    {"SOCIAL_SUCCESS_ACTION_OK", SOCIAL_SUCCESS_ACTION_OK},
    {"SOCIAL_SUCCESS_ACTION_FAILED", SOCIAL_SUCCESS_ACTION_FAILED},
    {"SOCIAL_SYSTEM_DEFAULT", SOCIAL_SYSTEM_DEFAULT},
    {"SOCIAL_SYSTEM_FACEBOOK", SOCIAL_SYSTEM_FACEBOOK},
    {"SOCIAL_SYSTEM_TWITTER", SOCIAL_SYSTEM_TWITTER},
};

}  // namespace

void RegisterSocialNatives(NativeLibrary* library) {
  native_args::RegisterRows(library, kSocialNatives);
  native_args::RegisterConstants(library, kSocialConstants);
}
