// The Web family: the game's single web window, the web views scripts make
// and drive, and the system's browser. Script coordinates of the web window
// become pixels through the renderer's scale factors.
#include <cstdint>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/core/system_host.h"
#include "api/render/render_host.h"
#include "api/services/web_view.h"
#include "render/render.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_types.h"

namespace {

using native_args::Value;

// The web window's place in pixels, from the script's (x, y, width, height).
struct WebPlace {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

WebPlace PlaceOf(QEN_Array* a) {
  float scale_x = 1.0f, scale_y = 1.0f;
  RenderRect viewport{0, 0, 0, 0};
  RenderHost* render_host = GetRenderHost();
  if (const Render* r = render_host ? render_host->GetRender() : nullptr) {
    scale_x = r->Screen().screenScaleX;
    scale_y = r->Screen().screenScaleY;
    viewport = r->GetDeviceViewport();
  }
  auto scaled = [a](int32_t i, float scale, int32_t absent) {
    return Value(a, i) ? static_cast<int32_t>(native_args::Float(a, i) * scale) : absent;
  };
  WebPlace p;
  p.x = scaled(1, scale_x, 0);
  p.y = scaled(2, scale_y, 0);
  p.width = scaled(3, scale_x, viewport.width);
  p.height = scaled(4, scale_y, viewport.height);
  if (p.width < 0) p.width = viewport.width;
  if (p.height < 0) p.height = viewport.height;
  return p;
}

QEN_ScriptValue* Web_Show(QEN_Array* a, QEN_ScriptContext* c) {
  const WebPlace p = PlaceOf(a);
  SystemHost* host = GetSystemHost();
  return native_args::ReturnBool(c, host && host->WebShow(native_args::Text(a, 0), p.x, p.y, p.width, p.height));
}

QEN_ScriptValue* Web_ShowHTML(QEN_Array* a, QEN_ScriptContext* c) {
  const WebPlace p = PlaceOf(a);
  SystemHost* host = GetSystemHost();
  return native_args::ReturnBool(c, host && host->WebShowHTML(native_args::Text(a, 0), p.x, p.y, p.width, p.height));
}

// Whether the browser started or not, the answer is false.
QEN_ScriptValue* Web_Open(QEN_Array* a, QEN_ScriptContext* c) {
  if (SystemHost* host = GetSystemHost()) host->OpenUrl(native_args::Text(a, 0));
  return native_args::ReturnBool(c, false);
}

QEN_ScriptValue* Web_Hide(QEN_Array*, QEN_ScriptContext*) {
  if (SystemHost* host = GetSystemHost()) host->WebHide();
  return nullptr;
}

QEN_ScriptValue* Web_New(QEN_Array*, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  WebView* view = host ? host->NewWebView(c) : nullptr;
  return native_args::ReturnHandle(c, view ? view->GetHandle() : 0);
}

WebView* ViewArg(QEN_Array* a, QEN_ScriptContext* c) {
  return native_args::NullableObject<WebView>(a, 0, c, kWebViewTypeMask, "WebView");
}

QEN_ScriptValue* Web_Init(QEN_Array* a, QEN_ScriptContext* c) {
  WebView* view = ViewArg(a, c);
  return native_args::ReturnBool(c, view && view->Init());
}

// A view deleted already is no longer in the game's list: nothing happens.
QEN_ScriptValue* Web_Delete(QEN_Array* a, QEN_ScriptContext*) {
  auto* view = static_cast<WebView*>(HandleLookup(native_args::Handle(a, 0), kWebViewTypeMask));
  SystemHost* host = GetSystemHost();
  if (view && host) host->DeleteWebView(view);
  return nullptr;
}

QEN_ScriptValue* Web_DoAction(QEN_Array* a, QEN_ScriptContext* c) {
  const uint32_t id = native_args::UInt(a, 1);
  QEN_ScriptValue* list_value = Value(a, 2);
  const QEN_ScriptList* list = list_value ? list_value->GetList() : nullptr;
  if (WebView* view = ViewArg(a, c)) view->DoAction(id, list);
  return NewScriptValueFor(c);
}

QEN_ScriptValue* Web_SetProperty(QEN_Array* a, QEN_ScriptContext* c) {
  const uint32_t id = native_args::UInt(a, 1);
  QEN_ScriptValue* value = Value(a, 2);
  if (WebView* view = ViewArg(a, c); view && value) view->SetProperty(id, *value);
  return nullptr;
}

QEN_ScriptValue* Web_GetProperty(QEN_Array* a, QEN_ScriptContext* c) {
  const uint32_t id = native_args::UInt(a, 1);
  WebView* view = ViewArg(a, c);
  QEN_ScriptValue* result = NewScriptValueFor(c);
  if (view && result) view->GetProperty(id, *result);
  return result;
}

}  // namespace

void RegisterWebNatives(NativeLibrary* library) {
  static const native_args::NativeRow kRows[] = {
      {"Web_Show", Web_Show, 1, 5, TYPE_BOOL},
      {"Web_ShowHTML", Web_ShowHTML, 1, 5, TYPE_BOOL},
      {"Web_Open", Web_Open, 1, 1, TYPE_BOOL},
      {"Web_Hide", Web_Hide, 0, 0, TYPE_VOID},
      {"Web_New", Web_New, 0, 0, TYPE_POINTER},
      {"Web_Init", Web_Init, 1, 1, TYPE_BOOL},
      {"Web_Delete", Web_Delete, 1, 1, TYPE_VOID},
      {"Web_DoAction", Web_DoAction, 2, 3, TYPE_VALUE},
      {"Web_SetProperty", Web_SetProperty, 3, 3, TYPE_VOID},
      {"Web_GetProperty", Web_GetProperty, 2, 2, TYPE_VALUE},
  };
  native_args::RegisterRows(library, kRows);
  static const native_args::ConstantRow kConstants[] = {
      {"WEB_X", WEB_X},
      {"WEB_Y", WEB_Y},
      {"WEB_W", WEB_W},
      {"WEB_H", WEB_H},
      {"WEB_RECT", WEB_RECT},
      {"WEB_SCALE", WEB_SCALE},
      {"WEB_VISIBLE", WEB_VISIBLE},
      {"WEB_ACTION_GO_FORWARD", WEB_ACTION_GO_FORWARD},
      {"WEB_ACTION_GO_BACK", WEB_ACTION_GO_BACK},
      {"WEB_ACTION_GO_HOME", WEB_ACTION_GO_HOME},
      {"WEB_ACTION_STOP", WEB_ACTION_STOP},
      {"WEB_ACTION_REFRESH", WEB_ACTION_REFRESH},
      {"WEB_ACTION_UPDATE", WEB_ACTION_UPDATE},
      {"WEB_ACTION_ENTER", WEB_ACTION_ENTER},
      {"WEB_ACTION_LEAVE", WEB_ACTION_LEAVE},
      {"WEB_ACTION_FOCUS_ENTER", WEB_ACTION_FOCUS_ENTER},
      {"WEB_ACTION_FOCUS_LEAVE", WEB_ACTION_FOCUS_LEAVE},
      {"WEB_ACTION_OPEN_URL", WEB_ACTION_OPEN_URL},
      {"WEB_ACTION_OPEN_HTML", WEB_ACTION_OPEN_HTML},
  };
  native_args::RegisterConstants(library, kConstants);
}
