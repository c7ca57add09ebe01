// The system parameters by number: what a write stores in the current record
// or applies to the running system, and what a read answers. Writes that
// change the running system apply only while no master service is current;
// otherwise they store into the current record, which takes effect when its
// master service runs. It reaches the game only through its links.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>

#include "foundation/core/qen_string.h"

struct GameConfig;
class QEN_Script;
class QEN_ScriptValue;

// The game's own switches, which the command-line options set too.
struct ParamFields {
  bool* debug_mode = nullptr;
  bool* script_debug = nullptr;
  int32_t* debug_level = nullptr;
  bool* debug_hotkeys = nullptr;
  int32_t* pool_3d = nullptr;
  int32_t* pool_3d_alpha = nullptr;
  int32_t* pool_2d = nullptr;
  int32_t* pool_script_values = nullptr;
  QEN_String* editor_path = nullptr;
  QEN_String* editor_params = nullptr;  // three
  bool* single_instance = nullptr;
  int32_t* cpu_mhz = nullptr;
};

struct ParamLinks {
  std::function<GameConfig&()> config;
  std::function<bool()> has_master;
  std::function<QEN_Script&()> script;
  std::function<void(const char*)> console_error;
  ParamFields fields;
  // What a write applies to.
  std::function<void(int32_t)> set_draw_rate;
  std::function<void(int32_t)> set_update_rate;
  std::function<void(const QEN_String&)> set_title;
  std::function<void(int32_t, int32_t)> set_resolution;
  std::function<bool()> has_renderer;
  std::function<void(int32_t, int32_t)> render_offset;
  std::function<void(float, float)> render_scale;
  std::function<void()> apply_cursor;
  std::function<void(bool)> clip_cursor;
  std::function<void(int32_t)> set_window_x;
  std::function<void(int32_t)> set_window_y;
  std::function<void(int32_t)> set_joystick_count;
  std::function<bool()> hires_timer;
  std::function<void(bool)> set_hires_timer;
  // What a read asks of the system.
  std::function<int32_t()> screen_width;
  std::function<int32_t()> screen_height;
  std::function<int32_t()> screen_bpp;
  std::function<uint64_t()> main_window;
  std::function<int32_t()> os_version;
  std::function<float()> os_version_number;
  std::function<QEN_String()> product_id;
  std::function<QEN_String()> mac_address;
  std::function<QEN_String()> user_name;
  std::function<QEN_String()> computer_name;
};

class GameParams {
 public:
  explicit GameParams(ParamLinks links) : links_(std::move(links)) {}

  void SetParam(int32_t id, const QEN_ScriptValue& value);
  void GetParam(int32_t id, QEN_ScriptValue& result);
  // Texts of the current record.
  QEN_String GetLanguage();
  QEN_String GetMainScriptName();
  QEN_String GetNamespace();
  QEN_String GetUser();
  QEN_String GetPassword();
  QEN_String GetPushSenderId();
  QEN_String GetRelativePackageFolder();

 private:
  void NotFound(const char* what, int32_t id);

  ParamLinks links_;
};
