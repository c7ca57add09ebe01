// QEN_SceneLight: the scene object that carries a light. Its record has the
// device's light layout and goes to the renderer unchanged.
#pragma once
#include "platform/gfx/gfx_types.h"
#include "scene3d/qen_scene_obj.h"

constexpr uint64_t kSceneLightTypeMask = 0x8000000;

class QEN_SceneLight : public QEN_SceneObj {
 public:
  explicit QEN_SceneLight(QEN_Scene* scene);
  ~QEN_SceneLight() override;

  // A bare light runs neither its script nor a scene update.
  void Move() override {}

  void SetType(uint32_t type) { light_.type = type; }
  uint32_t GetType() const { return light_.type; }
  void SetDiffuse(uint32_t argb) { light_.diffuse = Channels(argb); }
  void SetSpecular(uint32_t argb) { light_.specular = Channels(argb); }
  void SetAmbient(uint32_t argb) { light_.ambient = Channels(argb); }
  uint32_t GetDiffuse() const { return Word(light_.diffuse); }
  uint32_t GetSpecular() const { return Word(light_.specular); }
  uint32_t GetAmbient() const { return Word(light_.ambient); }
  // The light's place is the object's place.
  void SetPosition(const Vec3& p) override {
    position_ = p;
    light_.position[0] = p.x, light_.position[1] = p.y, light_.position[2] = p.z;
  }
  Vec3 GetPosition() const override { return Vec3(light_.position[0], light_.position[1], light_.position[2]); }
  void SetDirection(const Vec3& position, const Vec3& target);
  Vec3 GetDirection() const { return Vec3(light_.direction[0], light_.direction[1], light_.direction[2]); }
  void SetRange(float v) { light_.range = v; }
  float GetRange() const { return light_.range; }
  void SetFalloff(float v) { light_.falloff = v; }
  float GetFalloff() const { return light_.falloff; }
  void SetAttenuation0(float v) { light_.attenuation0 = v; }
  float GetAttenuation0() const { return light_.attenuation0; }
  void SetAttenuation1(float v) { light_.attenuation1 = v; }
  float GetAttenuation1() const { return light_.attenuation1; }
  void SetAttenuation2(float v) { light_.attenuation2 = v; }
  float GetAttenuation2() const { return light_.attenuation2; }
  void SetTheta(float v) { light_.theta = v; }
  float GetTheta() const { return light_.theta; }
  void SetPhi(float v) { light_.phi = v; }
  float GetPhi() const { return light_.phi; }
  const gfx::Light& GetLight() const { return light_; }

  Vec3 target_{0, 0, 0};
  float radius_ = 0.0f;
  uint8_t enabled_ = 1;
  uint8_t main_light_ = 0;

 private:
  static gfx::ColorValue Channels(uint32_t argb) {
    return {((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f, (argb & 255) / 255.0f,
            ((argb >> 24) & 255) / 255.0f};
  }
  static uint32_t Byte(float c) { return static_cast<uint32_t>(static_cast<int32_t>(c * 255.0f)) & 255u; }
  static uint32_t Word(const gfx::ColorValue& c) {
    return Byte(c.a) << 24 | Byte(c.r) << 16 | Byte(c.g) << 8 | Byte(c.b);
  }

  gfx::Light light_;
};
