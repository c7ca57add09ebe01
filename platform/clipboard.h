// The text clipboard. Through SDL while its video part runs; otherwise, or
// when the video driver keeps no clipboard, a text held by this process.
#pragma once
#include <string>

namespace plat {

// The clipboard's UTF-8 text; empty when it holds none.
std::string GetClipboardText();
// Replaces the clipboard's content with text; false when it cannot be set.
bool SetClipboardText(const std::string& text);

}  // namespace plat
