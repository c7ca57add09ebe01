// The engine's message boxes over the game: modeless dialogs drawn over the
// frame, the topmost taking the game window's clicks and keys.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/core/qen_string.h"

class EventManager;
class MessageBoxDialog;
class QEN_Font;
class QEN_ScriptContext;
class Render;
struct GameConfig;

// What the boxes reach of the game: its current configuration (the cursor
// switches), the system event a pressed button fires, the pause an open box
// holds, the cursor's refresh, the renderer (null without one), the screen's
// size, the picture's place in the window, whether the game's pause is
// locked (a closing box then leaves it), and the game's flag of the mouse
// over the frame, which a box saves and restores.
struct MessageBoxLinks {
  std::function<GameConfig&()> config;
  std::function<void(int32_t id, const QEN_String& text)> fire;
  std::function<void(int32_t flags)> pause;
  std::function<void(int32_t flags)> resume;
  std::function<void()> apply_cursor;
  std::function<Render*()> render;
  std::function<void(int32_t* width, int32_t* height)> screen_size;
  std::function<void(float* offset_x, float* offset_y, float* scale_x, float* scale_y)> picture_mapping;
  std::function<bool()> pause_locked;
  bool* mouse_over_frame = nullptr;
};

class GameMessageBoxes {
 public:
  // Handlers of the box event go into the game's system events.
  GameMessageBoxes(EventManager& events, MessageBoxLinks links);
  ~GameMessageBoxes();
  GameMessageBoxes(const GameMessageBoxes&) = delete;
  GameMessageBoxes& operator=(const GameMessageBoxes&) = delete;

  // 1 when the box opened, 0 while a box opened with a context is still open.
  int32_t Open(const QEN_String& title, const QEN_String& text, int32_t kind, QEN_ScriptContext* context,
               const QEN_String& function, const std::vector<QEN_String>& button_texts);
  // A press on a box's button, and a close from its frame (the topmost box).
  void Press(int32_t button_id);
  void CloseFromFrame();
  // True when a box took the window message (x, y in window pixels).
  bool Input(uint32_t message, int32_t x, int32_t y);
  const std::vector<MessageBoxDialog*>& Boxes() const { return views_; }
  void Draw(QEN_Font* font);

 private:
  void CloseTop();
  void RefreshViews();

  EventManager& events_;
  MessageBoxLinks links_;
  // The context the open box reports to and its handler name.
  QEN_ScriptContext* context_ = nullptr;
  QEN_String function_;
  std::vector<std::unique_ptr<MessageBoxDialog>> boxes_;
  std::vector<MessageBoxDialog*> views_;
};
