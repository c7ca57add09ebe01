// Counted memory: every engine allocation goes through these functions so the
// overlay, the banner and the shut-down statistics can report bytes in use.
#pragma once
#include <cstddef>
#include <cstdint>

using MemOutOfMemoryCallback = void (*)(void* argument);

int MemInit();
void MemEnd();
bool MemIsAccounting();

void* MemAlloc(size_t size);
void MemFree(void* block);
// Moves a block to a new size, counted as MemAlloc of the new block and MemFree
// of the old one; the C library may grow it in place or remap it instead of
// copying. Null (the old block kept and nothing counted) for size 0 or when the
// heap fails; a null block is MemAlloc.
void* MemResize(void* block, size_t size);
// MemAlloc of a block aligned to alignment (a power of two, at least the size
// of a pointer); MemFree releases it.
void* MemAllocAligned(size_t alignment, size_t size);

// Hooks for decoders that want calloc/realloc semantics; they count even while
// accounting is off.
void* MemCalloc(size_t count, size_t size);
void* MemRealloc(void* block, size_t size);
void MemDecoderFree(void* block);

uint32_t MemGetUsed();
int32_t MemGetMallocCount();
int32_t MemGetFreeCount();
void MemResetCounts();

// Byte counts of the machine's memory, saturated to 32 bits.
uint32_t MemGetTotalPhysical();
uint32_t MemGetAvailablePhysical();

void MemSetOutOfMemoryCallback(MemOutOfMemoryCallback callback, void* argument);
MemOutOfMemoryCallback MemGetOutOfMemoryCallback(void** argument = nullptr);

void EnableMutitheading(bool on);
bool MemIsMultithreading();
int32_t MemGetMultithreadingCount();
