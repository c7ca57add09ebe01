// The Sprite3D class: the own look of a 3-D sprite (colour, texture, angle,
// size) and, through its base, every SceneObj method under the Sprite3D
// name. The own methods come first, so the two-argument SetAngle and the
// one-argument GetAngle are the sprite's own; four-argument SetAngle is the
// object's rotation.
#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "render/render_resources.h"
#include "scene3d/scene_sprite3d.h"
#include "script/runtime/native_library.h"
#include "script/runtime/script_types.h"

namespace sprite3d_natives {
namespace {

using Args = QEN_Array;
using Context = QEN_ScriptContext;
using Result = QEN_ScriptValue*;
using native_args::Float;

// The sprite behind the first argument: a handle only, never a path.
SceneSprite3D* SpriteAt(Args* a, Context* c) {
  void* object = Native_GetObject(c, native_args::Handle(a, 0), kSceneSprite3DTypeMask, "Sprite3D");
  return object ? static_cast<SceneSprite3D*>(static_cast<QEN_Object*>(object)) : nullptr;
}

Result SetColor(Args* a, Context* c) {
  if (SceneSprite3D* s = SpriteAt(a, c)) s->colour_ = native_args::UInt(a, 1);
  return nullptr;
}
Result GetColor(Args* a, Context* c) {
  SceneSprite3D* s = SpriteAt(a, c);
  return native_args::ReturnInt(c, s ? static_cast<int32_t>(s->colour_) : 0);
}

// The sprite holds no reference of its own: the texture is the scene's. A
// handle that is no texture leaves the sprite without one rather than
// holding something it cannot draw.
Result SetTexture(Args* a, Context* c) {
  SceneSprite3D* s = SpriteAt(a, c);
  if (!s) return nullptr;
  const EngineHandle h = native_args::Handle(a, 1);
  s->texture_ = h ? static_cast<QEN_Texture*>(HandleLookup(h, QEN_Texture::kTypeMask)) : nullptr;
  return nullptr;
}
Result GetTexture(Args* a, Context* c) {
  SceneSprite3D* s = SpriteAt(a, c);
  return native_args::ReturnHandle(c, s && s->texture_ ? HandleOf(s->texture_) : 0);
}

template <float SceneSprite3D::*Field>
Result SetScalar(Args* a, Context* c) {
  if (SceneSprite3D* s = SpriteAt(a, c)) s->*Field = Float(a, 1);
  return nullptr;
}
template <float SceneSprite3D::*Field>
Result GetScalar(Args* a, Context* c) {
  SceneSprite3D* s = SpriteAt(a, c);
  return native_args::ReturnFloat(c, s ? s->*Field : 0.0f);
}

constexpr int32_t V = TYPE_VOID, I = TYPE_INT, F = TYPE_FLOAT, P = TYPE_POINTER;
using S = SceneSprite3D;

const native_args::NativeRow kMethods[] = {
    {"SetColor", SetColor, 2, 2, V},
    {"GetColor", GetColor, 1, 1, I},
    {"SetTexture", SetTexture, 2, 2, V},
    {"GetTexture", GetTexture, 1, 1, P},
    {"SetAngle", SetScalar<&S::angle_>, 2, 2, V},
    {"GetAngle", GetScalar<&S::angle_>, 1, 1, F},
    {"SetWidth", SetScalar<&S::width_>, 2, 2, V},
    {"GetWidth", GetScalar<&S::width_>, 1, 1, F},
    {"SetHeight", SetScalar<&S::height_>, 2, 2, V},
    {"GetHeight", GetScalar<&S::height_>, 1, 1, F},
};
static_assert(sizeof(kMethods) / sizeof(kMethods[0]) == 10);

constexpr const char* kProperties[][3] = {
    {"color", "SetColor", "GetColor"}, {"texture", "SetTexture", "GetTexture"}, {"angle", "SetAngle", "GetAngle"},
    {"width", "SetWidth", "GetWidth"}, {"height", "SetHeight", "GetHeight"},
};

}  // namespace
}  // namespace sprite3d_natives

void RegisterSprite3DNatives(NativeLibrary* library) {
  using namespace sprite3d_natives;
  NativeClass* sprite = library->RegisterClass(QEN_String("Sprite3D"), 10, QEN_String());
  if (!sprite) return;
  for (const native_args::NativeRow& m : kMethods)
    sprite->AddMethod(QEN_String(m.name), m.callback, m.min_args, m.max_args, QEN_ScriptType(m.type, QEN_String()), 0);
  sprite->SetBase(library->FindClass(QEN_String("SceneObj")));
  for (const auto& p : kProperties) sprite->AddProperty(QEN_String(p[0]), QEN_String(p[1]), QEN_String(p[2]));
}
