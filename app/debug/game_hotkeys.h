// The debug hot-keys, read from the keyboard state once per update in debug
// mode, the statistics overlay drawn over every frame, the notice line at the
// bottom of the screen and the play time they show.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "app/debug/game_report.h"
#include "foundation/core/qen_string.h"

class GameConsoleLines;
class GameProfiler;
struct GameScenes;
class Input;
class QEN_Font;
class QEN_Script;
class Render;
class Scene;
struct GameConfig;

// What the hot-keys and the overlay reach of the game: the input object and
// the renderer (either may be null), the script engine, the configuration,
// the game's debug switches, its scenes, the profiler, the report, the
// console's lines and its window, the debugger's run state, the jump to a
// source line, the end of the pass (with or without a reset), the frame
// rates, the game's clock, its default font, box drawing and safe frame.
struct HotkeyLinks {
  std::function<Input*()> input;
  std::function<Render*()> render;
  std::function<QEN_Script*()> script;
  std::function<GameConfig&()> config;
  std::function<bool()> enabled;  // SP_DEBUG_HOTKEYS
  std::function<bool()> debug_mode;
  std::function<int32_t&()> debug_level;
  GameScenes* scenes = nullptr;
  GameProfiler* profiler = nullptr;
  std::function<void()> report;
  GameConsoleLines* console_lines = nullptr;
  std::function<bool()> console_open;
  std::function<void()> open_console, close_console;
  std::function<bool()> debugger_running;
  std::function<void()> debug_step, debug_run;
  // True when an editor is configured.
  std::function<bool()> has_editor;
  std::function<void(const std::string& file, int32_t line, int32_t column)> go_to;
  std::function<void(bool reset)> exit;
  std::function<ReportFrameRates()> frame_rates;
  std::function<int64_t()> game_millis;
  std::function<QEN_Font*()> font;
  std::function<void(float x, float y, float width, float height, uint32_t colour)> draw_box;
  std::function<void()> draw_safe_frame;
};

class GameHotkeys {
 public:
  explicit GameHotkeys(HotkeyLinks links);
  GameHotkeys(const GameHotkeys&) = delete;
  GameHotkeys& operator=(const GameHotkeys&) = delete;

  // One pass over the keyboard state; each key group acts once per press.
  void Poll();
  // Drawn after the services: the overlay, then the notice.
  void DrawOverlay();
  void DrawNotice();
  // The notice line at the bottom of the screen, for 100 frame units.
  void ShowNotice(const QEN_String& text);
  // The overlay's text: its first line (it brings the play time up to date),
  // then the current scene's and the resources' lines.
  std::string OverlayText();

  // The play time counts from the start of the pass.
  void StartPlayTime();
  void UpdatePlayTime();
  int64_t PlayTimeMs() const { return play_time_ms_; }
  static void SplitPlayTime(int64_t ms, int32_t* hours, int32_t* minutes, int32_t* seconds, int32_t* rest);

  uint32_t overlay_colour = 0xFFFFFF00u;
  QEN_String notice_text;
  float notice_timer = 0.0f;
  // Counted by the sprite managers and scenes during a frame; the overlay clears them.
  uint32_t sprites_drawn = 0, sprites_total = 0, skinned_vertices = 0;

 private:
  void DrawRoutes(Scene* scene, QEN_Font* font);
  // F9: the current scene's orbit view from its camera, switched.
  void ToggleOrbitView();
  template <class Action>
  void ForEachScene(Action action);

  HotkeyLinks links_;
  // One latch per hot-key group: F1, F2, F6, F7, F8, F9, G/J, C, R.
  bool latch_[9] = {};
  int overlay_colour_index_ = 0;
  int64_t play_time_ms_ = 0, last_play_stamp_ = 0;
};

// Opens a source location in the configured editor: each non-empty parameter
// with $FILE, $LINE and $COL put in, and waits for it.
void OpenInEditor(const QEN_String& editor, std::span<const QEN_String> parameters, const std::string& file,
                  int32_t line, int32_t column);
