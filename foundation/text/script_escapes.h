#pragma once

#include <cstdint>

// The one-letter escapes of the script language's texts, shared by the
// compiler's tokenizer and the JSON reader, which reads texts by the same
// rules. 0 for a letter that is no such escape.
inline uint8_t ScriptEscapeValue(uint32_t c) {
  switch (c) {
    case 'a': return 7;
    case 'b': return 8;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    case '\\': return '\\';
    default: return 0;
  }
}
