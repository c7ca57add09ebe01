// The -fileCoding tool: writes the scrambled pack form of a file, every byte
// XORed with the key's low byte and the key byte appended.
#pragma once
#include <cstdint>

// True after "Completed!"; false after "Fail!".
bool FileCoding(const char* input, const char* output, int32_t key);
