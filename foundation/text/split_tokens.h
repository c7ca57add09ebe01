// Splitting a text into tokens at separator characters, with quoted runs that
// keep separators inside a token. Used by machine set-ups, the debugger's
// command lines and natives.
#pragma once
#include <string>
#include <string_view>

// Stores at most capacity tokens of text in result and returns how many were
// stored. Every separator ends a token (so two in a row give an empty one);
// a separator at the very end adds no empty token; quote characters are
// dropped and what they enclose (up to the next quote or the end) is kept
// whole.
int SplitTokens(std::string_view text, std::string_view separators, std::string_view quotes, std::string* result,
                int capacity);
