// The engine-wide handle table. Scripts keep engine objects in 32-bit integers,
// so every object a script may hold is registered here and reached by handle.
// A handle is a slot index plus a generation count: once the object is
// unregistered its old handle never resolves again.
#pragma once
#include <cstdint>

using EngineHandle = uint32_t;

// Registers an object with its 64-bit type mask; returns a non-zero handle, or 0
// for a null object or when the table is full.
EngineHandle HandleRegister(void* object, uint64_t type_mask);
// The object when the handle is live and its type mask holds every bit of mask
// (mask 0 accepts any kind); else null.
void* HandleLookup(EngineHandle handle, uint64_t mask);
uint64_t HandleTypeMask(EngineHandle handle);
// The handle of a registered object, or 0.
EngineHandle HandleOf(const void* object);
void HandleUnregister(EngineHandle handle);
uint32_t HandleLiveCount();
