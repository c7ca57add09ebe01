// The shared token and lexer-state records.
#include "script/runtime/script_lexer_state.h"

bool IsClassSectionToken(int32_t kind) {
  switch (kind) {
    case KEYWORD_CLASS:
    case KEYWORD_PROPERTIES:
    case KEYWORD_STATE:
    case KEYWORD_FUNCTION:
    case KEYWORD_VIRTUAL:
    case KEYWORD_GLOBALS:
    case KEYWORD_DEFINES:
    case KEYWORD_CONSTANTS:
    case KEYWORD_EXTERNALS:
    case KEYWORD_PUBLIC:
    case KEYWORD_PRIVATE:
    case KEYWORD_PROTECTED:
    case KEYWORD_INLINE:
      return true;
    default:
      return false;
  }
}

void ScriptToken::Reset() {
  kind = TOKEN_NONE;
  text.Clear();
  real_value = 0.0;
  int_value = 0;
}

void ScriptLexerState::Reset() {
  // Assigning a fresh record clears every field and frees every text buffer.
  *this = ScriptLexerState();
}
