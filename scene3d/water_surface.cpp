// The water surface's field, its simulation, its vertex grid and its draw.
// Cell coordinates are masked by a power of two, so neighbours wrap without
// division.
#include "scene3d/water_surface.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/maths/scalar_helpers.h"
#include "render/qen_material.h"
#include "render/render.h"

namespace {

struct WaterRefraction {
  float a, b;
  uint32_t colour;
};

// The refracted direction's coefficients for a cosine between view and
// normal, with a refractive index of 1.333; shared by every surface.
const std::array<WaterRefraction, 256>& WaterRefractionTable() {
  static const std::array<WaterRefraction, 256> table = [] {
    std::array<WaterRefraction, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const float c = static_cast<float>(i) / 256.0f;
      const float s = std::sin(std::acos(c));
      const float r = s / 1.333f;
      t[i].a = (s / r) * std::cos(std::asin(r)) - c;
      t[i].b = -(r / s);
      t[i].colour = 0xFF000000u;
    }
    return t;
  }();
  return table;
}

Vec3 WaterNormalised(const Vec3& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return length > 0.0f ? Vec3(v.x / length, v.y / length, v.z / length) : v;
}

float WaterDot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

std::vector<uint16_t> WaterStripIndices(uint32_t side) {
  const int32_t n = static_cast<int32_t>(side);
  const size_t total = 2u * side * side;
  std::vector<uint16_t> out;
  out.reserve(total);
  const auto emit = [&](int32_t a, int32_t b) {
    for (int32_t v : {a, b})
      if (out.size() < total) out.push_back(v >= 0 && v < n * n ? static_cast<uint16_t>(v) : 0);
  };
  // An odd side would step k past 0; the strip ends with its last index.
  int32_t r = 0, c = 0;
  for (int32_t k = n; k > 0 && out.size() < total; k -= 2) {
    for (int32_t i = 0; i < k; ++i, ++c) emit(n * r + c, n * (r + 1) + c);
    ++r;
    if (k > 1) {
      for (int32_t i = 0; i < k - 1; ++i, ++r) emit(n * r + c - 1, n * r + c - 2);
      c -= 2;
      for (int32_t i = 0; i < k - 1; ++i, --c) emit(n * (r - 1) + c, n * (r - 2) + c);
      r -= 2;
    }
    if (k > 2)
      for (int32_t i = 0; i < k - 2; ++i, --r) emit(n * r + c + 1, n * r + c + 2);
    r += 1, c += 2;
  }
  return out;
}

bool WaterSurface::Init(Render* render, float size_x, float size_y, float height, uint32_t level) {
  level = std::min(level, kMaxLevel);
  render_ = render;
  level_ = static_cast<uint16_t>(level);
  side_ = static_cast<uint16_t>(1u << level);
  mask_ = static_cast<uint16_t>(side_ - 1);
  cell_count_ = static_cast<uint16_t>(side_ * side_);
  vertex_count_ = cell_count_;
  index_count_ = static_cast<uint16_t>(2u * side_ * side_);
  size_x_ = size_x, size_y_ = size_y;
  height_ = height;
  u_scale_ = 1.0f / size_x, v_scale_ = 1.0f / size_y;
  bowl_depth_ = height;
  bowl_radius2_ = size_x * size_y;
  wave_speed_ = 0.25f;
  refraction_on_ = 1;
  (void)WaterRefractionTable();
  if (cells_.empty()) cells_.assign(cell_count_, Cell{});
  if (!render_ || !MakeIndices()) return false;
  vertex_buffer_ = render_->NewVertexBuffer(vertex_count_, sizeof(WaterVertex), kVertexFormat, false);
  if (!vertex_buffer_) return false;
  return MakeMaterial();
}

