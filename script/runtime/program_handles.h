// Handles of the compiled program's own records (properties, values, bodies,
// parameters, member accesses, accessors, expressions, conditions, if
// branches, sentences and value payloads) for scripts that look at their own
// program. A record gets its handle the first time a script is given it and
// loses it when the runtime frees the record, so a number a script kept can
// never reach freed memory. Classes keep their own handle (ScriptClassHandle).
#pragma once
#include <cstdint>

#include "foundation/core/handle_table.h"

// Every program handle carries this bit; the kind sits in a group bit and a
// four-bit code, so one kind is never taken for another.
constexpr uint64_t kProgramHandleBit = 1ull << 32;
constexpr uint64_t kProgramValueGroup = 1ull << 28;     // properties and values
constexpr uint64_t kProgramBodyGroup = 1ull << 29;      // states and functions
constexpr uint64_t kProgramSentenceGroup = 1ull << 31;  // sentences, coded by node class
constexpr int kProgramCodeShift = 23;

enum class ProgramKind : uint8_t {
  kProperty,
  kValue,
  kState,
  kFunction,
  kParameter,
  kAddress,
  kAccessors,
  kExpression,
  kCondition,
  kIfBranch,
  kPayload,  // what a value's payload word addresses
  kNative,   // a native a call or an accessor is bound to (never read through)
  kSentence,
};

// The exact type mask of a kind; sentences add their node class (Shape()).
uint64_t ProgramKindMask(ProgramKind kind, uint8_t shape = 0);
// The group a kind belongs to (its own mask when it has none).
uint64_t ProgramGroupMask(ProgramKind kind);

// The handle of a record, registered under mask on first request; 0 for null.
// A record another family registered keeps that registration and its handle.
EngineHandle ProgramHandle(const void* object, uint64_t mask);
// The record behind a handle whose mask is exactly mask, or null.
void* ProgramObject(EngineHandle handle, uint64_t mask);
// The record behind a handle of any kind of a group (ProgramGroupMask of a
// property, a state or a sentence), or null.
void* ProgramObjectInGroup(EngineHandle handle, uint64_t group);

// Drops the record's program handle, if it has one. Cheap until the first
// program handle is made.
void ForgetProgramHandle(const void* object);
