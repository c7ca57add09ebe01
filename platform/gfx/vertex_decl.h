// Where each vertex attribute comes from: a flexible vertex format code or a
// vertex declaration, both turned into one layout the pipeline fetches with.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gfx/gfx_types.h"
#include "platform/gfx/pixel_format.h"
#include "platform/gfx/ref_counted.h"

namespace gfx {

constexpr int kMaxTexCoordSets = 8;
constexpr int kMaxStreams = 16;

struct AttributeSource {
  int stream = -1;  // -1: the vertex has no such attribute
  uint32_t offset = 0;
  uint8_t type = kDeclUnused;
  bool present() const { return stream >= 0; }
};

struct VertexLayout {
  AttributeSource position;
  bool preTransformed = false;  // x, y in pixels, z, and 1/w given
  AttributeSource normal, diffuse, specular;
  AttributeSource tex[kMaxTexCoordSets];
  // Only vertex programs read these (skinning, tangent space).
  AttributeSource blendWeight, blendIndices, tangent, binormal;
  // Bytes of one element past its offset, per stream: the least stride that
  // keeps every read inside a vertex.
  uint32_t streamExtent[kMaxStreams] = {};
};

// Bytes an element of that declaration type occupies; 0 for types not read here.
uint32_t DeclTypeSize(uint8_t type);
// Reads one element into x, y, z, w with the unset ones 0, 0, 0, 1. A colour
// element comes out as r, g, b, a. Inline with copies of fixed size: every
// vertex of every draw reads its elements through here.
inline void FetchElement(const uint8_t* p, uint8_t type, float out[4]) {
  out[0] = out[1] = out[2] = 0.0f;
  out[3] = 1.0f;
  switch (type) {
    case kDeclFloat1: std::memcpy(out, p, 4); break;
    case kDeclFloat2: std::memcpy(out, p, 8); break;
    case kDeclFloat3: std::memcpy(out, p, 12); break;
    case kDeclFloat4: std::memcpy(out, p, 16); break;
    case kDeclColor: {  // stored as a little-endian ARGB word: B, G, R, A
      const float* unorm = Unorm8Table();
      out[0] = unorm[p[2]];
      out[1] = unorm[p[1]];
      out[2] = unorm[p[0]];
      out[3] = unorm[p[3]];
      break;
    }
    case kDeclUByte4:
      for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(p[i]);
      break;
    case kDeclUByte4N: {
      const float* unorm = Unorm8Table();
      for (int i = 0; i < 4; ++i) out[i] = unorm[p[i]];
      break;
    }
    default: break;
  }
}

bool LayoutFromFvf(uint32_t fvf, VertexLayout* out);

class VertexDecl : public RefCounted {
 public:
  static constexpr int kMaxElements = 64;
  // elements runs up to the end marker (stream 0xff), at most 64 before it.
  static Result Create(const VertexElement* elements, Ref<VertexDecl>* out);
  const VertexLayout& Layout() const { return layout_; }
  const std::vector<VertexElement>& Elements() const { return elements_; }

 private:
  VertexDecl() = default;
  VertexLayout layout_;
  std::vector<VertexElement> elements_;
};

}  // namespace gfx