bool WaterSurface::MakeIndices() {
  index_buffer_ = render_->NewIndexBuffer(index_count_, gfx::kFmtIndex16);
  if (!index_buffer_) return false;
  const std::vector<uint16_t> indices = WaterStripIndices(side_);
  auto* locked = static_cast<uint16_t*>(index_buffer_->Lock(0, 0));
  if (!locked) return false;
  std::copy(indices.begin(), indices.end(), locked);
  index_buffer_->Unlock();
  return true;
}

bool WaterSurface::MakeMaterial() {
  material_ = render_->NewMaterial("waterMaterial");
  if (!material_) return false;
  material_->SetAmbientColor(0xFFFFFFFFu);
  material_->SetDiffuseColor(0xFFFFFFFFu);
  material_->SetEmissiveColor(0xFFFFFFFFu);
  material_->SetSpecularColor(0xFF373737u);
  material_->SetShininess(0.0f);
  material_->mode = 16;
  material_->SetMapEntryCount(MAP_DI, 1);
  material_->SetMapEntryCount(MAP_RL, 1);
  if (material_->stages[MAP_RL].empty()) return false;
  Matrix m;
  Matrix::SetScalingXYZ(0.1f, -0.1f, 1.0f, &m);
  Matrix::TranslateXYZ(0.5f, 0.5f, 0.0f, &m);
  material_->stages[MAP_RL][0].matrix = m;
  return true;
}

float WaterSurface::GetHeight(uint32_t x, uint32_t y) const { return cells_.empty() ? 0.0f : At(x, y).height; }

float WaterSurface::GetVelocity(uint32_t x, uint32_t y) const { return cells_.empty() ? 0.0f : At(x, y).velocity; }

void WaterSurface::DoDrop(uint32_t x, uint32_t y, float) {
  if (cells_.empty()) return;
  // The drop's own speed sizes its push only: simulated at 20 the waves
  // grow twentyfold each update, so the surface keeps its last set speed.
  constexpr float kDropSpeed = 20.0f;
  const float side = kDropSpeed * 0.125f * 5.0f, corner = kDropSpeed * 0.0625f * 5.0f;
  At(x, y).velocity -= 25.0f;
  At(x - 1, y).velocity -= side;
  At(x + 1, y).velocity -= side;
  At(x, y - 1).velocity -= side;
  At(x, y + 1).velocity -= side;
  At(x - 1, y - 1).velocity -= corner;
  At(x + 1, y - 1).velocity -= corner;
  At(x - 1, y + 1).velocity -= corner;
  At(x + 1, y + 1).velocity -= corner;
}

void WaterSurface::DoRandomDrop(float strength) {
  const auto x = static_cast<uint32_t>(RandomDraw());
  const auto y = static_cast<uint32_t>(RandomDraw());
  DoDrop(x, y, strength);
}

void WaterSurface::Update(const Vec3& eye, const Vec3&) {
  if (cells_.empty()) return;
  Simulate();
  BuildVertices(eye);
}

void WaterSurface::Simulate() {
  const float m = static_cast<float>(side_ >> 1);
  const float reach = bowl_radius2_ - bowl_depth_ * bowl_depth_;
  float total = 0.0f;
  for (uint32_t y = 0; y < side_; ++y) {
    for (uint32_t x = 0; x < side_; ++x) {
      Cell& cell = At(x, y);
      const float dx = static_cast<float>(x) - m, dy = static_cast<float>(y) - m;
      float target = 0.0f;
      if (reach > dx * dx + dy * dy) {
        target =
            (At(x - 1, y - 1).height + At(x + 1, y - 1).height + At(x - 1, y + 1).height + At(x + 1, y + 1).height +
             At(x - 1, y).height + At(x + 1, y).height + At(x, y - 1).height + At(x, y + 1).height) /
            12.0f;
      } else {
        cell = Cell{};
      }
      if (cell.velocity > 0.01f || cell.velocity < -0.01f) cell.velocity *= 0.99f;
      cell.velocity += (target - cell.height) * wave_speed_;
      total += cell.velocity + cell.height;
    }
  }
  mean_ = total / static_cast<float>(cell_count_);
}

