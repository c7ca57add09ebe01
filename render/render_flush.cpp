// The flush: the queued records executed in a fixed order (opaque 3-D in
// queue order, transparent 3-D sorted by key and back to front, then 2-D),
// with the quad batch the 2-D pass drains between records.
#include <algorithm>
#include <cstring>

#include "render/render.h"

void Render::ExecuteBuffer(int index) {
  for (uint32_t at = queue_.Start(index); RenderOp* op = queue_.RecordAt(index, at);) {
    at += op->size;
    ExecuteRenderOp(op);
  }
}

void Render::DrawAlphaOperations(bool sortTransparent) {
  if (queue_.Empty(RENDER_BUFFER_OPAQUE) && queue_.Empty(RENDER_BUFFER_TRANSPARENT)) return;
  dirty2D_ = true;
  Setup3DStates();
  ExecuteBuffer(RENDER_BUFFER_OPAQUE);
  if (!sortTransparent || queue_.Empty(RENDER_BUFFER_TRANSPARENT)) return;
  const size_t n = queue_.SortTransparent();
  if (n == 0) return;
  frame_.NoteSort(static_cast<int>(n));
  for (size_t i = 0; i < n; ++i) ExecuteRenderOp(queue_.Sorted(i));
}

void Render::Draw2DOperations() {
  if (queue_.Empty(RENDER_BUFFER_2D)) return;
  bool saved = false;
  Matrix savedView, savedProjection;
  if (dirty2D_) {
    savedView = view_;
    savedProjection = projection_;
    saved = true;
    Setup2DStates();
  }
  for (uint32_t at = queue_.Start(RENDER_BUFFER_2D); RenderOp* op = queue_.RecordAt(RENDER_BUFFER_2D, at);) {
    at += op->size;
    if (op->type != RENDEROP_TEXQUAD2D) DrawQuadBatch(nullptr);
    ExecuteRenderOp(op);
  }
  DrawQuadBatch(nullptr);
  if (dirty2D_) {
    dirty2D_ = false;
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
    SetStreamSource(sharedVertices_);
    SetIndexBuffer(sharedIndices_);
    StageTextured(0, batchFlags_);
    SetTextureStageState(0, gfx::kTssTexCoordIndex, 0);
    SetTexture(0, batchTexture_);
    if (batchFlags_ & RENDEROP_FLAG_ADDITIVE) SetRenderState(gfx::kRsDestBlend, gfx::kBlendOne);
  }
  if (batchVertexPtr_ || batchIndexPtr_) {
    if (sharedVertices_) sharedVertices_->Unlock();
    if (sharedIndices_) sharedIndices_->Unlock();
  }
  if (batchVertices_ != 0) {
    Platform_DrawIndexedPrimitive(gfx::kPrimTriangleList, static_cast<int>(kBatchFirst), 0, batchVertices_, kBatchFirst,
                                  batchIndices_ / 3);
    SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
  }
  batchVertices_ = batchIndices_ = 0;
  batchVertexPtr_ = nullptr;
  batchIndexPtr_ = nullptr;
}

bool Render::LockBatch() {
  if (!sharedVertices_ || !sharedIndices_ || sharedVertexLock_ || sharedIndexLock_) return false;
  batchVertexPtr_ = static_cast<uint8_t*>(
      sharedVertices_->Lock(kBatchFirst, (kSharedVertices - kBatchFirst) * sharedVertices_->vertexSize));
  batchIndexPtr_ = static_cast<uint16_t*>(
      sharedIndices_->Lock(kBatchFirst, (kSharedIndices - kBatchFirst) * sharedIndices_->indexSize));
  if (batchVertexPtr_ && batchIndexPtr_) return true;
  sharedVertices_->Unlock();
  sharedIndices_->Unlock();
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
  const uint16_t quad[6] = {b,
                            static_cast<uint16_t>(b + 1),
                            static_cast<uint16_t>(b + 2),
                            static_cast<uint16_t>(b + 2),
                            static_cast<uint16_t>(b + 3),
                            static_cast<uint16_t>(b + 1)};
  std::memcpy(batchIndexPtr_ + batchIndices_, quad, sizeof quad);
  RenderVertex2D v[4];
  TexQuadVertices(*r, v);
  std::memcpy(batchVertexPtr_ + batchVertices_ * sizeof(RenderVertex2D), v, sizeof v);
  batchIndices_ += 6;
  batchVertices_ += 4;
  CountDrawn(4, 2);
}

void Render::ForgetQueuedTexture(const QEN_Texture* texture) {
  queue_.ForgetTexture(texture);
  for (QEN_Texture*& t : listOpening_.textures)
    if (t == texture) t = nullptr;
}
