// The game's side of the input natives: the installed InputHost, which reads
// the current game's input object and renderer and files pads with the
// application class.
#pragma once
#include <cstdint>
#include <functional>

#include "foundation/core/qen_string.h"

class Input;
class QEN_Font;
class QEN_InputEFFHandle;
class QEN_SceneObj;
class QEN_ScriptContext;
class QEN_Texture;
class Render;
struct Pad;

// What the natives reach of a game: its input object and renderer, a typed
// character, and its cursor in render pixels. The application adds its pads,
// the scene pick under the cursor and the force-feedback effects; a bare game
// leaves those empty, and the natives get nothing from them.
struct InputHostLinks {
  std::function<Input*()> input;
  std::function<Render*()> render;
  std::function<void(int32_t)> add_char;
  std::function<int32_t()> cursor_x, cursor_y;
  std::function<void(int32_t, int32_t)> set_cursor_xy, set_cursor_size, set_cursor_offset, set_cursor_hot_spot;
  std::function<void(QEN_Texture*)> set_cursor_texture;
  std::function<bool(int32_t, int32_t, int32_t, int32_t)> cursor_over_rect;
  std::function<bool(QEN_Font*, float, float, const QEN_String&, uint32_t)> cursor_over_text;

  std::function<Pad*(const QEN_String&, QEN_ScriptContext*)> new_pad;
  std::function<void(Pad*)> delete_pad;
  std::function<bool(QEN_SceneObj*)> cursor_over_object;
  std::function<QEN_InputEFFHandle*(const QEN_String&, int32_t)> load_ff_effect;
  std::function<QEN_InputEFFHandle*(const QEN_String&, int32_t, int32_t)> new_ff_effect;
  std::function<void(QEN_InputEFFHandle*)> delete_ff_effect, start_ff_effect, stop_ff_effect;
  std::function<void(QEN_InputEFFHandle*, int32_t, int32_t, float)> set_ff_effect_property;
  std::function<float(QEN_InputEFFHandle*, int32_t, int32_t)> get_ff_effect_property;
};

// The host reads whichever game is current, so it stays installed: current
// gives that game's links, or null without a game.
void InstallGameInputHost(std::function<InputHostLinks*()> current);
