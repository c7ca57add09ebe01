// ScriptExternValue: the value record exchanged with plug-in libraries and host
// programs. Plug-ins are built for this engine on this platform, so the record
// has one 64-bit layout: kind, owned flag, padding, value, data pointer and
// class-name pointer, little-endian, 32 bytes. Plug-ins include this header.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

enum ScriptExternKind : int32_t {
  SCRIPT_EXTERN_VOID = 0,
  SCRIPT_EXTERN_BOOL = 1,
  SCRIPT_EXTERN_BYTE = 2,
  SCRIPT_EXTERN_UBYTE = 3,
  SCRIPT_EXTERN_SHORT = 4,
  SCRIPT_EXTERN_USHORT = 5,
  SCRIPT_EXTERN_INT = 6,
  SCRIPT_EXTERN_UINT = 7,
  SCRIPT_EXTERN_LONG = 8,
  SCRIPT_EXTERN_ULONG = 9,
  SCRIPT_EXTERN_HANDLE = 10,  // handle in value, owning context in data
  SCRIPT_EXTERN_FLOAT = 11,
  SCRIPT_EXTERN_DOUBLE = 12,
  SCRIPT_EXTERN_TEXT = 13,   // length in value, 8-bit text with its terminator in data
  SCRIPT_EXTERN_LIST = 14,   // count in value, array of records in data
  SCRIPT_EXTERN_BUFFER = 15, // size in value, bytes in data
  SCRIPT_EXTERN_OBJECT = 16, // object in value, class name text in class_name
  SCRIPT_EXTERN_WIDE_TEXT = 17,  // length in characters in value, UTF-16 text in data
};

struct ScriptExternValue {
  int32_t kind;
  // Set when data (or class_name) was allocated for this record and is freed with it.
  uint8_t owned;
  uint8_t reserved[3];
  // The number itself (1, 2, 4 or 8 bytes, a double in all 8), or the length or
  // count of a text, buffer or list, or the handle or object.
  union {
    int64_t i64;
    uint64_t u64;
    double f64;
    float f32;
    int32_t i32;
    uint32_t u32;
  } value;
  void* data;
  char* class_name;
};

static_assert(std::is_standard_layout_v<ScriptExternValue>);
static_assert(sizeof(ScriptExternValue) == 32);
static_assert(offsetof(ScriptExternValue, kind) == 0);
static_assert(offsetof(ScriptExternValue, owned) == 4);
static_assert(offsetof(ScriptExternValue, value) == 8);
static_assert(offsetof(ScriptExternValue, data) == 16);
static_assert(offsetof(ScriptExternValue, class_name) == 24);

// A plug-in function: one record per argument, the count, and a zeroed result
// record to fill.
using ScriptPluginFunction = void (*)(ScriptExternValue* arguments, int32_t count,
                                      ScriptExternValue* result);
