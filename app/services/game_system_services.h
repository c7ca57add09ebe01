// What the System natives and parameters ask of the operating system: the
// clipboard, starting programs, addresses and mail, the file dialog, locale,
// fonts, user and machine names, display modes and the single-instance test.
// It reaches the game only through its links.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>

#include "api/core/display_modes.h"
#include "foundation/core/qen_string.h"

struct GameConfig;
class QEN_ScriptList;

struct SystemServiceLinks {
  std::function<GameConfig&()> config;
  // The file dialog shows the cursor while it is open.
  std::function<void()> apply_cursor;
  // A game without a display answers every dialog "cancelled".
  std::function<bool()> headless;
  std::function<void(int32_t, QEN_ScriptList*)> fire_system_event;
  // The game's own font registration, which tests replace.
  std::function<bool(const char*)> add_font_resource;
  std::function<bool(const char*)> remove_font_resource;
  std::function<bool(int32_t, int32_t*, int32_t*, int32_t*, int32_t*)> enum_display_mode;
};

class GameSystemServices {
 public:
  explicit GameSystemServices(SystemServiceLinks links) : links_(std::move(links)) {}

  QEN_String GetClipboardText();
  bool SetClipboardText(const QEN_String& text);
  // Mode 1 waits for the program to end; any other mode does not.
  bool Exec(int32_t mode, const QEN_String& program, const QEN_String* arguments, int32_t count);
  bool OpenUrl(const QEN_String& url);
  bool SendEmail(const QEN_String& address, const QEN_String& subject, const QEN_String& body);
  // path is the initial name and receives the choice; fires FILEDIALOG.
  int32_t FileDialog(const QEN_String& title, QEN_String& path, const QEN_String& folder, const QEN_String& filter,
                     int32_t flags);
  QEN_String GetPreferredLanguage();
  QEN_String GetCountryCode();
  // A font file of the game's font folder (extracted from the packs when it
  // lives in one) added for this process, and removed again.
  bool AddFont(const QEN_String& requested);
  bool RemoveFont(const QEN_String& requested);
  QEN_String GetUserName();
  QEN_String GetComputerName();
  QEN_String GetProductId();
  QEN_String GetMacAddress();
  static bool IsAlreadyRunning(const QEN_String& exe_name);
  bool IsAlreadyRunning();
  // The display mode nearest to the asked one (sum of the four differences).
  bool FindClosestDisplayMode(int32_t width, int32_t height, int32_t bits, int32_t hz, DisplayModeRecord* out);
  bool FindClosestDisplayMode(int32_t width, int32_t height, int32_t bpp, int32_t hz, int32_t* found_width,
                              int32_t* found_height, int32_t* found_bpp);

 private:
  SystemServiceLinks links_;
};
