#include "api/core/media_natives.h"

#include "api/core/native_args.h"
#include "api/core/system_host.h"
#include "api/render/render_host.h"
#include "render/render.h"

namespace media_natives {

using native_args::Value;

// The rectangle is set before the player looks at the file, so it stays set
// even when the file cannot be played.
QEN_ScriptValue* MMedia_Play(QEN_Array* a, QEN_ScriptContext* c) {
  int32_t offset_x = 0, offset_y = 0, width = 0, height = 0;
  RenderHost* render_host = GetRenderHost();
  if (const Render* r = render_host ? render_host->GetRender() : nullptr) {
    offset_x = r->Screen().offset2DX;
    offset_y = r->Screen().offset2DY;
    width = r->Screen().width;
    height = r->Screen().height;
  }
  auto int_or = [a](int32_t i, int32_t absent) { return Value(a, i) ? native_args::Int(a, i) : absent; };
  SystemHost* host = GetSystemHost();
  if (!host) return native_args::ReturnBool(c, false);
  host->SetVideoRect(int_or(1, 0) + offset_x, int_or(2, 0) + offset_y, int_or(3, width), int_or(4, height));
  return native_args::ReturnBool(c, host->PlayMedia(native_args::Text(a, 0)));
}

QEN_ScriptValue* MMedia_IsPlaying(QEN_Array*, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  return native_args::ReturnBool(c, host && host->IsMediaPlaying());
}

QEN_ScriptValue* MMedia_Stop(QEN_Array*, QEN_ScriptContext*) {
  if (SystemHost* host = GetSystemHost()) host->StopMedia();
  return nullptr;
}

}  // namespace media_natives
