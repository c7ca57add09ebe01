// The application scene's set-up and decoding: the route pack read at Init,
// the centre the frame update moves the scene around, and floor ids decoded
// from material names.
#include <cstdint>
#include <string>

#include "foundation/core/log.h"
#include "render/qen_material.h"
#include "scene3d/ani_pack.h"
#include "scene3d/camera.h"
#include "scene3d/floor_types.h"
#include "scene3d/phy3d.h"
#include "scene3d/qen_scene_obj.h"
#include "scene3d/scene.h"

namespace {

constexpr int kFloorDigits = 10;
constexpr size_t kFloorWordCap = 256;

struct FloorPrefix {
  char mark;
  int32_t flag;
};
// Their fixed order: each is looked for once, in turn.
constexpr FloorPrefix kFloorPrefixes[] = {{'@', SCENE_FLOORID_MIRROR},
                                          {'#', SCENE_FLOORID_NOGRAVITY},
                                          {'!', SCENE_FLOORID_JUMP},
                                          {'&', SCENE_FLOORID_DEATH},
                                          {'%', SCENE_FLOORID_SHADOW}};

}  // namespace

bool Scene::Init(const QEN_String& name, const QEN_String& folder, QEN_Script* script, Render* render,
                 SceneSoundDevice* sound, SceneHost* host) {
  QEN_Scene::Init(name, folder, script, render, sound, host);
  if (!physics_world_) {
    physics_world_ = std::make_unique<Phy3DWorld>();
    physics_world_->value = 0;
    physics_world_->Init();
  }
  routes_ = std::make_unique<AniPack>();
  if (!routes_->Load(folder, QEN_String("routes"))) routes_.reset();
  return true;
}

Vec3 Scene::ChooseCentre(const QEN_Camera& camera) const {
  switch (update_mode_ & 0xff) {
    case 1: return fixed_centre_;
    case 2: return GetFocusObject() ? GetFocusObject()->GetPosition() : camera.eye;
    default: return camera.eye;
  }
}

int32_t Scene::GetFloorID(void* material) {
  if (!material) {
    Log("Scene::GetFloorID [error wrong material!]");
    return 0;
  }
  const QEN_String& name = static_cast<QEN_Material*>(material)->materialName;
  if (name.IsEmpty()) Log("Scene::GetFloorID [error wrong material name declaration!]");
  return DecodeFloorID(name.CStr());
}

int32_t Scene::DecodeFloorID(const char* name) {
  uint32_t id = 0;
  const char* p = name;
  for (const FloorPrefix& prefix : kFloorPrefixes)
    if (*p == prefix.mark) id |= static_cast<uint32_t>(prefix.flag), ++p;
  while (*p) {
    if (*p == '@') {
      ++p;
      // Unsigned, so ten digits wrap instead of overflowing.
      uint32_t number = 0;
      for (int n = 0; n < kFloorDigits && *p >= '0' && *p <= '9'; ++n, ++p) number = number * 10 + (*p - '0');
      id |= number;
    } else if (*p == '&') {
      ++p;
    } else {
      std::string word;
      while (*p && *p != '&' && *p != '@' && word.size() < kFloorWordCap) word += *p++;
      int32_t value = 0;
      FindFloorType(QEN_String(word.c_str()), &value);
      id |= static_cast<uint32_t>(value);
    }
  }
  return static_cast<int32_t>(id);
}

int32_t Scene::MakeFloorID(int32_t type, int32_t b, int32_t c) {
  const uint32_t high = (static_cast<uint32_t>(b) | static_cast<uint32_t>(c) * 256u) * 65536u;
  return static_cast<int32_t>(static_cast<uint32_t>(type) | high);
}
