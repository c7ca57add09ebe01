// A material: the device colour block, twelve texture stages in the order of
// the MAP_* constants, the mode that decides how the diffuse stages combine,
// and the switches the renderer reads when it sets up a draw.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/qen_string.h"
#include "foundation/maths/matrix.h"
#include "platform/gfx/gfx_types.h"
#include "render/render_resources.h"

enum QEN_MaterialStage : int32_t {
  MAP_AM = 0,
  MAP_DI = 1,
  MAP_SP = 2,
  MAP_SH = 3,
  MAP_SS = 4,
  MAP_SI = 5,
  MAP_OP = 6,
  MAP_FI = 7,
  MAP_BU = 8,
  MAP_RL = 9,
  MAP_RR = 10,
  MAP_DP = 11,
  MAP_STAGE_COUNT = 12,
};

// One texture of a stage and how the stage samples it.
struct QEN_MaterialMap {
  uint32_t addressU = 0, addressV = 0;  // device address modes: 1 wrap, 2 mirror, 3 clamp, 5 mirror once
  QEN_Texture* texture = nullptr;       // holds one reference
  uint32_t texCoordIndex = 0;
  Matrix matrix = Matrix::Identity();
  uint32_t flags = 0;  // bit 0: the stage applies the matrix

  // Everything but the matrix; takes a reference on the texture when asked.
  void CopyFrom(const QEN_MaterialMap& other, bool addReference);
};

class QEN_Material : public QEN_RenderObject {
 public:
  static constexpr uint64_t kTypeMask = 0x2000;
  QEN_Material() : QEN_RenderObject(RENDER_RESOURCE_MATERIAL, kTypeMask) {}
  ~QEN_Material() override { ReleaseTextures(); }
  QEN_Material(const QEN_Material&) = delete;
  QEN_Material& operator=(const QEN_Material&) = delete;

  void SetDiffuseColor(uint32_t argb) { colors.diffuse = Channels(argb); }
  void SetAmbientColor(uint32_t argb) { colors.ambient = Channels(argb); }
  void SetEmissiveColor(uint32_t argb) { colors.emissive = Channels(argb); }
  void SetSpecularColor(uint32_t argb) { colors.specular = Channels(argb); }
  void SetDiffuse(float a, float r, float g, float b) { colors.diffuse = {r, g, b, a}; }
  void SetAmbient(float a, float r, float g, float b) { colors.ambient = {r, g, b, a}; }
  void SetSpecular(float a, float r, float g, float b) { colors.specular = {r, g, b, a}; }
  void SetEmissive(float a, float r, float g, float b) { colors.emissive = {r, g, b, a}; }
  gfx::ColorValue GetDiffuse() const { return colors.diffuse; }
  gfx::ColorValue GetAmbient() const { return colors.ambient; }
  gfx::ColorValue GetSpecular() const { return colors.specular; }
  gfx::ColorValue GetEmissive() const { return colors.emissive; }
  uint32_t GetDiffuseColor() const { return Word(colors.diffuse); }
  uint32_t GetAmbientColor() const { return Word(colors.ambient); }
  uint32_t GetSpecularColor() const { return Word(colors.specular); }
  uint32_t GetEmissiveColor() const { return Word(colors.emissive); }

  void SetShininess(float x) { colors.power = x > 0 ? 10.0f - 10.0f * x : x; }
  bool SetMapEntryCount(int32_t stage, uint32_t count);
  // The entry a stage and entry number name; null when either is out of range.
  QEN_MaterialMap* GetMapEntry(int32_t stage, int32_t entry);
  // A new entry count that keeps the entries below both counts (their
  // textures' references move with them), releases the textures of dropped
  // ones and gives every entry an identity matrix. False, with the stage as
  // it was, when the new entries cannot be allocated.
  bool ResizeMapEntries(int32_t stage, uint32_t count);
  // The entry holds one reference of the new texture and gives back its hold
  // on the old one.
  void SetMapTexture(QEN_MaterialMap* map, QEN_Texture* texture);
  bool IsTransparent() const;
  uint32_t GetDiffuseTextureFlags() const;
  bool FindTexture(const QEN_Texture* texture, int32_t* stage, int32_t* entry) const;
  void UpdateTextures();
  void ReleaseTextures();
  void CopyTo(QEN_Material* other) const;

  uint32_t flags = 0;    // bit 0: transparent when nothing else decides
  gfx::Material colors;  // the colour block handed to the device
  QEN_String materialName;
  int32_t mode = -1;  // 1 fixed diffuse combination, 0/16 one stage per diffuse entry
  std::vector<QEN_MaterialMap> stages[MAP_STAGE_COUNT];
  bool twoSided = false;
  bool switch2 = false;
  float alpha = 0.0f;  // the renderer swaps in the drawn object's alpha while it sets up a draw
  int32_t layerBlend = 0;
  QEN_String name1, pixelShaderName, name3;
  QEN_Shader* vertexShader = nullptr;
  QEN_Shader* pixelShader = nullptr;

  // Renderer-only extras.
  float factor = 0.0f;  // the renderer's material sets 1.0
  bool isDefault = false;
  std::vector<QEN_MaterialMap> secondMaps, shaderMaps;
  QEN_MaterialMap* environmentMap = nullptr;

 private:
  static gfx::ColorValue Channels(uint32_t argb) {
    return {((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f, (argb & 255) / 255.0f,
            ((argb >> 24) & 255) / 255.0f};
  }
  static uint32_t Word(const gfx::ColorValue& c);
};
