// The render-operation queue: records appended to three byte buffers during a
// frame and flushed in a fixed order (opaque 3-D in queue order, transparent
// 3-D sorted by key and back to front, then 2-D), plus the quad batch the 2-D
// flush drains between records.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "render/render.h"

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

// A record whose type the caller sets: it may own memory.
RenderOp* Render::NewBufferRP(int index, uint32_t size) {
  RenderOp* op = ReserveRecord(index, size);
  if (op) mayOwn_[index] = true;
  return op;
}

RenderOp* Render::ReserveRecord(int index, uint32_t size) {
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
  op->target = colorTargets_[0];
  op->size = size;
  return op;
}

RenderOp* Render::NewRenderOp(uint32_t type, bool transparent) {
  if (type >= RENDEROP_COUNT || kOpInfo[type].buffer == -2) return nullptr;
  int index = kOpInfo[type].buffer;
  if (index == -1) index = transparent ? RENDER_BUFFER_TRANSPARENT : RENDER_BUFFER_OPAQUE;
  RenderOp* op = ReserveRecord(index, kOpInfo[type].size);
  if (!op) return nullptr;
  op->type = type;
  if (type == RENDEROP_TRIANGLES2D || type == RENDEROP_POLYLINE2D) mayOwn_[index] = true;
  return op;
}

void Render::FreeBuffers() {
  for (int i = 0; i < RENDER_BUFFER_COUNT; ++i) {
    DiscardOperations(i == RENDER_BUFFER_OPAQUE, i == RENDER_BUFFER_TRANSPARENT, i == RENDER_BUFFER_2D);
    RenderOpBuffer& b = buffers_[i];
    MemFree(b.data);
    b.data = nullptr;
    b.allocated = b.capacity = b.used = 0;
  }
}

// The whole record at an offset, or null past the last one. Walks call this
// per record, so the used size is read afresh: a record may empty its buffer
// (the depth clear flushes the 2-D buffer).
RenderOp* Render::RecordAt(int index, uint32_t at) const {
  const RenderOpBuffer& b = buffers_[index];
  if (at + sizeof(RenderOp) > b.used) return nullptr;
  auto* op = reinterpret_cast<RenderOp*>(b.data + at);
  if (op->size < sizeof(RenderOp) || at + op->size > b.used) return nullptr;
  return op;
}

void Render::ForgetQueuedTexture(const QEN_Texture* texture) {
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
  for (QEN_Texture*& t : listOpening_.textures) forget(t);
}

void Render::ExecuteBuffer(int index) {
  for (uint32_t at = bufferStart_[index]; RenderOp* op = RecordAt(index, at);) {
    at += op->size;
    ExecuteRenderOp(op);
  }
}

int Render::CompareAlphaOps(RenderOp* const* a, RenderOp* const* b) {
  RenderOp3DPrefix pa = PrefixOf(*a), pb = PrefixOf(*b);
  if (pa.sortKey != pb.sortKey) return pa.sortKey < pb.sortKey ? -1 : 1;
  if (pa.depth != pb.depth) return pa.depth > pb.depth ? -1 : 1;
  return 0;
}

void Render::DrawAlphaOperations(bool sortTransparent) {
  RenderOpBuffer& opaque = buffers_[RENDER_BUFFER_OPAQUE];
  RenderOpBuffer& transparent = buffers_[RENDER_BUFFER_TRANSPARENT];
  if (opaque.used == 0 && transparent.used == 0) return;
  dirty2D = true;
  Setup3DStates();
  ExecuteBuffer(RENDER_BUFFER_OPAQUE);
  if (!sortTransparent || transparent.used == 0) return;

  // The sort vector grows with the buffer: no transparent record is dropped.
  size_t n = 0;
  for (uint32_t at = bufferStart_[RENDER_BUFFER_TRANSPARENT]; RenderOp* op = RecordAt(RENDER_BUFFER_TRANSPARENT, at);
       at += op->size) {
    if (n == sortVector_.size()) sortVector_.resize(sortVector_.size() * 2 + 16, nullptr);
    sortVector_[n++] = op;
  }
  if (n == 0) return;
  largestSort = std::max(largestSort, static_cast<int>(n));
  std::sort(sortVector_.begin(), sortVector_.begin() + static_cast<std::ptrdiff_t>(n),
            [](RenderOp* a, RenderOp* b) { return CompareAlphaOps(&a, &b) < 0; });
  for (size_t i = 0; i < n; ++i) ExecuteRenderOp(sortVector_[i]);
}

void Render::Draw2DOperations() {
  if (buffers_[RENDER_BUFFER_2D].used == 0) return;
  bool saved = false;
  Matrix savedView, savedProjection;
  if (dirty2D) {
    savedView = view_;
    savedProjection = projection_;
    saved = true;
    Setup2DStates();
  }
  for (uint32_t at = bufferStart_[RENDER_BUFFER_2D]; RenderOp* op = RecordAt(RENDER_BUFFER_2D, at);) {
    at += op->size;
    if (op->type != RENDEROP_TEXQUAD2D) DrawQuadBatch(nullptr);
    ExecuteRenderOp(op);
  }
  DrawQuadBatch(nullptr);
  if (dirty2D) {
    dirty2D = false;
    if (saved) {
      SetProjectionMatrix(savedProjection, true, false);
      SetViewMatrix(savedView, true);
    }
  }
}