void WaterSurface::BuildVertices(const Vec3& eye) {
  WaterVertex* out = nullptr;
  if (vertex_buffer_) out = static_cast<WaterVertex*>(vertex_buffer_->Lock(0, 0));
  const auto& table = WaterRefractionTable();
  const float steps = side_ > 1 ? static_cast<float>(side_ - 1) : 1.0f;
  const auto h = [this](uint32_t x, uint32_t y) { return At(x, y).height; };
  for (uint32_t y = 0; y < side_; ++y) {
    for (uint32_t x = 0; x < side_; ++x) {
      Cell& cell = At(x, y);
      cell.height = cell.height + cell.velocity - mean_;
      const float px = -size_x_ / 2.0f + static_cast<float>(x) * size_x_ / steps;
      const float py = -size_y_ / 2.0f + static_cast<float>(y) * size_y_ / steps;
      const float gx =
          (h(x - 1, y) - h(x + 1, y)) + (h(x - 1, y - 1) - h(x + 1, y + 1)) - (h(x + 1, y - 1) - h(x - 1, y + 1));
      const float gy =
          (h(x - 1, y - 1) - h(x + 1, y + 1)) + (h(x, y - 1) - h(x, y + 1)) + (h(x + 1, y - 1) - h(x - 1, y + 1));
      const Vec3 n = WaterNormalised(Vec3(gx, gy, 1.0f));
      const Vec3 v = WaterNormalised(Vec3(eye.x - px, eye.y - py, eye.z - cell.height));
      const int32_t i = std::clamp(TruncateToInt(WaterDot(v, n) * 255.0f), 0, 255);
      const WaterRefraction& e = table[static_cast<size_t>(i)];
      if (!out) continue;
      WaterVertex& vertex = out[(y << level_) | x];
      vertex = {px, py, cell.height, n.x, n.y, n.z, e.colour, u_scale_ * px, v_scale_ * py};
      if (!refraction_on_) continue;
      const Vec3 t((n.x * e.a + v.x) * e.b, (n.y * e.a + v.y) * e.b, (n.z * e.a + v.z) * e.b);
      const Vec3 q(px, py, cell.height - bowl_depth_);
      const float k = WaterDot(q, q) - bowl_radius2_;
      if (k >= 0.0f) {
        vertex.tu = u_scale_ * px + 0.5f, vertex.tv = v_scale_ * py + 0.5f;
        continue;
      }
      const float b2 = 2.0f * WaterDot(q, t);
      const float s = (std::sqrt(b2 * b2 - 4.0f * k) - b2) * 0.5f;
      vertex.tu = (t.x * s + px) * u_scale_ + 0.5f;
      vertex.tv = (t.y * s + py) * v_scale_ + 0.5f;
    }
  }
  if (out) vertex_buffer_->Unlock();
}

void WaterSurface::DrawWaterSurface() {
  if (!render_ || !vertex_buffer_ || !index_buffer_ || !material_ || index_count_ < 3) return;
  render_->ApplyMaterial(material_, false, 0, 0xFFFFFFFFu, true);
  render_->State().SetVertexFormat(kVertexFormat);
  render_->State().SetStreamSource(vertex_buffer_);
  render_->State().SetIndexBuffer(index_buffer_);
  render_->State().SetRenderState(gfx::kRsCullMode, gfx::kCullCcw);
  render_->Platform_DrawIndexedPrimitive(gfx::kPrimTriangleStrip, 0, 0, vertex_count_, 0, index_count_ - 2u);
}

void WaterSurface::Release() {
  cells_.clear();
  if (render_) {
    render_->ReleaseResource(index_buffer_);
    render_->ReleaseResource(vertex_buffer_);
    render_->ReleaseResource(material_);
  }
  index_buffer_ = nullptr;
  vertex_buffer_ = nullptr;
  material_ = nullptr;
}
