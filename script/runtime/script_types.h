// The shared vocabulary of the script runtime and the compiler: value type
// codes, the flag bits of a value, and the kind codes of expression and
// sentence nodes. Compiled class files store these numbers, so they never change.
#pragma once
#include <cstdint>

// Type codes: scripts see them as the TYPE_* constants.
enum ScriptTypeCode : uint8_t {
  TYPE_UNDEFINED = 0,
  TYPE_BOOL = 1,
  TYPE_UBYTE = 2,
  TYPE_BYTE = 3,
  TYPE_USHORT = 4,
  TYPE_SHORT = 5,
  TYPE_UINT = 6,
  TYPE_INT = 7,
  TYPE_ULONG = 8,
  TYPE_LONG = 9,
  TYPE_FLOAT = 10,
  TYPE_DOUBLE = 11,
  TYPE_POINTER = 12,
  TYPE_STRING = 13,
  TYPE_LIST = 14,
  TYPE_BUFFER = 15,
  TYPE_LIST_VALUES = 16,
  TYPE_OBJECT = 17,
  TYPE_VOID = 30,
  TYPE_VALUE = 31,
};

// First flag byte of a value.
constexpr uint8_t SCRIPT_SAFETYPE_PUBLIC = 0;
constexpr uint8_t SCRIPT_SAFETYPE_PRIVATE = 1;
constexpr uint8_t SCRIPT_SAFETYPE_PROTECTED = 2;
constexpr uint8_t SCRIPT_SAFETYPE_HIDDEN = 3;
constexpr uint8_t SCRIPT_SAFETYPE_MASK = 0x03;
constexpr uint8_t SCRIPT_FLAG_GLOBAL = 0x04;
constexpr uint8_t SCRIPT_FLAG_EXTERNAL = 0x08;
constexpr uint8_t SCRIPT_REF_MASK = 0x70;
// Set while a release mechanism owns the value: it waits in the release list,
// is a temporary of an interpreter step, or rests in the free pool.
constexpr uint8_t SCRIPT_FLAG_QUEUED = 0x80;

// Reference kinds (bits 4-6 of the first flag byte).
constexpr uint8_t SCRIPT_REF_NONE = 0x00;
constexpr uint8_t SCRIPT_REF_PROPERTY = 0x10;
constexpr uint8_t SCRIPT_REF_FUNCTION = 0x20;
constexpr uint8_t SCRIPT_REF_THIS = 0x30;
constexpr uint8_t SCRIPT_REF_LIST_ELEMENT = 0x40;  // an item of a list reached by member access
constexpr uint8_t SCRIPT_REF_SENTENCE = 0x50;
constexpr uint8_t SCRIPT_REF_GLOBAL = 0x60;
constexpr uint8_t SCRIPT_REF_ELEMENT = 0x70;  // a character or byte, for writing

// Second flag byte.
constexpr uint8_t SCRIPT_FLAG2_TYPED = 0x20;
constexpr uint8_t SCRIPT_FLAG2_CONSTANT = 0x40;
constexpr uint8_t SCRIPT_FLAG2_PROPERTY_SLOT = 0x80;

// Property indexes with this bit name a body local.
constexpr uint16_t SCRIPT_LOCAL_INDEX_BIT = 0x8000;

// Expression node kinds.
enum ScriptOpKind : uint8_t {
  SCRIPT_OP_NOP = 0,
  SCRIPT_OP_ADD = 1,
  SCRIPT_OP_SUB = 2,
  SCRIPT_OP_MUL = 3,
  SCRIPT_OP_DIV = 4,
  SCRIPT_OP_EQUAL = 5,
  SCRIPT_OP_GREAT = 6,
  SCRIPT_OP_LESS = 7,
  SCRIPT_OP_GREATEQUAL = 8,
  SCRIPT_OP_LESSEQUAL = 9,
  SCRIPT_OP_NOTEQUAL = 10,
  SCRIPT_OP_LOGAND = 11,
  SCRIPT_OP_LOGOR = 12,
  SCRIPT_OP_LOGNOT = 13,
  SCRIPT_OP_MOD = 14,
  SCRIPT_OP_XOR = 15,
  SCRIPT_OP_AND = 16,
  SCRIPT_OP_OR = 17,
  SCRIPT_OP_NOT = 18,
  SCRIPT_OP_RSHIFT = 19,
  SCRIPT_OP_LSHIFT = 20,
  SCRIPT_OP_IN = 21,
  SCRIPT_OP_POW = 22,
  SCRIPT_OP_NOP1 = 23,
  SCRIPT_OP_NOP2 = 24,
  SCRIPT_OP_EQUAL_CS = 25,
};
constexpr uint8_t SCRIPT_OP_LAST = SCRIPT_OP_EQUAL_CS;

