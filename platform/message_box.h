// Modal message boxes. Without a display the text goes to standard error and
// the default button answers.
#pragma once

namespace plat {

bool HasDisplay();
// Shows text with an OK button; returns when dismissed.
void MessageBoxOk(const char* text, const char* caption);

}  // namespace plat
