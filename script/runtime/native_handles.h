// Handle checks that natives apply to engine objects passed by scripts. A
// script holds an engine object as a 32-bit handle of the engine-wide handle
// table; these checks resolve it there and test the kind, always, whatever the
// debug flag says: a script integer must never become a wild pointer.
#pragma once
#include <cstdint>

#include "foundation/core/handle_table.h"

class QEN_ScriptContext;

// False for handle 0 and for a handle that does not resolve to a live object
// whose type mask holds every bit of both mask words.
bool Native_IsValidObject(EngineHandle handle, uint32_t mask_low, uint32_t mask_high);
// The same test: the type mask lives in the handle table, so there is no
// separate registry lookup to skip.
bool Native_HasTypeMask(EngineHandle handle, uint32_t mask_low, uint32_t mask_high);

// The object behind a handle of the given kind, or null after reporting
// "<kind> is Bad Pointer" to the calling context.
void* Native_GetObject(QEN_ScriptContext* context, EngineHandle handle, uint64_t mask,
                       const char* kind);
template <class T>
T* Native_GetObjectAs(QEN_ScriptContext* context, EngineHandle handle, uint64_t mask,
                      const char* kind) {
  return static_cast<T*>(Native_GetObject(context, handle, mask, kind));
}

// Reports "<kind> is Bad Pointer" through the game's script error report.
void Native_ReportBadPointer(QEN_ScriptContext* context, const char* kind);
