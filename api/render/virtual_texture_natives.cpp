// The VirtualTexture family: pictures larger than a texture, kept as a grid
// of tile textures (or as one byte a pixel in mask mode), drawn as one image
// and read by normalised point. Handles resolve through the handle table; a
// wrong one is reported and the native answers its neutral value.
#include <cstdint>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/render/texture_font_host.h"
#include "render/texture/virtual_texture.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"

using native_args::Float;
using native_args::Int;
using native_args::Text;
using native_args::UInt;

namespace virtual_texture_natives {

namespace {

VirtualTexture* VtAt(QEN_Array* a, QEN_ScriptContext* c) {
  return native_args::NullableObject<VirtualTexture>(a, 0, c, VirtualTexture::kTypeMask, "VirtualTexture");
}

QEN_ScriptValue* ReturnVt(QEN_ScriptContext* c, VirtualTexture* vt) {
  return native_args::ReturnHandle(c, vt ? vt->handle : 0);
}

}  // namespace

QEN_ScriptValue* VirtualTexture_Load(QEN_Array* a, QEN_ScriptContext* c) {
  TextureFontHost* host = GetTextureFontHost();
  const QEN_String name = Text(a, 0);
  const int32_t kind = a && a->GetCount() > 1 ? Int(a, 1) : 0;
  VirtualTexture* vt = host ? host->LoadVirtualTexture(name, kind, c) : nullptr;
  if (!vt) {
    const QEN_String folder = host ? host->GetTexturePath() : QEN_String();
    const QEN_String text = QEN_String("VirtualTexture <") + folder + name + "> not found!";
    ReportScriptError(c, text.CStr());
  }
  return ReturnVt(c, vt);
}

QEN_ScriptValue* VirtualTexture_Create(QEN_Array* a, QEN_ScriptContext* c) {
  TextureFontHost* host = GetTextureFontHost();
  VirtualTexture* vt =
      host ? host->NewVirtualTexture(Text(a, 0), Int(a, 1), Int(a, 2), Int(a, 3), Int(a, 4), c) : nullptr;
  return ReturnVt(c, vt);
}

QEN_ScriptValue* VirtualTexture_Delete(QEN_Array* a, QEN_ScriptContext* c) {
  TextureFontHost* host = GetTextureFontHost();
  VirtualTexture* vt = VtAt(a, c);
  if (host && vt) host->DeleteVirtualTexture(vt);
  return nullptr;
}

QEN_ScriptValue* VirtualTexture_Draw(QEN_Array* a, QEN_ScriptContext* c) {
  if (VirtualTexture* vt = VtAt(a, c)) vt->Draw(Float(a, 1), Float(a, 2));
  return nullptr;
}

QEN_ScriptValue* VirtualTexture_GetWidth(QEN_Array* a, QEN_ScriptContext* c) {
  VirtualTexture* vt = VtAt(a, c);
  return native_args::ReturnInt(c, vt ? static_cast<int32_t>(vt->GetWidth()) : 0);
}

QEN_ScriptValue* VirtualTexture_GetHeight(QEN_Array* a, QEN_ScriptContext* c) {
  VirtualTexture* vt = VtAt(a, c);
  return native_args::ReturnInt(c, vt ? static_cast<int32_t>(vt->GetHeight()) : 0);
}

// The tile is locked for its read, and u or v of 1 reads the last pixel.
QEN_ScriptValue* VirtualTexture_GetColor(QEN_Array* a, QEN_ScriptContext* c) {
  VirtualTexture* vt = VtAt(a, c);
  return native_args::ReturnInt(c, vt ? static_cast<int32_t>(vt->GetColor(Float(a, 1), Float(a, 2))) : 0);
}

QEN_ScriptValue* VirtualTexture_SetScale(QEN_Array* a, QEN_ScriptContext* c) {
  if (VirtualTexture* vt = VtAt(a, c)) vt->SetScale(Float(a, 1), Float(a, 2));
  return nullptr;
}

QEN_ScriptValue* VirtualTexture_SetBorderColor(QEN_Array* a, QEN_ScriptContext* c) {
  if (VirtualTexture* vt = VtAt(a, c)) vt->SetBorderColor(UInt(a, 1));
  return nullptr;
}

QEN_ScriptValue* VirtualTexture_SetTexMap(QEN_Array* a, QEN_ScriptContext* c) {
  VirtualTexture* vt = VtAt(a, c);
  if (!vt) return nullptr;
  const int32_t column = Int(a, 1), row = Int(a, 2);
  const bool set =
      column >= 0 && row >= 0 &&
      vt->SetTile(static_cast<uint32_t>(column), static_cast<uint32_t>(row), Text(a, 3), Int(a, 4), Int(a, 5));
  if (!set) ReportScriptError(c, "Texture can't be loaded or indices are wrong");
  return nullptr;
}

QEN_ScriptValue* VirtualTexture_SetAdjustSize(QEN_Array* a, QEN_ScriptContext* c) {
  if (VirtualTexture* vt = VtAt(a, c)) vt->SetAdjustSize(Int(a, 1), Int(a, 2));
  return nullptr;
}

namespace {

const native_args::NativeRow kVirtualTextureNatives[] = {
    {"VirtualTexture_Load", VirtualTexture_Load, 1, 2, TYPE_POINTER},
    {"VirtualTexture_Create", VirtualTexture_Create, 5, 5, TYPE_POINTER},
    {"VirtualTexture_Delete", VirtualTexture_Delete, 1, 1, TYPE_VOID},
    {"VirtualTexture_Draw", VirtualTexture_Draw, 3, 3, TYPE_VOID},
    {"VirtualTexture_GetWidth", VirtualTexture_GetWidth, 1, 1, TYPE_INT},
    {"VirtualTexture_GetHeight", VirtualTexture_GetHeight, 1, 1, TYPE_INT},
    {"VirtualTexture_GetColor", VirtualTexture_GetColor, 3, 3, TYPE_INT},
    {"VirtualTexture_SetScale", VirtualTexture_SetScale, 3, 3, TYPE_VOID},
    {"VirtualTexture_SetBorderColor", VirtualTexture_SetBorderColor, 2, 2, TYPE_VOID},
    {"VirtualTexture_SetTexMap", VirtualTexture_SetTexMap, 6, 6, TYPE_VOID},
    {"VirtualTexture_SetAdjustSize", VirtualTexture_SetAdjustSize, 3, 3, TYPE_VOID},
};

}  // namespace

}  // namespace virtual_texture_natives

void RegisterVirtualTextureNatives(NativeLibrary* library) {
  using namespace virtual_texture_natives;
  native_args::RegisterRows(library, kVirtualTextureNatives);
}
