// RenderQueue: the frame's render operations, appended to three growable
// byte buffers (2-D, opaque 3-D, transparent 3-D) and walked when the frame
// is flushed. It knows records and their sizes, not how they are drawn.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/render_op.h"

class QEN_RenderTarget;
class QEN_Texture;

// One growable byte buffer of records.
struct RenderOpBuffer {
  uint64_t typeMask = 0x100000;
  uint32_t allocated = 0;
  uint8_t* data = nullptr;
  uint32_t capacity = 0;
  uint32_t used = 0;
  uint32_t peakUsed = 0;
};

class RenderQueue {
 public:
  static constexpr uint32_t kBufferStep = 8192;
  static constexpr uint32_t kDefaultCapacity = 131072;

  RenderQueue();
  ~RenderQueue();
  RenderQueue(const RenderQueue&) = delete;
  RenderQueue& operator=(const RenderQueue&) = delete;

  // The size a buffer is given when the renderer starts (0: grown on demand).
  void SetCapacity(int index, uint32_t bytes) { capacity_[index] = bytes; }
  uint32_t Capacity(int index) const { return capacity_[index]; }
  // Frees the buffers and allocates each at its start size.
  void Allocate();
  // Discards every record and frees the buffers and the sort memory.
  void Free();

  // A record of a type the caller sets; it may own memory.
  RenderOp* NewBufferRP(int index, uint32_t size, QEN_RenderTarget* target);
  // A zeroed record of a type in the buffer the type (and for some types the
  // transparent flag) picks; null for a refused type or when memory runs out.
  RenderOp* NewRecord(uint32_t type, bool transparent, QEN_RenderTarget* target);
  // The whole record at an offset, or null past the last one.
  RenderOp* RecordAt(int index, uint32_t at) const;
  // Where a buffer's walk starts.
  uint32_t Start(int index) const { return start_[index]; }
  bool Empty(int index) const { return buffers_[index].used == 0; }
  const RenderOpBuffer& Buffer(int index) const { return buffers_[index]; }

  // The transparent records sorted by key, then back to front; valid until
  // the next call. Returns how many there are.
  size_t SortTransparent();
  RenderOp* Sorted(size_t i) const { return sorted_[i]; }
  static int CompareAlphaOps(RenderOp* const* a, RenderOp* const* b);

  // Drops the records of the chosen buffers, freeing the memory records own.
  void Discard(bool opaque, bool transparent, bool twoD);
  // Clears the texture from every queued record that names it.
  void ForgetTexture(const QEN_Texture* texture);

 private:
  // Discards a buffer's records and frees its memory.
  void Release(int index);
  RenderOp* Reserve(int index, uint32_t size, QEN_RenderTarget* target);

  RenderOpBuffer buffers_[RENDER_BUFFER_COUNT];
  uint32_t capacity_[RENDER_BUFFER_COUNT] = {kDefaultCapacity, kDefaultCapacity, kDefaultCapacity};
  uint32_t start_[RENDER_BUFFER_COUNT] = {0, 0, 0};
  // Whether a buffer may hold a record owning memory (an op-10 array or an
  // op-33 copy), or one of a type not told: only those make discarding
  // walk the buffer's records.
  bool mayOwn_[RENDER_BUFFER_COUNT] = {false, false, false};
  std::vector<RenderOp*> sorted_;
};
