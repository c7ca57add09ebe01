// WaterSurface: the animated water of a water object. A square height field
// of 2^n x 2^n cells simulated as damped waves, turned every update into a
// vertex grid with normals and refracted texture coordinates, and drawn as
// one triangle strip with the material "waterMaterial".
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/maths/vector.h"
#include "render/drawables.h"

class QEN_IndexBuffer;
class QEN_Material;
class QEN_VertexBuffer;
class Render;

// Position, normal, diffuse colour and one texture-coordinate pair.
struct WaterVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t diffuse;
  float tu, tv;
};
static_assert(sizeof(WaterVertex) == 36);

class WaterSurface : public DrawableWater {
 public:
  static constexpr uint32_t kVertexFormat = 0x152;
  // Above 7 the 16-bit cell, vertex and index counts would overflow.
  static constexpr uint32_t kMaxLevel = 7;

  struct Cell {
    float height = 0.0f;
    float velocity = 0.0f;
  };

  WaterSurface() = default;
  ~WaterSurface() override { Release(); }
  WaterSurface(const WaterSurface&) = delete;
  WaterSurface& operator=(const WaterSurface&) = delete;

  // The cells are made first, so a surface without a renderer (or whose
  // buffers fail) still simulates; false when anything could not be made.
  bool Init(Render* render, float size_x, float size_y, float height, uint32_t level);
  // One simulation step and the vertex buffer rebuilt, seen from `eye`.
  void Update(const Vec3& eye, const Vec3& light_direction);
  void DrawWaterSurface() override;
  // The cell coordinates wrap with the mask.
  float GetHeight(uint32_t x, uint32_t y) const;
  float GetVelocity(uint32_t x, uint32_t y) const;
  // The strength is not used: every drop has the same fixed strength. The
  // wave speed stays as it was set.
  void DoDrop(uint32_t x, uint32_t y, float strength);
  // A drop at two successive draws of the engine's random generator.
  void DoRandomDrop(float strength);
  void Release();

  float size_x_ = 0.0f, size_y_ = 0.0f;
  float height_ = 0.0f;
  float u_scale_ = 1.0f, v_scale_ = 1.0f;
  float mean_ = 0.0f;
  float bowl_depth_ = 0.0f;
  float bowl_radius2_ = 0.0f;
  uint16_t level_ = 0, side_ = 0, cell_count_ = 0, mask_ = 0, index_count_ = 0, vertex_count_ = 0;
  std::vector<Cell> cells_;
  float wave_speed_ = 0.0f;
  uint8_t refraction_on_ = 0;
  Render* render_ = nullptr;
  QEN_IndexBuffer* index_buffer_ = nullptr;
  QEN_VertexBuffer* vertex_buffer_ = nullptr;
  QEN_Material* material_ = nullptr;

 private:
  Cell& At(uint32_t x, uint32_t y) { return cells_[((y & mask_) << level_) | (x & mask_)]; }
  const Cell& At(uint32_t x, uint32_t y) const { return cells_[((y & mask_) << level_) | (x & mask_)]; }
  bool MakeIndices();
  bool MakeMaterial();
  void Simulate();
  void BuildVertices(const Vec3& eye);
};

// The triangle strip over an n-sided grid: a spiral from the outer rows
// inwards, indices past the grid replaced by 0 (2 n^2 entries).
std::vector<uint16_t> WaterStripIndices(uint32_t side);
