// The game's modal video player (game_video.cpp).
#pragma once
#include <functional>

#include "foundation/core/qen_string.h"

class Input;
class Music;
class Render;
struct GameConfig;

// What the player reaches of the game while it plays: the renderer and the
// video rectangle of the configuration, the sound device (null with the sound
// off), the input the skip keys are read from, and the game's own steps of a
// frame: its window messages, its input poll, its present and its device reset.
struct VideoLinks {
  std::function<Render*()> render;
  std::function<GameConfig&()> config;
  std::function<Music*()> music;
  std::function<Input*()> input;
  // The game is to quit.
  std::function<bool()> quitting;
  // One waiting window message handled as the main loop does: *handled says
  // whether there was one; true when it closes the player.
  std::function<bool(bool* handled)> handle_message;
  std::function<void()> poll_input;
  std::function<void()> end_frame;
  std::function<void()> device_reset;
};

// False when the file cannot be opened or decoded, true once it played to
// its end or was skipped.
bool PlayVideo(const VideoLinks& links, const QEN_String& path);
