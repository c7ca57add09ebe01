#include "platform/gfx/vertex_decl.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/pixel_format.h"

namespace gfx {

namespace {

void Note(VertexLayout* layout, AttributeSource* slot, int stream, uint32_t offset, uint8_t type) {
  slot->stream = stream;
  slot->offset = offset;
  slot->type = type;
  uint32_t end = offset + DeclTypeSize(type);
  layout->streamExtent[stream] = std::max(layout->streamExtent[stream], end);
}

// Float count of texture coordinate set i of a flexible vertex format.
uint8_t FvfTexType(uint32_t fvf, int i) {
  static const uint8_t kTypes[4] = {kDeclFloat2, kDeclFloat3, kDeclFloat4, kDeclFloat1};
  return kTypes[(fvf >> (16 + 2 * i)) & 3];
}

// Position block sizes by the position bits (XYZ, XYZRHW, XYZB1..5).
uint32_t FvfPositionBytes(uint32_t fvf, bool* preTransformed) {
  *preTransformed = false;
  switch (fvf & kFvfPositionMask) {
    case 0x002: return 12;
    case 0x004: *preTransformed = true; return 16;
    case 0x006: return 16;
    case 0x008: return 20;
    case 0x00a: return 24;
    case 0x00c: return 28;
    case 0x00e: return 32;
    default: return 0;
  }
}

}  // namespace

uint32_t DeclTypeSize(uint8_t type) {
  switch (type) {
    case kDeclFloat1: return 4;
    case kDeclFloat2: return 8;
    case kDeclFloat3: return 12;
    case kDeclFloat4: return 16;
    case kDeclColor:
    case kDeclUByte4:
    case kDeclUByte4N: return 4;
    default: return 0;
  }
}

bool LayoutFromFvf(uint32_t fvf, VertexLayout* out) {
  VertexLayout layout;
  bool preTransformed = false;
  uint32_t offset = FvfPositionBytes(fvf, &preTransformed);
  if (offset == 0) return false;
  Note(&layout, &layout.position, 0, 0, preTransformed ? kDeclFloat4 : kDeclFloat3);
  layout.preTransformed = preTransformed;
  if (fvf & kFvfNormal) {
    Note(&layout, &layout.normal, 0, offset, kDeclFloat3);
    offset += 12;
  }
  if (fvf & kFvfPSize) offset += 4;
  if (fvf & kFvfDiffuse) {
    Note(&layout, &layout.diffuse, 0, offset, kDeclColor);
    offset += 4;
  }
  if (fvf & kFvfSpecular) {
    Note(&layout, &layout.specular, 0, offset, kDeclColor);
    offset += 4;
  }
  int sets = static_cast<int>((fvf & kFvfTexCountMask) >> kFvfTexCountShift);
  if (sets > kMaxTexCoordSets) return false;
  for (int i = 0; i < sets; ++i) {
    uint8_t type = FvfTexType(fvf, i);
    Note(&layout, &layout.tex[i], 0, offset, type);
    offset += DeclTypeSize(type);
  }
  layout.streamExtent[0] = offset;
  *out = layout;
  return true;
}

Result VertexDecl::Create(const VertexElement* elements, Ref<VertexDecl>* out) {
  if (!elements || !out) return Result::InvalidCall;
  Ref<VertexDecl> made(new VertexDecl());
  VertexLayout& layout = made->layout_;
  for (int i = 0;; ++i) {
    const VertexElement& e = elements[i];
    if (e.stream == 0xff) break;
    if (i >= kMaxElements || e.stream >= kMaxStreams || DeclTypeSize(e.type) == 0) return Result::InvalidCall;
    made->elements_.push_back(e);
    AttributeSource* slot = nullptr;
    if (e.usage == kDeclUsagePosition && e.usageIndex == 0) slot = &layout.position;
    else if (e.usage == kDeclUsagePositionT && e.usageIndex == 0) {
      slot = &layout.position;
      layout.preTransformed = true;
    } else if (e.usage == kDeclUsageNormal && e.usageIndex == 0) slot = &layout.normal;
    else if (e.usage == kDeclUsageColor && e.usageIndex == 0) slot = &layout.diffuse;
    else if (e.usage == kDeclUsageColor && e.usageIndex == 1) slot = &layout.specular;
    else if (e.usage == kDeclUsageTexCoord && e.usageIndex < kMaxTexCoordSets) slot = &layout.tex[e.usageIndex];
    else if (e.usage == kDeclUsageBlendWeight && e.usageIndex == 0) slot = &layout.blendWeight;
    else if (e.usage == kDeclUsageBlendIndices && e.usageIndex == 0) slot = &layout.blendIndices;
    else if (e.usage == kDeclUsageTangent && e.usageIndex == 0) slot = &layout.tangent;
    else if (e.usage == kDeclUsageBinormal && e.usageIndex == 0) slot = &layout.binormal;
    if (slot) Note(&layout, slot, e.stream, e.offset, e.type);
    else layout.streamExtent[e.stream] = std::max<uint32_t>(layout.streamExtent[e.stream], e.offset + DeclTypeSize(e.type));
  }
  made->elements_.push_back(kDeclEnd);
  *out = made;
  return Result::Ok;
}

}  // namespace gfx