void Render::FlushOperations(bool opaque, bool transparent, bool twoD, bool keep) {
  if (opaque || transparent) DrawAlphaOperations(transparent);
  if (twoD) Draw2DOperations();
  if (!keep) DiscardOperations(opaque, transparent, twoD);
}

// Discarding frees the arrays that op-10 records own and never drew (records
// of another colour target) and the point copies of op-33 records, so they
// do not leak.
void Render::DiscardOperations(bool opaque, bool transparent, bool twoD) {
  const bool chosen[RENDER_BUFFER_COUNT] = {twoD, opaque, transparent};
  for (int i = 0; i < RENDER_BUFFER_COUNT; ++i) {
    if (!chosen[i]) continue;
    for (uint32_t at = bufferStart_[i]; RenderOp* op = mayOwn_[i] ? RecordAt(i, at) : nullptr; at += op->size) {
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
    buffers_[i].used = bufferStart_[i];
    if (bufferStart_[i] == 0) mayOwn_[i] = false;
  }
}

// --- Quad batch: runs of op-13 rectangles with one texture and flag word go
// to the device in one indexed draw, from element 1000 of the shared buffers.

namespace {

constexpr uint32_t kBatchFirst = 1000;
constexpr uint32_t kBatchMaxVertices = 18996;
constexpr uint32_t kBatchMaxIndices = 18994;

}  // namespace

// Draws the pending batch (if any), unlocks the shared buffers and empties it.
void Render::DrawPendingBatch() {
  if (batchVertices_ != 0) {
    SetStreamSource(sharedVertices);
    SetIndexBuffer(sharedIndices);
    StageTextured(0, batchFlags_);
    SetTextureStageState(0, gfx::kTssTexCoordIndex, 0);
    SetTexture(0, batchTexture_);
    if (batchFlags_ & RENDEROP_FLAG_ADDITIVE) SetRenderState(gfx::kRsDestBlend, gfx::kBlendOne);
  }
  if (batchVertexPtr_ || batchIndexPtr_) {
    if (sharedVertices) sharedVertices->Unlock();
    if (sharedIndices) sharedIndices->Unlock();
  }
  if (batchVertices_ != 0) {
    Platform_DrawIndexedPrimitive(gfx::kPrimTriangleList, static_cast<int>(kBatchFirst), 0, batchVertices_,
                                  kBatchFirst, batchIndices_ / 3);
    SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
  }
  batchVertices_ = batchIndices_ = 0;
  batchVertexPtr_ = nullptr;
  batchIndexPtr_ = nullptr;
}

bool Render::LockBatch() {
  if (!sharedVertices || !sharedIndices || sharedVertexLock_ || sharedIndexLock_) return false;
  batchVertexPtr_ = static_cast<uint8_t*>(
      sharedVertices->Lock(kBatchFirst, (kSharedVertices - kBatchFirst) * sharedVertices->vertexSize));
  batchIndexPtr_ = static_cast<uint16_t*>(
      sharedIndices->Lock(kBatchFirst, (kSharedIndices - kBatchFirst) * sharedIndices->indexSize));
  if (batchVertexPtr_ && batchIndexPtr_) return true;
  sharedVertices->Unlock();
  sharedIndices->Unlock();
  batchVertexPtr_ = nullptr;
  batchIndexPtr_ = nullptr;
  return false;
}

void Render::DrawQuadBatch(RenderOp* record) {
  auto* r = static_cast<RenderOpTexQuad2D*>(record);
  bool same = r && r->textures[0] == batchTexture_ && r->flags == batchFlags_;
  if (!same) {
    DrawPendingBatch();
    if (!r) {
      batchTexture_ = nullptr;
      batchFlags_ = 0;
      return;
    }
    batchTexture_ = r->textures[0];
    batchFlags_ = r->flags;
  }
  // A full batch is drawn and a new one started with the same texture and
  // flags, so no quad is lost.
  if (batchVertices_ >= kBatchMaxVertices || batchIndices_ >= kBatchMaxIndices) DrawPendingBatch();
  if (!batchVertexPtr_ && !LockBatch()) return;

  uint16_t b = static_cast<uint16_t>(batchVertices_);
  const uint16_t quad[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                            static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3), static_cast<uint16_t>(b + 1)};
  std::memcpy(batchIndexPtr_ + batchIndices_, quad, sizeof quad);
  RenderVertex2D v[4];
  TexQuadVertices(*r, v);
  std::memcpy(batchVertexPtr_ + batchVertices_ * sizeof(RenderVertex2D), v, sizeof v);
  batchIndices_ += 6;
  batchVertices_ += 4;
  CountDrawn(4, 2);
}
