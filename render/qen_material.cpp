#include "render/qen_material.h"

#include <algorithm>
#include <new>

#include "foundation/containers/resource_system.h"
#include "render/render.h"

namespace {

// Textures and shaders alike: through their renderer, else the resource system.
void ReleaseOf(Render* owner, QEN_RenderObject* object) {
  if (!object) return;
  if (owner)
    owner->ReleaseResource(object);
  else
    ResourceSystem::Delete(object);
}

}  // namespace

void QEN_MaterialMap::CopyFrom(const QEN_MaterialMap& other, bool addReference) {
  addressU = other.addressU;
  addressV = other.addressV;
  texture = other.texture;
  texCoordIndex = other.texCoordIndex;
  flags = other.flags;
  if (addReference && texture && texture->refCount > 0) ++texture->refCount;
}

uint32_t QEN_Material::Word(const gfx::ColorValue& c) {
  auto byte = [](float v) { return static_cast<uint32_t>(static_cast<uint8_t>(static_cast<int>(v * 255.0f))); };
  return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

bool QEN_Material::SetMapEntryCount(int32_t stage, uint32_t count) {
  if (stage < 0 || stage >= MAP_STAGE_COUNT) return false;
  std::vector<QEN_MaterialMap>& list = stages[stage];
  list.clear();
  list.shrink_to_fit();
  try {
    list.resize(count);
  } catch (const std::bad_alloc&) {
    list.clear();
    return false;
  }
  return true;
}

QEN_MaterialMap* QEN_Material::GetMapEntry(int32_t stage, int32_t entry) {
  if (stage < 0 || stage >= MAP_STAGE_COUNT || entry < 0) return nullptr;
  std::vector<QEN_MaterialMap>& list = stages[stage];
  return static_cast<size_t>(entry) < list.size() ? &list[static_cast<size_t>(entry)] : nullptr;
}

bool QEN_Material::ResizeMapEntries(int32_t stage, uint32_t count) {
  if (stage < 0 || stage >= MAP_STAGE_COUNT) return false;
  std::vector<QEN_MaterialMap>& list = stages[stage];
  if (count == list.size()) return true;
  std::vector<QEN_MaterialMap> resized;
  try {
    resized.resize(count);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const size_t kept = std::min<size_t>(count, list.size());
  for (size_t i = 0; i < kept; ++i) resized[i].CopyFrom(list[i], false);
  for (size_t i = kept; i < list.size(); ++i) ReleaseOf(owner, list[i].texture);
  list.swap(resized);
  return true;
}

void QEN_Material::SetMapTexture(QEN_MaterialMap* map, QEN_Texture* texture) {
  if (!map) return;
  // Taken before the release, so that setting the texture an entry holds keeps it alive.
  if (texture && texture->refCount > 0) ++texture->refCount;
  QEN_Texture* old = map->texture;
  map->texture = texture;
  ReleaseOf(owner, old);
}

bool QEN_Material::IsTransparent() const {
  if (alpha != 0.0f) return true;
  if (mode == 1) return false;
  if (GetDiffuseTextureFlags() & TEXTURE_FLAG_ALPHA) return true;
  return (flags & 1) != 0;
}

uint32_t QEN_Material::GetDiffuseTextureFlags() const {
  const auto& diffuse = stages[MAP_DI];
  return !diffuse.empty() && diffuse[0].texture ? diffuse[0].texture->flags : 0;
}

bool QEN_Material::FindTexture(const QEN_Texture* texture, int32_t* stage, int32_t* entry) const {
  for (int32_t s = 0; s < MAP_STAGE_COUNT; ++s) {
    for (size_t e = 0; e < stages[s].size(); ++e) {
      if (stages[s][e].texture != texture) continue;
      if (stage) *stage = s;
      if (entry) *entry = static_cast<int32_t>(e);
      return true;
    }
  }
  return false;
}

void QEN_Material::UpdateTextures() {
  for (auto& list : stages)
    for (QEN_MaterialMap& map : list)
      if (map.texture) map.texture->Update();
}

void QEN_Material::ReleaseTextures() {
  for (auto& list : stages) {
    for (QEN_MaterialMap& map : list) ReleaseOf(owner, map.texture);
    list.clear();
  }
  ReleaseOf(owner, vertexShader);
  ReleaseOf(owner, pixelShader);
  vertexShader = pixelShader = nullptr;
}

void QEN_Material::CopyTo(QEN_Material* other) const {
  if (!other || other == this) return;
  other->flags = flags;
  other->colors = colors;
  other->materialName = materialName;
  other->mode = mode;
  other->twoSided = twoSided;
  other->switch2 = switch2;
  other->alpha = alpha;
  other->layerBlend = layerBlend;
  // Both materials release their shaders: the copy holds its own reference.
  auto share = [&](QEN_Shader* mine, QEN_Shader*& theirs) {
    if (theirs == mine) return;
    if (mine && mine->refCount > 0) ++mine->refCount;
    ReleaseOf(other->owner, theirs);
    theirs = mine;
  };
  share(vertexShader, other->vertexShader);
  share(pixelShader, other->pixelShader);
  for (int32_t s = 0; s < MAP_STAGE_COUNT; ++s) {
    if (!other->SetMapEntryCount(s, static_cast<uint32_t>(stages[s].size()))) continue;
    for (size_t e = 0; e < stages[s].size(); ++e) {
      other->stages[s][e].CopyFrom(stages[s][e], true);
      other->stages[s][e].matrix = stages[s][e].matrix;
    }
  }
}
