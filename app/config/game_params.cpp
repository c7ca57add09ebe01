// The system parameters by number.
#include "app/config/game_params.h"

#include <cstdio>

#include "app/config/game_config.h"
#include "app/config/system_params.h"
#include "foundation/core/log.h"
#include "foundation/core/handle_table.h"
#include "foundation/files/file_system.h"
#include "foundation/net/qen_socket.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_settings.h"

namespace {

QEN_String Text(const QEN_ScriptValue& value) {
  QEN_String text;
  value.GetString(text);
  return text;
}

uint8_t Flag(const QEN_ScriptValue& value) { return value.GetBool() ? 1 : 0; }

}  // namespace

void GameParams::SetParam(int32_t id, const QEN_ScriptValue& v) {
  GameConfig& c = links_.config();
  const bool apply = !links_.has_master();
  const ParamFields& f = links_.fields;
  switch (id) {
    case SP_PLAYFRAMES:
      c.play_frames = v.GetInt();
      links_.set_draw_rate(c.play_frames);
      break;
    case SP_MOVEFRAMES:
      c.move_frames = v.GetInt();
      links_.set_update_rate(c.move_frames);
      break;
    case SP_DEF_VISUALEFFECT_PRIORITY: c.default_effect_priority = v.GetInt(); break;
    case SP_TITLE:
      c.title = Text(v);
      if (apply) links_.set_title(c.title);
      break;
    case SP_VERSION: break;
    case SP_LICENSE: c.license = Text(v); break;
    case SP_USER: c.user = Text(v); break;
    case SP_PASSWORD: c.password = Text(v); break;
    case SP_CODE: c.code = Text(v); break;
    case 9: c.param9 = v.GetFloat(); break;
    case SP_RESX: c.width = v.GetInt(); if (apply) links_.set_resolution(c.width, c.height); break;
    case SP_RESY: c.height = v.GetInt(); if (apply) links_.set_resolution(c.width, c.height); break;
    case SP_INRESX: c.inner_width = v.GetInt(); if (apply) links_.set_resolution(c.width, c.height); break;
    case SP_INRESY: c.inner_height = v.GetInt(); if (apply) links_.set_resolution(c.width, c.height); break;
    case SP_BPP: c.bpp = v.GetInt(); break;
    case SP_SCREENX: case SP_SCREENY: case SP_SCREENBPP: break;
    case SP_OFFX:
      c.offset_x = v.GetInt();
      if (apply && links_.has_renderer()) links_.render_offset(c.offset_x, c.offset_y);
      break;
    case SP_OFFY:
      c.offset_y = v.GetInt();
      if (apply && links_.has_renderer()) links_.render_offset(c.offset_x, c.offset_y);
      break;
    case SP_RESX_MIN: c.min_width = v.GetInt(); break;
    case SP_RESY_MIN: c.min_height = v.GetInt(); break;
    case SP_RESX_MAX: c.max_width = v.GetInt(); break;
    case SP_RESY_MAX: c.max_height = v.GetInt(); break;
    case SP_SCALE_RESX:
      c.scale_x = v.GetFloat();
      if (apply && links_.has_renderer()) links_.render_scale(c.scale_x, c.scale_y);
      break;
    case SP_SCALE_RESY:
      c.scale_y = v.GetFloat();
      if (apply && links_.has_renderer()) links_.render_scale(c.scale_x, c.scale_y);
      break;
    case SP_SCREENROT: c.screen_rotation = v.GetInt(); break;
    case SP_SCREENADJUST: c.screen_adjust = v.GetInt(); if (apply) links_.set_resolution(c.width, c.height); break;
    case SP_ENABLE_SCREENROT: c.screen_rotation_enabled = Flag(v); break;
    case SP_FULLSCREEN: c.full_screen = Flag(v); break;
    case SP_VSYNC: c.vsync = Flag(v); break;
    case SP_SND_STEREO:
      if (v.GetInt()) c.sound_flags |= SOUND_FLAG_STEREO;
      else c.sound_flags &= ~SOUND_FLAG_STEREO;
      break;
    case SP_SND_BITS:
      if (v.GetInt() == 16) c.sound_flags |= SOUND_FLAG_16BIT;
      else c.sound_flags &= ~SOUND_FLAG_16BIT;
      break;
    case SP_SND_FREQ: c.sound_frequency = v.GetInt(); break;
    case SP_MULTISAMPLE: c.multisample = v.GetInt(); break;
    case 36: c.param36 = v.GetInt(); break;
    case 37: c.param37 = Flag(v); break;
    case SP_CURSOR: c.cursor_visible = Flag(v); if (apply) links_.apply_cursor(); break;
    case SP_DEBUG:
      *f.debug_mode = v.GetBool();
      *f.script_debug = *f.debug_mode;
      break;
    case SP_DEBUG_LEVEL:
      *f.debug_level = v.GetInt();
      *f.script_debug = *f.debug_mode;
      break;
    case SP_DEBUG_HOTKEYS: *f.debug_hotkeys = v.GetBool(); break;
    case SP_POOL_MAX3D: *f.pool_3d = v.GetInt(); break;
    case SP_POOL_MAX3DALPHA: *f.pool_3d_alpha = v.GetInt(); break;
    case SP_POOL_MAX2D: *f.pool_2d = v.GetInt(); break;
    case SP_POOL_SCRIPTVALUES: *f.pool_script_values = v.GetInt(); break;
    case SP_HWND: break;
    case SP_WINDOW_X: c.window_x = v.GetInt(); if (apply) links_.set_window_x(c.window_x); break;
    case SP_WINDOW_Y: c.window_y = v.GetInt(); if (apply) links_.set_window_y(c.window_y); break;
    case SP_WINDOW_RESIZE: c.window_resizable = Flag(v); break;
    case SP_CPUCLOCKFREQ: break;
    case SP_BATTERY_TIME: case SP_BATTERY_PERCENT: break;
    case SP_FTIME_MAX: c.ftime_max = v.GetFloat(); break;
    case SP_FTIME_MIN: c.ftime_min = v.GetFloat(); break;
    case SP_LOG_NET_SEND: if (apply) SetNetSendTrace(v.GetBool()); break;
    case SP_LOG_NET_RECV: if (apply) SetNetRecvTrace(v.GetBool()); break;
    case SP_LOG:
      if (apply) {
        QEN_String name = Text(v);
        LogOpen(name.CStr(), false);
      }
      break;
    case SP_INPUT_NUM_JOYSTICKS: c.joysticks = v.GetInt(); if (apply) links_.set_joystick_count(c.joysticks); break;
    case SP_LANGUAGE: {
      char number[16];
      snprintf(number, sizeof number, "%u", v.GetUInt());
      c.language = QEN_String(number);
      break;
    }
    case SP_DEBUG_TEXT_EDITOR_PATH: *f.editor_path = Text(v); break;
    case SP_DEBUG_TEXT_EDITOR_PARAM1: f.editor_params[0] = Text(v); break;
    case SP_DEBUG_TEXT_EDITOR_PARAM2: f.editor_params[1] = Text(v); break;
    case SP_DEBUG_TEXT_EDITOR_PARAM3: f.editor_params[2] = Text(v); break;
    case SP_ACCELEROMETER: c.accelerometer = Flag(v); break;
    case SP_MAINSCRIPT: c.main_script = Text(v); break;
    case SP_SCRIPT_TRUE_VALUE: c.script_true = v.GetInt(); if (apply) SetScriptTrueValue(c.script_true); break;
    case SP_SCRIPT_FALSE_VALUE: c.script_false = v.GetInt(); if (apply) SetScriptFalseValue(c.script_false); break;
    case SP_SCRIPT_LOAD_CACHE_ENABLED: c.script_load_cache = Flag(v); break;
    case SP_SCRIPT_RELATIVE_PACKAGE_FOLDER:
      c.relative_package_folder = Text(v);
      if (apply) links_.script().SetRelativePackageFolder(c.relative_package_folder);
      break;
    case SP_SCRIPT_RUNNING_HI_PRIORITY_CALLBACK: break;
    case SP_SCRIPT_ERRORS_AS_WARNINGS:
      c.errors_as_warnings = Flag(v);
      SetScriptErrorsAsWarnings(c.errors_as_warnings != 0);
      break;
    case SP_SCRIPT_UNKNOWN_VARS_AS_GLOBALS:
      c.unknown_vars_as_globals = Flag(v);
      links_.script().GetSwitches().unknown_vars_as_globals = c.unknown_vars_as_globals;
      break;
    case SP_SCRIPT_USE_TYPE_JUGGLING:
      c.type_juggling = Flag(v);
      links_.script().GetSwitches().type_juggling = c.type_juggling;
      break;
    case SP_SCRIPT_STRING_CASE_COMPARE:
      c.string_case_compare = Flag(v);
      links_.script().GetSwitches().string_case_compare = c.string_case_compare;
      break;
    case SP_SCRIPT_EXTERNAL_FILE_MANAGEMENT_CONTEXT:
      // The value carries the context's handle; a stale one stores nothing.
      c.file_management_context = static_cast<QEN_ScriptContext*>(HandleLookup(v.GetPointer(), 0));
      break;
    case SP_SCRIPT_ENABLE_USE_OF_API: links_.script().GetSwitches().enable_use_of_api = Flag(v); break;
    case SP_SCRIPT_CONSTANTS_PRESERVE: links_.script().GetSwitches().constants_preserve = Flag(v); break;
    case SP_SCRIPT_IDENTIFIER_CHARS: links_.script().SetIdentifierChars(Text(v)); break;
    case SP_SCRIPT_RESERVED_ARE_IDENTIFIERS: links_.script().GetSwitches().reserved_are_identifiers = Flag(v); break;
    case SP_SCREENSHOTS: c.screenshots = Flag(v); break;
    case SP_PUSH_NOTIFICATIONS: c.push_notifications = Flag(v); break;
    case SP_PUSH_SENDER_ID: c.push_sender_id = Text(v); break;
    case SP_USERNAME: break;
    case SP_SERVICE_PAUSERESUMEAUTOCALL: c.service_autocall = Flag(v); break;
    case SP_VIRTUALKEYBOARD_HEIGHT: c.virtual_keyboard_height = v.GetInt(); break;
    case SP_ROUTES_NUM_WAYS: c.route_ways = v.GetInt(); break;
    case 96: c.param96 = v.GetInt(); break;
    case SP_NAMESPACE:
      c.name_space = Text(v);
      if (apply) {
        SetZIPExclusionTag(c.name_space.CStr());
        links_.script().SetPackagePrefix(c.name_space);
      }
      break;
    case SP_CHECKACTIVEAPP: *f.single_instance = v.GetBool(); break;
    case SP_CLIPCURSOR: c.clip_cursor = Flag(v); links_.clip_cursor(c.clip_cursor != 0); break;
    case SP_ENABLE_SYSTEM_KEYS: c.system_keys = Flag(v); break;
    case SP_CURSOR_MODE: c.cursor_mode = v.GetInt(); if (apply) links_.apply_cursor(); break;
    case SP_GETTIME_HIRES: links_.set_hires_timer(v.GetBool()); break;
    case SP_DEVICE: c.device = v.GetInt(); break;
    case SP_DEBUG_ENABLE_TRACE_LEAKS: break;
    case SP_SCREENOUTPUT: c.screen_output = v.GetInt(); break;
    default: NotFound("System_SetParam", id); break;
  }
}

