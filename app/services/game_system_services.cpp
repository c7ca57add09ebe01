// What the System natives and parameters ask of the operating system: the
// clipboard, starting programs, addresses and mail, the file dialog, locale,
// user and machine names, and the single-instance test.
#include "app/services/game_system_services.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "api/core/display_modes.h"
#include "app/config/game_config.h"
#include "foundation/codecs/sha1.h"
#include "foundation/core/log.h"
#include "foundation/files/file_path.h"
#include "foundation/files/file_system.h"
#include "foundation/text/url_encoding.h"
#include "platform/clipboard.h"
#include "platform/file_dialog.h"
#include "platform/fs.h"
#include "platform/identity.h"
#include "platform/process.h"
#include "platform/window.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"

namespace {

constexpr int32_t kFileDialogEvent = 21;
constexpr int32_t kExecWait = 1;

// 8-bit texts are Latin-1; the system takes UTF-8.
std::string Utf8(const QEN_String& text) {
  const QEN_String utf8 = text.ToUTF8();
  return utf8.CStr() ? utf8.CStr() : "";
}

QEN_String FromUtf8(const std::string& text) {
  QEN_String out;
  if (text.empty()) return out;
  out.FromUTF8(text.c_str(), static_cast<int>(text.size()));
  if (out.IsSingleByte()) out.ToNarrow();
  return out;
}

const char* SpawnErrorText(int error) {
  switch (error) {
    case ENOENT: return "File or path is not found";
    case E2BIG: return "Argument list exceeds 1024 bytes";
    case ENOEXEC: return "Specified file is not executable or has invalid executable - file format.";
    case ENOMEM: return "Not enough memory is available to execute the new process.";
    case EINVAL: return "Mode argument is invalid";
    default: return "";
  }
}

// The event's fields as values, so that a "|" in a path cannot add fields.
void FireIntAndText(const std::function<void(int32_t, QEN_ScriptList*)>& fire, int32_t id, int32_t number, const QEN_String& text) {
  QEN_ScriptList arguments;
  if (QEN_ScriptValue* v = NewScriptValueFor(nullptr)) {
    v->SetInt(number);
    arguments.Push(v);
  }
  if (QEN_ScriptValue* v = NewScriptValueFor(nullptr)) {
    v->SetString(text);
    arguments.Push(v);
  }
  fire(id, &arguments);
  for (uint32_t i = 0; i < arguments.GetCount(); ++i) ReleaseScriptValue(arguments.GetValue(i));
}

// Dialog filters come as "description|pattern|description|pattern".
std::vector<std::pair<std::string, std::string>> ParseFilter(const std::string& filter) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at < filter.size()) {
    size_t end = filter.find('|', at);
    if (end == std::string::npos) end = filter.size();
    parts.push_back(filter.substr(at, end - at));
    at = end + 1;
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  for (size_t i = 0; i + 1 < parts.size(); i += 2)
    if (!parts[i + 1].empty()) pairs.emplace_back(parts[i], parts[i + 1]);
  return pairs;
}

std::string ParentFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A font name is relative to the font folder and stays inside it: no root,
// drive, "$" folder, "." or ".." element.
bool FontNameStaysInside(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name[0] == '$' || name.find(':') != std::string::npos)
    return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    const std::string element = name.substr(start, end - start);
    if (element == "." || element == "..") return false;
    start = end + 1;
  }
  return true;
}

// folder and name with one "/" between them.
std::string JoinPath(const QEN_String& folder, const QEN_String& name) {
  std::string path = folder.CStr() ? folder.CStr() : "";
  for (char& ch : path)
    if (ch == '\\') ch = '/';
  if (!path.empty() && path.back() != '/') path += '/';
  return path + (name.CStr() ? name.CStr() : "");
}

