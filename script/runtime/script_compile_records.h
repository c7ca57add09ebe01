// Plain records of the compiler object: the compile switches and the record of
// a compile's first error. Members of QEN_Script; the game's system parameters
// write some switches between compiles.
#pragma once
#include <cstdint>

#include "foundation/core/qen_string.h"

// 8-bit flags; Reset gives the defaults that QEN_Script::Init restores.
struct ScriptCompileSwitches {
  void Reset() { *this = ScriptCompileSwitches(); }

  uint8_t type_juggling = 1;
  uint8_t string_case_compare = 0;
  uint8_t unknown_vars_as_globals = 0;
  uint8_t error_if_no_return = 1;
  uint8_t error_if_no_return_type = 1;
  uint8_t override_functions = 1;
  uint8_t constants_preserve = 0;
  uint8_t enable_use_of_api = 1;
  uint8_t reserved_are_identifiers = 0;
};

// The first error of a compile, or the last warning (code 0, no error flag).
// has_error is what tells an error apart: message 0 is a real error whose
// code is 0.
struct ScriptCompileErrorRecord {
  void Clear() { *this = ScriptCompileErrorRecord(); }

  QEN_String text;
  QEN_String folder;
  QEN_String file;
  QEN_String function;
  QEN_String package;
  int32_t column = 0;
  int32_t line = 0;
  int32_t code = 0;
  bool has_error = false;
};