void GameParams::GetParam(int32_t id, QEN_ScriptValue& r) {
  GameConfig& c = links_.config();
  const ParamFields& f = links_.fields;
  switch (id) {
    case SP_PLAYFRAMES: r.SetInt(c.play_frames); break;
    case SP_MOVEFRAMES: r.SetInt(c.move_frames); break;
    case SP_DEF_VISUALEFFECT_PRIORITY: r.SetInt(c.default_effect_priority); break;
    case SP_TITLE: r.SetString(c.title); break;
    case SP_VERSION: r.SetInt(kEngineVersion); break;
    case SP_LICENSE: r.SetString(c.license); break;
    case SP_USER: r.SetString(c.user); break;
    case SP_PASSWORD: r.SetString(c.password); break;
    case 9: r.SetFloat(c.param9); break;
    case SP_RESX: r.SetInt(c.width); break;
    case SP_RESY: r.SetInt(c.height); break;
    case SP_INRESX: r.SetInt(c.inner_width); break;
    case SP_INRESY: r.SetInt(c.inner_height); break;
    case SP_BPP: r.SetInt(c.bpp); break;
    case SP_HZ: r.SetInt(c.refresh_rate); break;
    case SP_SCREENX: r.SetInt(links_.screen_width()); break;
    case SP_SCREENY: r.SetInt(links_.screen_height()); break;
    case SP_OFFX: r.SetInt(c.offset_x); break;
    case SP_OFFY: r.SetInt(c.offset_y); break;
    case SP_RESX_MIN: r.SetInt(c.min_width); break;
    case SP_RESY_MIN: r.SetInt(c.min_height); break;
    case SP_RESX_MAX: r.SetInt(c.max_width); break;
    case SP_RESY_MAX: r.SetInt(c.max_height); break;
    case SP_SCALE_RESX: r.SetFloat(c.scale_x); break;
    case SP_SCALE_RESY: r.SetFloat(c.scale_y); break;
    case SP_SCREENBPP: r.SetInt(links_.screen_bpp()); break;
    case SP_SCREENROT: r.SetInt(c.screen_rotation); break;
    case SP_SCREENADJUST: r.SetInt(c.screen_adjust); break;
    case SP_ENABLE_SCREENROT: r.SetInt(c.screen_rotation_enabled ? 1 : 0); break;
    case SP_FULLSCREEN: r.SetInt(c.full_screen ? 1 : 0); break;
    case SP_VSYNC: r.SetInt(c.vsync ? 1 : 0); break;
    case SP_SND_STEREO: r.SetInt(c.sound_flags & SOUND_FLAG_STEREO ? 2 : 0); break;
    case SP_SND_BITS: r.SetInt(c.sound_flags & SOUND_FLAG_16BIT ? 16 : 8); break;
    case SP_SND_FREQ: r.SetInt(c.sound_frequency); break;
    case SP_MULTISAMPLE: r.SetInt(c.multisample); break;
    case 36: r.SetInt(c.param36); break;
    case 37: r.SetInt(c.param37 ? 1 : 0); break;
    case SP_CURSOR: r.SetBool(c.cursor_visible); break;
    case SP_DEBUG: r.SetBool(*f.debug_mode); break;
    case SP_DEBUG_LEVEL: r.SetInt(*f.debug_level); break;
    case SP_DEBUG_HOTKEYS: r.SetBool(*f.debug_hotkeys); break;
    case SP_POOL_MAX3D: r.SetInt(*f.pool_3d); break;
    case SP_POOL_MAX3DALPHA: r.SetInt(*f.pool_3d_alpha); break;
    case SP_POOL_MAX2D: r.SetInt(*f.pool_2d); break;
    case SP_POOL_SCRIPTVALUES: r.SetInt(*f.pool_script_values); break;
    case SP_HWND: r.SetInt(static_cast<int32_t>(links_.main_window())); break;
    case SP_MACHINE: r.SetInt(1); break;
    case SP_OS: r.SetInt(links_.os_version()); break;
    case SP_OS_VERSION: r.SetFloat(links_.os_version_number()); break;
    case SP_WINDOW_X: r.SetInt(c.window_x); break;
    case SP_WINDOW_Y: r.SetInt(c.window_y); break;
    case SP_WINDOW_RESIZE: r.SetBool(c.window_resizable); break;
    case SP_CPUCLOCKFREQ: r.SetInt(*f.cpu_mhz); break;
    case SP_BATTERY_TIME: r.SetInt(-1); break;
    case SP_BATTERY_PERCENT: r.SetInt(100); break;
    case SP_FTIME_MAX: r.SetFloat(c.ftime_max); break;
    case SP_FTIME_MIN: r.SetFloat(c.ftime_min); break;
    case SP_LOG_NET_SEND: r.SetBool(GetNetSendTrace()); break;
    case SP_LOG_NET_RECV: r.SetBool(GetNetRecvTrace()); break;
    case SP_LOG: r.SetString(LogGetFileName()); break;
    case SP_INPUT_NUM_JOYSTICKS: r.SetInt(c.joysticks); break;
    case SP_LANGUAGE: r.SetString(c.language); break;
    case SP_DEBUG_TEXT_EDITOR_PATH: r.SetString(*f.editor_path); break;
    case SP_DEBUG_TEXT_EDITOR_PARAM1: r.SetString(f.editor_params[0]); break;
    case SP_DEBUG_TEXT_EDITOR_PARAM2: r.SetString(f.editor_params[1]); break;
    case SP_DEBUG_TEXT_EDITOR_PARAM3: r.SetString(f.editor_params[2]); break;
    case SP_ACCELEROMETER: r.SetBool(c.accelerometer); break;
    case SP_MAINSCRIPT: r.SetString(c.main_script); break;
    case SP_SCRIPT_TRUE_VALUE: r.SetInt(c.script_true); break;
    case SP_SCRIPT_FALSE_VALUE: r.SetInt(c.script_false); break;
    case SP_SCRIPT_LOAD_CACHE_ENABLED: r.SetBool(c.script_load_cache); break;
    case SP_SCRIPT_RELATIVE_PACKAGE_FOLDER: r.SetString(c.relative_package_folder); break;
    case SP_SCRIPT_ERRORS_AS_WARNINGS: r.SetBool(c.errors_as_warnings); break;
    case SP_SCRIPT_EXTERNAL_FILE_MANAGEMENT_CONTEXT:
      r.SetPointer(nullptr, HandleOf(c.file_management_context), QEN_String());
      break;
    case SP_SCRIPT_ENABLE_USE_OF_API: r.SetBool(links_.script().GetSwitches().enable_use_of_api); break;
    case SP_SCRIPT_CONSTANTS_PRESERVE: r.SetBool(links_.script().GetSwitches().constants_preserve); break;
    case SP_SCRIPT_IDENTIFIER_CHARS: r.SetString(links_.script().GetIdentifierChars()); break;
    case SP_SCRIPT_RESERVED_ARE_IDENTIFIERS: r.SetBool(links_.script().GetSwitches().reserved_are_identifiers); break;
    case SP_SCREENSHOTS: r.SetBool(c.screenshots); break;
    case SP_UDID: case SP_IMEI: r.SetString(links_.product_id()); break;
    case SP_BUNDLE_NAME:
      Log("System_GetBundleName not implemented!");
      r.SetString(QEN_String("org.kolven.engine"));
      break;
    case SP_MAC_ADDRESS: r.SetString(links_.mac_address()); break;
    case SP_EMAILS:
      Log("System_GetEmails not implemented!");
      r.SetString(QEN_String());
      break;
    case SP_PUSH_NOTIFICATIONS: r.SetBool(c.push_notifications); break;
    case SP_PUSH_SENDER_ID: r.SetString(c.push_sender_id); break;
    case SP_USERNAME: r.SetString(links_.user_name()); break;
    case SP_COMPUTER_NAME: r.SetString(links_.computer_name()); break;
    case SP_SERVICE_PAUSERESUMEAUTOCALL: r.SetBool(c.service_autocall); break;
    case SP_VIRTUALKEYBOARD_HEIGHT: r.SetInt(c.virtual_keyboard_height); break;
    case SP_ROUTES_NUM_WAYS: r.SetInt(c.route_ways); break;
    case 96: r.SetInt(c.param96); break;
    case SP_NAMESPACE: r.SetString(c.name_space); break;
    case SP_CHECKACTIVEAPP: r.SetBool(*f.single_instance); break;
    case SP_CLIPCURSOR: r.SetBool(c.clip_cursor); break;
    case SP_ENABLE_SYSTEM_KEYS: r.SetBool(c.system_keys); break;
    case SP_CURSOR_MODE: r.SetInt(c.cursor_mode); break;
    case SP_GETTIME_HIRES: r.SetBool(links_.hires_timer()); break;
    case SP_CONNECTION_TYPE: r.SetInt(0); break;
    case SP_SCREENOUTPUT: r.SetInt(c.screen_output); break;
    default:
      NotFound("System_GetParam", id);
      r.SetInt(0);
      break;
  }
}

void GameParams::NotFound(const char* what, int32_t id) {
  char line[64];
  snprintf(line, sizeof line, "%s not found: %d", what, id);
  links_.console_error(line);
}

QEN_String GameParams::GetLanguage() { return links_.config().language; }
QEN_String GameParams::GetMainScriptName() { return links_.config().main_script; }
QEN_String GameParams::GetNamespace() { return links_.config().name_space; }
QEN_String GameParams::GetUser() { return links_.config().user; }
QEN_String GameParams::GetPassword() { return links_.config().password; }
QEN_String GameParams::GetPushSenderId() { return links_.config().push_sender_id; }
QEN_String GameParams::GetRelativePackageFolder() { return links_.config().relative_package_folder; }