// Where a font name lives on disk: the folder part of the name moves onto the
// font folder. Addition and removal both go through it, so that a removal names
// the very path that was added.
struct FontPlace {
  QEN_String folder, name;
  std::string path;
};
FontPlace PlaceFont(const GameConfig& config, const QEN_String& requested) {
  FontPlace place{config.folders[FOLDER_GAME] + config.folders[FOLDER_FONT], requested, {}};
  GetFolderName(place.folder, place.name);
  place.path = JoinPath(place.folder, place.name);
  return place;
}

bool IsDiskFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string OwnExecutableName() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  path[n] = '\0';
  const std::string text = path;
  const size_t slash = text.find_last_of('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

}  // namespace

QEN_String GameSystemServices::GetClipboardText() { return FromUtf8(plat::GetClipboardText()); }

bool GameSystemServices::SetClipboardText(const QEN_String& text) { return plat::SetClipboardText(Utf8(text)); }

bool GameSystemServices::Exec(int32_t mode, const QEN_String& program, const QEN_String* arguments, int32_t count) {
  std::string path = Utf8(program);
  if (path.empty()) return false;
  // The program is one argument already: quotes that a Windows caller would
  // put around it are not part of the name.
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
  std::vector<std::string> args;
  for (int32_t i = 0; arguments && i < count; ++i) args.push_back(Utf8(arguments[i]));
  const plat::SpawnResult r = plat::SpawnProgram(path, args, mode == kExecWait);
  if (!r.started) Log("WARNING:%s", SpawnErrorText(r.error));
  return r.started;
}

// The system's browser opens the address; like the original, the result
// tells nothing about that and is always false.
bool GameSystemServices::OpenUrl(const QEN_String& url) {
  const std::string address = Utf8(url);
  // Only web addresses: the desktop's opener would also run local files.
  if (address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0)
    plat::OpenWithDesktop(address);
  else
    Log("OpenUrl :: not a web address");
  return false;
}

bool GameSystemServices::SendEmail(const QEN_String& address, const QEN_String& subject, const QEN_String& body) {
  // The recipient is outside text too: encoded, it cannot add fields to the address.
  const std::string to = URLEncodeString(FromUtf8(Utf8(address))).CStr();
  std::string mail = "mailto:" + to + "?to=" + to + "&subject=";
  mail += URLEncodeString(FromUtf8(Utf8(subject))).CStr();
  mail += "&body=";
  mail += URLEncodeString(FromUtf8(Utf8(body))).CStr();
  return plat::OpenWithDesktop(mail);
}

int32_t GameSystemServices::FileDialog(const QEN_String& title, QEN_String& path, const QEN_String& folder, const QEN_String& filter,
                         int32_t flags) {
  GameConfig& c = links_.config();
  const int32_t saved_cursor = c.cursor_visible;
  c.cursor_visible = 1;
  links_.apply_cursor();
  const std::string working = plat::CurrentDir();

  plat::FileDialogRequest request;
  request.title = Utf8(title);
  request.name = Utf8(path);
  request.folder = Utf8(folder);
  for (char& ch : request.folder)
    if (ch == '\\') ch = '/';
  if (!request.folder.empty() && request.folder[0] == '.') request.folder = working + "/" + request.folder;
  request.filters = ParseFilter(Utf8(filter));
  request.flags = flags;

  // A game without a display (dummy video driver) answers "cancelled" at once.
  const bool can_show = !links_.headless();
  const std::vector<std::string> chosen = can_show ? plat::ShowFileDialog(request) : std::vector<std::string>();
  int32_t result = chosen.empty() ? 0 : 1;
  if (chosen.size() == 1) {
    path = FromUtf8(chosen[0]);
  } else if (chosen.size() > 1) {
    // Several names: the folder, then each name, each followed by "|".
    std::string joined = ParentFolderOf(chosen[0]) + "|";
    for (const std::string& name : chosen) joined += name.substr(name.find_last_of('/') + 1) + "|";
    path = FromUtf8(joined);
  }
  FireIntAndText(links_.fire_system_event, kFileDialogEvent, result, path);

  c.cursor_visible = saved_cursor;
  links_.apply_cursor();
  if (!working.empty() && chdir(working.c_str()) != 0) Log("FileDialog :: cannot return to the working folder");
  return result;
}

