// Percent-encoding of URL parts, used by the string natives, the game object
// and the HTTP client.
#pragma once
#include <cstdint>

#include "foundation/core/qen_string.h"

// Letters, digits and ". + / :" stay; every other byte becomes "%" and two
// upper-case hex digits.
QEN_String URLEncode(const void* bytes, int length);
QEN_String URLEncodeString(const QEN_String& text);

// "%" and two hex digits (either case) give that byte, "+" a space; anything
// else, a lone "%" included, is copied.
QEN_String URLDecodeString(const QEN_String& text);
// Writes at most size - 1 decoded bytes and a terminating zero; returns the
// bytes written including the zero (0 when size leaves no room even for it).
int32_t URLDecodeToBuffer(const char* text, char* destination, int size);
// Decodes one sequence; consumed gets 3 for a percent sequence, else 1.
char URLDecodeChar(const char* text, int* consumed);

// Upper-case hex digits, most significant first, no padding ("0" for 0);
// negative values are taken as their unsigned 32-bit pattern.
QEN_String IntToHexText(int32_t value);
