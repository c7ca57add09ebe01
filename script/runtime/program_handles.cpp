#include "script/runtime/program_handles.h"

#include <atomic>

namespace {

// Set by the first program handle: until then freeing a record costs no lookup.
std::atomic<bool> g_program_handles_made{false};

}  // namespace

uint64_t ProgramGroupMask(ProgramKind kind) {
  switch (kind) {
    case ProgramKind::kProperty:
    case ProgramKind::kValue: return kProgramHandleBit | kProgramValueGroup;
    case ProgramKind::kState:
    case ProgramKind::kFunction: return kProgramHandleBit | kProgramBodyGroup;
    case ProgramKind::kSentence: return kProgramHandleBit | kProgramSentenceGroup;
    default: return ProgramKindMask(kind);
  }
}

uint64_t ProgramKindMask(ProgramKind kind, uint8_t shape) {
  uint64_t code = 0;
  switch (kind) {
    case ProgramKind::kProperty:
    case ProgramKind::kState: code = 1; break;
    case ProgramKind::kValue:
    case ProgramKind::kFunction: code = 2; break;
    case ProgramKind::kSentence: code = shape & 0xF; break;
    default:
      // Kinds without a group take the codes after the grouped ones.
      code = static_cast<uint64_t>(kind) - static_cast<uint64_t>(ProgramKind::kParameter) + 1;
      return kProgramHandleBit | (code << kProgramCodeShift);
  }
  return ProgramGroupMask(kind) | (code << kProgramCodeShift);
}

EngineHandle ProgramHandle(const void* object, uint64_t mask) {
  if (!object) return 0;
  if (EngineHandle known = HandleOf(object)) {
    uint64_t known_mask = HandleTypeMask(known);
    if (known_mask == mask || !(known_mask & kProgramHandleBit)) return known;
    // A record freed without notice left its address to a new one: the old
    // number must not name the newcomer.
    HandleUnregister(known);
  }
  g_program_handles_made.store(true, std::memory_order_relaxed);
  return HandleRegister(const_cast<void*>(object), mask);
}

void* ProgramObject(EngineHandle handle, uint64_t mask) {
  if (!handle || HandleTypeMask(handle) != mask) return nullptr;
  return HandleLookup(handle, mask);
}

void* ProgramObjectInGroup(EngineHandle handle, uint64_t group) {
  if (!handle) return nullptr;
  uint64_t mask = HandleTypeMask(handle);
  if (!(mask & kProgramHandleBit) || (mask & group) != group) return nullptr;
  // A kind outside the groups is its own group: its code bits alone would
  // also match a grouped kind's code.
  constexpr uint64_t kGroups = kProgramValueGroup | kProgramBodyGroup | kProgramSentenceGroup;
  if (!(group & kGroups) && mask != group) return nullptr;
  return HandleLookup(handle, mask);
}

void ForgetProgramHandle(const void* object) {
  if (!object || !g_program_handles_made.load(std::memory_order_relaxed)) return;
  EngineHandle handle = HandleOf(object);
  if (handle && (HandleTypeMask(handle) & kProgramHandleBit)) HandleUnregister(handle);
}