QEN_String GameSystemServices::GetPreferredLanguage() {
  std::string language, country;
  plat::UserLocale(&language, &country);
  return QEN_String(language.substr(0, 256).c_str());
}

QEN_String GameSystemServices::GetCountryCode() {
  std::string language, country;
  plat::UserLocale(&language, &country);
  return QEN_String(country.substr(0, 256).c_str());
}

bool GameSystemServices::AddFont(const QEN_String& requested) {
  if (!FontNameStaysInside(Utf8(requested))) {
    Log("System_AddFont :: refused font name <%s>", Utf8(requested).c_str());
    return false;
  }
  const FontPlace place = PlaceFont(links_.config(), requested);
  // A font that lives in a pack is copied out to the same place on disk.
  if (!IsDiskFile(place.path)) {
    const std::string target = JoinPath(place.folder, QEN_String());
    FileSystem::Extract(target.c_str(), place.name.CStr(), target.c_str());
  }
  return links_.add_font_resource(place.path.c_str());
}

// Removed by the path AddFont gave it, so that one addition is undone.
bool GameSystemServices::RemoveFont(const QEN_String& requested) {
  if (!FontNameStaysInside(Utf8(requested))) {
    Log("System_RemoveFont :: refused font name <%s>", Utf8(requested).c_str());
    return false;
  }
  return links_.remove_font_resource(PlaceFont(links_.config(), requested).path.c_str());
}

QEN_String GameSystemServices::GetUserName() { return FromUtf8(plat::UserName().substr(0, 256)); }

QEN_String GameSystemServices::GetComputerName() { return FromUtf8(plat::ComputerName().substr(0, 256)); }

// Keyed by the machine, hashed with the game's name: stable for one game on
// one machine, and it cannot be traced back to the machine's identifier.
QEN_String GameSystemServices::GetProductId() {
  const std::string machine = plat::MachineId();
  if (machine.empty()) return QEN_String();
  std::string application = "kolven:";
  const GameConfig& c = links_.config();
  application += !c.exe_name.IsEmpty() ? Utf8(c.exe_name) : Utf8(c.title);
  uint8_t digest[20];
  HmacSha1(machine.data(), static_cast<int>(machine.size()), application.data(), application.size(), digest);
  QEN_String id;
  id.SetHex(digest, 16);
  return id;
}

QEN_String GameSystemServices::GetMacAddress() {
  std::string mac, ip;
  if (!plat::FirstAdapter(&mac, &ip)) return QEN_String();
  std::printf("Address: %s, mac: %s", ip.c_str(), mac.c_str());
  std::printf(" matches\n");
  return QEN_String(mac.c_str());
}

bool GameSystemServices::IsAlreadyRunning(const QEN_String& exe_name) {
  return !exe_name.IsEmpty() && plat::CountProcessesNamed(Utf8(exe_name)) >= 2;
}

bool GameSystemServices::IsAlreadyRunning() {
  const QEN_String& configured = links_.config().exe_name;
  return IsAlreadyRunning(configured.IsEmpty() ? QEN_String(OwnExecutableName().c_str()) : configured);
}

bool GameSystemServices::FindClosestDisplayMode(int32_t width, int32_t height, int32_t bits, int32_t hz, DisplayModeRecord* out) {
  return ClosestDisplayMode(
      [this](int32_t i, DisplayModeRecord* m) {
        return links_.enum_display_mode(i, &m->bits, &m->width, &m->height, &m->frequency);
      },
      width, height, bits, hz, out);
}

bool GameSystemServices::FindClosestDisplayMode(int32_t width, int32_t height, int32_t bpp, int32_t hz, int32_t* found_width,
                                  int32_t* found_height, int32_t* found_bpp) {
  DisplayModeRecord m;
  if (!FindClosestDisplayMode(width, height, bpp, hz, &m)) return false;
  if (found_width) *found_width = m.width;
  if (found_height) *found_height = m.height;
  if (found_bpp) *found_bpp = m.bits;
  return true;
}
