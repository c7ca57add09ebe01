// The render-operation queue: records appended to three byte buffers during a
// frame, walked by the renderer's flush, sorted for the transparent pass and
// discarded after it.
#include "render/render_queue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "render/render_resources.h"

namespace {

struct OpInfo {
  uint32_t size;
  int buffer;  // -1: chosen by the transparent flag (1 or 2); -2: refused
};

const OpInfo kOpInfo[RENDEROP_COUNT] = {
    {sizeof(RenderOpLine2D), 0},      {sizeof(RenderOpLine3D), 1},         {sizeof(RenderOpQuad3D), -1},
    {sizeof(RenderOpBillboard), -1},  {sizeof(RenderOpBox2D), 0},          {sizeof(RenderOpBox2D), 0},
    {sizeof(RenderOpBox2D), 0},       {sizeof(RenderOpBox2D), 0},          {sizeof(RenderOpTexQuad2D), 0},
    {sizeof(RenderOpFreeQuad2D), 0},  {sizeof(RenderOpTriangles2D), 0},    {0, -2},
    {sizeof(RenderOpTriangle3D), -1}, {sizeof(RenderOpTexQuad2D), 0},      {sizeof(RenderOpTexQuad2D), 0},
    {sizeof(RenderOpTexQuad2D), 0},   {sizeof(RenderOpTexQuad2D), 0},      {sizeof(RenderOpMeshDraw), -1},
    {sizeof(RenderOpWaterDraw), -1},  {0, -2},                             {sizeof(RenderOpText2D), 0},
    {sizeof(RenderOpMeshDraw2D), 0},  {sizeof(RenderOpRect), 0},           {sizeof(RenderOpRect), 1},
    {sizeof(RenderOpDepthTest), 0},   {sizeof(RenderOpDepthTest), 1},      {sizeof(RenderOpDepthTest), 2},
    {sizeof(RenderOpBlendMode), 0},   {sizeof(RenderOpBlendMode), 1},      {sizeof(RenderOpBlendMode), 2},
    {sizeof(RenderOpTexFilter2D), 0}, {sizeof(RenderOp), 1},               {sizeof(RenderOpUserPrimitive), -1},
    {sizeof(RenderOpPolyline2D), 0},  {sizeof(RenderOp), 1},
};

// Sort fields read by value: the record's type is known only by its op number.
RenderOp3DPrefix PrefixOf(const RenderOp* op) {
  RenderOp3DPrefix p;
  std::memcpy(&p, reinterpret_cast<const uint8_t*>(op) + sizeof(RenderOp), sizeof p);
  return p;
}

}  // namespace

uint32_t RenderOpSize(uint32_t type) { return type < RENDEROP_COUNT ? kOpInfo[type].size : 0; }

// The sort vector starts empty: a game that draws nothing transparent never
// needs it, and SortTransparent grows it.
RenderQueue::RenderQueue() = default;

RenderQueue::~RenderQueue() { Free(); }

void RenderQueue::Release(int i) {
  Discard(i == RENDER_BUFFER_OPAQUE, i == RENDER_BUFFER_TRANSPARENT, i == RENDER_BUFFER_2D);
  RenderOpBuffer& b = buffers_[i];
  MemFree(b.data);
  b.data = nullptr;
  b.allocated = b.capacity = b.used = 0;
}

void RenderQueue::Allocate() {
  for (int i = 0; i < RENDER_BUFFER_COUNT; ++i) {
    Release(i);
    RenderOpBuffer& b = buffers_[i];
    if (capacity_[i] == 0) continue;
    b.data = static_cast<uint8_t*>(MemAlloc(capacity_[i]));
    if (b.data) b.allocated = b.capacity = capacity_[i];
  }
}

void RenderQueue::Free() {
  for (int i = 0; i < RENDER_BUFFER_COUNT; ++i) Release(i);
  sorted_.clear();
  sorted_.shrink_to_fit();
}

RenderOp* RenderQueue::NewBufferRP(int index, uint32_t size, QEN_RenderTarget* target) {
  RenderOp* op = Reserve(index, size, target);
  if (op) mayOwn_[index] = true;
  return op;
}

RenderOp* RenderQueue::Reserve(int index, uint32_t size, QEN_RenderTarget* target) {
  if (index < 0 || index >= RENDER_BUFFER_COUNT) {
    Log("Render::NewBufferRP Type unknown");
    return nullptr;
  }
  if (size < sizeof(RenderOp)) return nullptr;
  size = (size + 7u) & ~7u;  // records hold pointers
  RenderOpBuffer& b = buffers_[index];
  if (static_cast<uint64_t>(b.used) + size >= b.capacity) {
    // Doubling, so that a frame of many records copies each byte a bounded
    // number of times (steps of a fixed size made the first big frame
    // quadratic).
    uint64_t grown = std::max<uint64_t>(uint64_t{b.allocated} * 2, kBufferStep);
    while (static_cast<uint64_t>(b.used) + size >= grown) grown *= 2;
    grown = std::min<uint64_t>(grown, 0x7fffffffu);
    if (static_cast<uint64_t>(b.used) + size >= grown) return nullptr;
    auto* data = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(grown)));
    if (!data) return nullptr;
    if (b.data) std::memcpy(data, b.data, b.allocated);
    MemFree(b.data);
    b.data = data;
    b.allocated = b.capacity = static_cast<uint32_t>(grown);
  }
  auto* op = reinterpret_cast<RenderOp*>(b.data + b.used);
  std::memset(op, 0, size);
  b.used += size;
  b.peakUsed = std::max(b.peakUsed, b.used);
  op->target = target;
  op->size = size;
  return op;
}

