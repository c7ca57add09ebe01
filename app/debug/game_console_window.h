// The console window over the game: an input line (a one-line document at the
// bottom of the screen), typing with a history of eight commands, scrolling
// through the console lines and their drawing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/debug/game_console_lines.h"
#include "textdoc/text_doc.h"

class GameObjects;
class Input;
class QEN_Font;
class Render;

// The console window: its input line, font, command history and scroll.
struct ConsoleWindow {
  static constexpr int kHistory = 8;
  std::unique_ptr<TextDoc> input;
  QEN_Font* font = nullptr;
  std::string history[kHistory];
  int history_index = 0;
  int scroll = 0;  // 0: the newest line at the bottom
  int visible_lines = 0;
};

// What the window reaches of the game: the switch that says it is open, the
// renderer and the input object (either may be null), the object lists its
// document and font live in, the console lines (their count, and a copy),
// the command a typed line runs, the jump to a line's source location and
// the raising of the game's window after it, the game's box drawing and the
// colour of the lines.
struct ConsoleWindowLinks {
  std::function<bool&()> open;
  std::function<Render*()> render;
  std::function<Input*()> input;
  std::function<GameObjects&()> objects;
  std::function<size_t()> line_count;
  std::function<std::vector<ConsoleLine>()> lines;
  std::function<void(const char* line)> command;
  std::function<void(const std::string& file, int32_t line)> go_to;
  std::function<void()> bring_to_front;
  std::function<void(float x, float y, float width, float height, uint32_t colour)> draw_box;
  std::function<uint32_t()> text_colour;
};

class GameConsoleWindow {
 public:
  explicit GameConsoleWindow(ConsoleWindowLinks links);
  GameConsoleWindow(const GameConsoleWindow&) = delete;
  GameConsoleWindow& operator=(const GameConsoleWindow&) = delete;

  // Opening makes the input line and the font while a renderer runs; the
  // caller decides whether the console may open.
  void Open();
  void Close();
  // One typed character per update while the console is open.
  void ReadInput();
  void Draw();
  const ConsoleWindow& State() const { return state_; }

 private:
  ConsoleWindowLinks links_;
  ConsoleWindow state_;
};