// Sentence kinds.
enum ScriptSentenceKind : int32_t {
  SCRIPT_SENTENCE_REPEAT = 1,
  SCRIPT_SENTENCE_NOP = 2,
  SCRIPT_SENTENCE_ASSIGNATION_NORMAL = 3,
  SCRIPT_SENTENCE_ASSIGNATION_PLUSPLUS = 4,
  SCRIPT_SENTENCE_ASSIGNATION_MINUSMINUS = 5,
  SCRIPT_SENTENCE_ASSIGNATION_PLUSEQUAL = 6,
  SCRIPT_SENTENCE_ASSIGNATION_MINUSEQUAL = 7,
  SCRIPT_SENTENCE_ASSIGNATION_MULEQUAL = 8,
  SCRIPT_SENTENCE_ASSIGNATION_DIVEQUAL = 9,
  SCRIPT_SENTENCE_ASSIGNATION_BOREQUAL = 10,
  SCRIPT_SENTENCE_ASSIGNATION_BANDEQUAL = 11,
  SCRIPT_SENTENCE_ASSIGNATION_LSHEQUAL = 12,
  SCRIPT_SENTENCE_ASSIGNATION_RSHEQUAL = 13,
  SCRIPT_SENTENCE_ASSIGNATION_BXOREQUAL = 14,
  SCRIPT_SENTENCE_ASSIGNATION_LOREQUAL = 15,
  SCRIPT_SENTENCE_ASSIGNATION_LANDEQUAL = 16,
  SCRIPT_SENTENCE_ASSIGNATION_MODEQUAL = 17,
  SCRIPT_SENTENCE_ASSIGNATION_POWEQUAL = 18,
  SCRIPT_SENTENCE_CALL = 19,
  SCRIPT_SENTENCE_IFELSE = 20,
  SCRIPT_SENTENCE_FOR = 21,
  SCRIPT_SENTENCE_BREAK = 22,
  SCRIPT_SENTENCE_CONTINUE = 23,
  SCRIPT_SENTENCE_EXIT = 24,
  SCRIPT_SENTENCE_DOWHILE = 25,
  SCRIPT_SENTENCE_SWITCH = 26,
  SCRIPT_SENTENCE_RETURN = 27,
  SCRIPT_SENTENCE_BLOCK = 28,
  SCRIPT_SENTENCE_CALL_CALL = 29,
  SCRIPT_SENTENCE_CALL_IMPLEMENTS = 30,
  SCRIPT_SENTENCE_CALL_CHANGE = 31,
  SCRIPT_SENTENCE_CALL_STATE = 32,
  SCRIPT_SENTENCE_CALL_SET = 33,
  SCRIPT_SENTENCE_CALL_UNSET = 34,
  SCRIPT_SENTENCE_CALL_CLEAR = 35,
  SCRIPT_SENTENCE_CALL_GET = 36,
  SCRIPT_SENTENCE_CALL_INSTANCEOF = 37,
  SCRIPT_SENTENCE_CALL_SIZEOF = 38,
  SCRIPT_SENTENCE_CALL_TYPEOF = 39,
  SCRIPT_SENTENCE_CALL_EVAL = 40,
  SCRIPT_SENTENCE_CALL_RUN = 41,
  SCRIPT_SENTENCE_CALLSTATE = 42,
  SCRIPT_SENTENCE_BREAKSTATE = 43,
  SCRIPT_SENTENCE_VALUEIFELSE = 44,
  SCRIPT_SENTENCE_SELECT = 45,
  SCRIPT_SENTENCE_CAST = 46,
  SCRIPT_SENTENCE_NATIVE = 47,
};
constexpr int32_t SCRIPT_SENTENCE_LAST = SCRIPT_SENTENCE_NATIVE;

inline bool IsAssignationKind(int32_t kind) {
  return kind >= SCRIPT_SENTENCE_ASSIGNATION_NORMAL && kind <= SCRIPT_SENTENCE_ASSIGNATION_POWEQUAL;
}
inline bool IsCallKind(int32_t kind) {
  return kind == SCRIPT_SENTENCE_CALL ||
         (kind >= SCRIPT_SENTENCE_CALL_CALL && kind <= SCRIPT_SENTENCE_CALL_RUN);
}

// Reference kinds whose payload is a handle record, and those whose payload is
// an owned sentence; every other value's payload follows its type code.
inline bool ScriptRefOwnsHandleRecord(uint8_t ref) {
  return ref == SCRIPT_REF_PROPERTY || ref == SCRIPT_REF_THIS || ref == SCRIPT_REF_GLOBAL;
}
inline bool ScriptRefOwnsSentence(uint8_t ref) {
  return ref == SCRIPT_REF_FUNCTION || ref == SCRIPT_REF_SENTENCE;
}
