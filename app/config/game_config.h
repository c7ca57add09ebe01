// The configuration record behind the system parameters and the game's
// folders. The game embeds one; a master service may carry its own, and the
// game's current-configuration pointer follows the master service that runs.
#pragma once
#include <cstdint>

#include "foundation/core/qen_string.h"
#include "script/runtime/script_host.h"

class QEN_ScriptContext;

// Folder slots, in the record's order.
enum GameFolder : int32_t {
  FOLDER_GAME,
  FOLDER_CAMERA,
  FOLDER_MUSIC,
  FOLDER_VIDEO,
  FOLDER_SOUND,
  FOLDER_MESH,
  FOLDER_KINEMATIC,
  FOLDER_SCRIPT,
  FOLDER_SCENE,
  FOLDER_TEXTURE,
  FOLDER_SHADER,
  FOLDER_MESSAGE,
  FOLDER_FONT,
  FOLDER_SAVE,
  FOLDER_COUNT
};

// Sound flag bits.
constexpr int32_t SOUND_FLAG_STEREO = 2;
constexpr int32_t SOUND_FLAG_16BIT = 4;

// A master's copy of the configuration starts with empty script tables, so
// copying the record copies no table entries.
struct GameScriptTables : ScriptHostTables {
  GameScriptTables() = default;
  GameScriptTables(const GameScriptTables&) : ScriptHostTables() {}
  GameScriptTables& operator=(const GameScriptTables&) { return *this; }
};

struct GameConfig {
  QEN_String folders[FOLDER_COUNT];
  QEN_String media_folder;
  uint8_t script_load_cache = 1;
  int32_t default_effect_priority = 0;
  QEN_String title;
  QEN_String exe_name;
  QEN_String name_space;
  int32_t play_frames = 60;
  int32_t move_frames = 0;
  QEN_String user, password, code;
  QEN_String license;
  float param9 = 1.0f;
  int32_t width = 640, height = 480;
  int32_t inner_width = 0, inner_height = 0;
  int32_t offset_x = 0, offset_y = 0;
  int32_t min_width = 0, min_height = 0;
  int32_t max_width = 10000, max_height = 10000;
  float scale_x = 1.0f, scale_y = 1.0f;
  int32_t screen_rotation = 0, screen_adjust = 0, screen_output = 1;
  uint8_t screen_rotation_enabled = 1;
  int32_t multisample = 0;
  int32_t param36 = 1;
  uint8_t param37 = 0, cursor_visible = 0;
  int32_t cursor_mode = 0;
  uint8_t full_screen = 0, vsync = 1;
  int32_t bpp = 16;
  int32_t refresh_rate = 60;
  int32_t sound_flags = 0;
  int32_t sound_frequency = 0;
  int32_t window_x = 0, window_y = 0, window_width = 0, window_height = 0;
  int32_t video_left = 0, video_top = 0, video_right = 0, video_bottom = 0;
  int32_t cursor_hot_x = 0, cursor_hot_y = 0;
  uint8_t screenshots = 1, window_resizable = 0;
  int32_t run_word = 0;
  int32_t device = 0;
  float ftime_max = 5.0f, ftime_min = 0.0f;
  float ftime = 0.0f;
  int32_t joysticks = 0;
  QEN_String language{"gb"};
  QEN_String further_text;
  uint8_t accelerometer = 0;
  int32_t route_ways = 8;
  int32_t param96 = 0;
  QEN_String main_script;
  int32_t script_true = -1, script_false = 0;
  QEN_String relative_package_folder;
  uint8_t push_notifications = 0;
  QEN_String push_sender_id;
  uint8_t service_autocall = 1;
  int32_t cursor_offset_x = 0, cursor_offset_y = 0;
  uint8_t clip_cursor = 0, system_keys = 1;
  uint8_t errors_as_warnings = 0, unknown_vars_as_globals = 0, type_juggling = 0,
          string_case_compare = 0;
  QEN_ScriptContext* file_management_context = nullptr;
  int32_t virtual_keyboard_height = 0;
  void* cursor_object = nullptr;
  void* cursor_image = nullptr;
  int32_t cursor_image_width = 0, cursor_image_height = 0;
  // Script globals, package files and package folders; the runtime reaches
  // them once installed with SetScriptHostTables.
  GameScriptTables script_tables;
  void* main_service = nullptr;
  void* background_function = nullptr;
};