RenderOp* RenderQueue::NewRecord(uint32_t type, bool transparent, QEN_RenderTarget* target) {
  if (type >= RENDEROP_COUNT || kOpInfo[type].buffer == -2) return nullptr;
  int index = kOpInfo[type].buffer;
  if (index == -1) index = transparent ? RENDER_BUFFER_TRANSPARENT : RENDER_BUFFER_OPAQUE;
  RenderOp* op = Reserve(index, kOpInfo[type].size, target);
  if (!op) return nullptr;
  op->type = type;
  if (type == RENDEROP_TRIANGLES2D || type == RENDEROP_POLYLINE2D) mayOwn_[index] = true;
  return op;
}

// Walks call this per record, so the used size is read afresh: a record may
// empty its buffer (the depth clear flushes the 2-D buffer).
RenderOp* RenderQueue::RecordAt(int index, uint32_t at) const {
  const RenderOpBuffer& b = buffers_[index];
  if (at + sizeof(RenderOp) > b.used) return nullptr;
  auto* op = reinterpret_cast<RenderOp*>(b.data + at);
  if (op->size < sizeof(RenderOp) || at + op->size > b.used) return nullptr;
  return op;
}

void RenderQueue::ForgetTexture(const QEN_Texture* texture) {
  auto forget = [texture](QEN_Texture*& slot) {
    if (slot == texture) slot = nullptr;
  };
  for (int i = 0; i < RENDER_BUFFER_COUNT; ++i) {
    for (uint32_t at = 0; RenderOp* op = RecordAt(i, at); at += op->size) {
      switch (op->type) {
        case RENDEROP_MULTITEXQUAD2D:
        case RENDEROP_TEXQUAD2D:
        case RENDEROP_QUADLIST_BEGIN:
        case RENDEROP_QUADLIST_ADD:
        case RENDEROP_QUADLIST_END:
          for (QEN_Texture*& t : static_cast<RenderOpTexQuad2D*>(op)->textures) forget(t);
          break;
        case RENDEROP_FREEQUAD2D: forget(static_cast<RenderOpFreeQuad2D*>(op)->texture); break;
        case RENDEROP_TRIANGLES2D: forget(static_cast<RenderOpTriangles2D*>(op)->texture); break;
        case RENDEROP_QUAD3D: forget(static_cast<RenderOpQuad3D*>(op)->texture); break;
        case RENDEROP_BILLBOARD: forget(static_cast<RenderOpBillboard*>(op)->texture); break;
        case RENDEROP_TRIANGLE3D: forget(static_cast<RenderOpTriangle3D*>(op)->texture); break;
        case RENDEROP_USERPRIMITIVE: forget(static_cast<RenderOpUserPrimitive*>(op)->texture); break;
        default: break;
      }
    }
  }
}

int RenderQueue::CompareAlphaOps(RenderOp* const* a, RenderOp* const* b) {
  RenderOp3DPrefix pa = PrefixOf(*a), pb = PrefixOf(*b);
  if (pa.sortKey != pb.sortKey) return pa.sortKey < pb.sortKey ? -1 : 1;
  if (pa.depth != pb.depth) return pa.depth > pb.depth ? -1 : 1;
  return 0;
}

size_t RenderQueue::SortTransparent() {
  // The sort vector grows with the buffer: no transparent record is dropped.
  size_t n = 0;
  for (uint32_t at = start_[RENDER_BUFFER_TRANSPARENT]; RenderOp* op = RecordAt(RENDER_BUFFER_TRANSPARENT, at);
       at += op->size) {
    if (n == sorted_.size()) sorted_.resize(sorted_.size() * 2 + 16, nullptr);
    sorted_[n++] = op;
  }
  std::sort(sorted_.begin(), sorted_.begin() + static_cast<std::ptrdiff_t>(n),
            [](RenderOp* a, RenderOp* b) { return CompareAlphaOps(&a, &b) < 0; });
  return n;
}

// Discarding frees the arrays that op-10 records own and never drew (records
// of another colour target) and the point copies of op-33 records, so they
// do not leak.
void RenderQueue::Discard(bool opaque, bool transparent, bool twoD) {
  const bool chosen[RENDER_BUFFER_COUNT] = {twoD, opaque, transparent};
  for (int i = 0; i < RENDER_BUFFER_COUNT; ++i) {
    if (!chosen[i]) continue;
    for (uint32_t at = start_[i]; RenderOp* op = mayOwn_[i] ? RecordAt(i, at) : nullptr; at += op->size) {
      if (op->type == RENDEROP_TRIANGLES2D) {
        auto* r = static_cast<RenderOpTriangles2D*>(op);
        MemFree(r->vertices);
        r->vertices = nullptr;
      } else if (op->type == RENDEROP_POLYLINE2D) {
        auto* r = static_cast<RenderOpPolyline2D*>(op);
        if (r->ownsPoints) MemFree(const_cast<float*>(r->points));
        r->points = nullptr;
        r->ownsPoints = 0;
      }
    }
    buffers_[i].used = start_[i];
    if (start_[i] == 0) mayOwn_[i] = false;
  }
}
