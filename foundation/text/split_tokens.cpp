#include "foundation/text/split_tokens.h"

int SplitTokens(std::string_view text, std::string_view separators, std::string_view quotes, std::string* result,
                int capacity) {
  int count = 0;
  if (!result || capacity <= 0) return 0;
  std::string token;
  size_t i = 0;
  while (i < text.size() && count < capacity) {
    const char c = text[i++];
    if (quotes.find(c) != std::string_view::npos) {
      while (i < text.size() && quotes.find(text[i]) == std::string_view::npos) token += text[i++];
      if (i < text.size()) ++i;  // the closing quote
      continue;
    }
    if (separators.find(c) == std::string_view::npos) {
      token += c;
      continue;
    }
    result[count++] = token;
    token.clear();
  }
  if (!token.empty() && count < capacity) result[count++] = token;
  return count;
}
