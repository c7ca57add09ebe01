// The script runtime's error codes, one list for every place that raises or
// reports a runtime error (texts in script_context_errors.cpp), and the report
// for checks made outside the context, such as the typed-slot check.
#pragma once
#include <cstdint>

class QEN_ScriptContext;
class QEN_String;

enum ScriptRuntimeErrorCode : int32_t {
  SCRIPT_ERROR_TEXT = -1,
  SCRIPT_ERROR_STATE_NOT_EXISTS = 1,
  SCRIPT_ERROR_INDEX_NOT_LIST = 2,
  SCRIPT_ERROR_INDEX_OUT_OF_BOUNDS = 3,
  SCRIPT_ERROR_EMPTY_LIST = 4,
  SCRIPT_ERROR_WRITE_PROPERTY = 5,
  SCRIPT_ERROR_FUNCTION_NOT_EXISTS = 6,
  SCRIPT_ERROR_ACCESS_PROPERTY = 7,
  SCRIPT_ERROR_IN_NOT_LIST = 12,
  SCRIPT_ERROR_NOT_DICTIONARY = 13,
  SCRIPT_ERROR_NOT_DICTIONARY_KEY = 14,
  SCRIPT_ERROR_KEY_NOT_FOUND = 15,
  SCRIPT_ERROR_VOID_VALUE = 16,
  SCRIPT_ERROR_UNKNOWN_PROPERTY = 17,
  SCRIPT_ERROR_DIVISION_BY_ZERO = 18,
  SCRIPT_ERROR_NULL_ARGUMENT = 19,
  SCRIPT_ERROR_PRIVATE_VALUE = 20,
  SCRIPT_ERROR_PROTECTED_VALUE = 21,
  SCRIPT_ERROR_PRIVATE_FUNCTION = 22,
  SCRIPT_ERROR_PROTECTED_FUNCTION = 23,
  SCRIPT_ERROR_TYPE_MISMATCH = 24,
  SCRIPT_ERROR_ARGUMENTS_NOT_LIST = 25,
  SCRIPT_ERROR_STATE_NOT_FOUND = 26,
  SCRIPT_ERROR_READ_EXTERNAL = 29,
  SCRIPT_ERROR_LESS_ARGUMENTS = 30,
  SCRIPT_ERROR_OPERATOR_NOT_SUPPORTED = 32,
  SCRIPT_ERROR_RECURSION = 33,
  SCRIPT_ERROR_STACK_OVERBOUND = 35,
  SCRIPT_ERROR_CONSTANT_DECLARED = 36,
  SCRIPT_ERROR_UNKNOWN_PARAM = 37,
  SCRIPT_ERROR_GLOBAL_BY_REFERENCE = 38,
  SCRIPT_ERROR_PARAM_NUMBER = 39,
};
constexpr int32_t kScriptErrorLastCode = 39;
constexpr int32_t kScriptErrorMessageSize = 1024;

// Reported as an error (not a warning) at the context's current place; a null
// context reports nothing.
void ReportScriptRuntimeError(QEN_ScriptContext* context, ScriptRuntimeErrorCode code, const QEN_String& text1,
                              const QEN_String& text2);
