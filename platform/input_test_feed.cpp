// Scripted test input (see input_test_feed.h).
#include "platform/input_test_feed.h"

#include "platform/sdl_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/clock.h"

namespace plat {

namespace {

bool ReadInt(const std::string& word, long* out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(word.c_str(), &end, 10);
  if (word.empty() || *end || errno) return false;
  *out = v;
  return true;
}

// A controller's count of axes, buttons or hats: SDL keeps them in 16 bits.
bool ReadCount(const std::string& word, long* out) { return ReadInt(word, out) && *out >= 0 && *out <= UINT16_MAX; }

void Push(SDL_Event& event) {
  if (Sdl().PushEvent(&event) < 0) std::fprintf(stderr, "test input: event not queued: %s\n", Sdl().GetError());
}

int DeviceIndexOf(int instance) {
  for (int i = 0; i < Sdl().NumJoysticks(); ++i)
    if (Sdl().JoystickGetDeviceInstanceID(i) == instance) return i;
  return -1;
}

}  // namespace

std::unique_ptr<InputTestFeed> InputTestFeed::FromEnvironment() {
  const char* path = std::getenv("KOLVEN_TEST_INPUT");
  if (!path || !*path) return nullptr;
  if (!LoadSdl()) {
    std::fprintf(stderr, "test input: SDL cannot be loaded\n");
    return nullptr;
  }
  std::ifstream file(path);
  if (!file) {
    std::fprintf(stderr, "test input: cannot read %s\n", path);
    return nullptr;
  }
  std::stringstream text;
  text << file.rdbuf();
  return std::make_unique<InputTestFeed>(text.str());
}

InputTestFeed::InputTestFeed(const std::string& text) {
  std::istringstream in(text);
  std::string row;
  while (std::getline(in, row)) {
    std::istringstream words(row);
    std::string first;
    if (!(words >> first) || first[0] == '#') continue;
    Line line;
    long poll = 0;
    if (!ReadInt(first, &poll) || poll < 0 || poll > UINT32_MAX || !(words >> line.command)) {
      std::fprintf(stderr, "test input: unreadable line \"%s\"\n", row.c_str());
      continue;
    }
    line.poll = static_cast<uint32_t>(poll);
    if (line.command == "text") {
      // The rest of the line, spaces included.
      std::string rest;
      std::getline(words, rest);
      if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
      line.words.push_back(rest);
    } else {
      for (std::string w; words >> w;) line.words.push_back(w);
    }
    lines_.push_back(line);
  }
  // Lines of one poll keep their file order.
  std::stable_sort(lines_.begin(), lines_.end(), [](const Line& a, const Line& b) { return a.poll < b.poll; });
}

InputTestFeed::~InputTestFeed() { Stop(); }

void InputTestFeed::Start() {
  if (started_) return;
  started_ = true;
  // A headless window never has the focus, and SDL drops controller input of
  // an unfocused program.
  Sdl().SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  RunUpTo(0);
}

void InputTestFeed::Tick() {
  if (!started_) return;
  const uint64_t now = MonotonicNanos();
  if (poll_ == 0 || now != last_clock_) {
    last_clock_ = now;
    ++poll_;
    RunUpTo(poll_);
  }
}

void InputTestFeed::Stop() {
  for (SDL_Joystick* joystick : controllers_)
    if (joystick) Sdl().JoystickClose(joystick);
  controllers_.clear();
  for (int instance : attached_ids_) {
    int index = DeviceIndexOf(instance);
    if (index >= 0) Sdl().JoystickDetachVirtual(index);
  }
  attached_ids_.clear();
  started_ = false;
}

void InputTestFeed::RunUpTo(uint32_t poll) {
  while (next_ < lines_.size() && lines_[next_].poll <= poll) Run(lines_[next_++]);
}

SDL_Joystick* InputTestFeed::Controller(const std::string& word) const {
  long n = -1;
  if (!ReadInt(word, &n) || n < 0 || static_cast<size_t>(n) >= controllers_.size()) return nullptr;
  return controllers_[static_cast<size_t>(n)];
}

void InputTestFeed::Run(const Line& line) {
  const std::vector<std::string>& w = line.words;
  long a = 0, b = 0, c = 0;
  const std::string& cmd = line.command;
  bool ok = true;
  SDL_Event event;
  std::memset(&event, 0, sizeof event);
  if (cmd == "joystick" && w.size() == 3 && ReadCount(w[0], &a) && ReadCount(w[1], &b) && ReadCount(w[2], &c)) {
    SDL_VirtualJoystickDesc desc;
    std::memset(&desc, 0, sizeof desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = static_cast<Uint16>(a);
    desc.nbuttons = static_cast<Uint16>(b);
    desc.nhats = static_cast<Uint16>(c);
    int index = Sdl().JoystickAttachVirtualEx(&desc);
    SDL_Joystick* joystick = index >= 0 ? Sdl().JoystickOpen(index) : nullptr;
    ok = joystick != nullptr;
    controllers_.push_back(joystick);
    attached_ids_.push_back(joystick ? Sdl().JoystickInstanceID(joystick) : -1);
  } else if (cmd == "detach" && w.size() == 1 && Controller(w[0])) {
    ReadInt(w[0], &a);
    const auto n = static_cast<size_t>(a);
    Sdl().JoystickClose(controllers_[n]);
    controllers_[n] = nullptr;
    int index = DeviceIndexOf(attached_ids_[n]);
    if (index >= 0) Sdl().JoystickDetachVirtual(index);
    attached_ids_[n] = -1;
  } else if (cmd == "axis" && w.size() == 3 && Controller(w[0]) && ReadInt(w[1], &a) && ReadInt(w[2], &b)) {
    ok = Sdl().JoystickSetVirtualAxis(Controller(w[0]), static_cast<int>(a),
                                    static_cast<Sint16>(std::clamp(b, -32768L, 32767L))) == 0;
  } else if (cmd == "hat" && w.size() == 3 && Controller(w[0]) && ReadInt(w[1], &a) && ReadInt(w[2], &b)) {
    ok = Sdl().JoystickSetVirtualHat(Controller(w[0]), static_cast<int>(a), static_cast<Uint8>(b)) == 0;
  } else if (cmd == "button" && w.size() == 3 && Controller(w[0]) && ReadInt(w[1], &a) && ReadInt(w[2], &b)) {
    ok = Sdl().JoystickSetVirtualButton(Controller(w[0]), static_cast<int>(a), b ? SDL_PRESSED : SDL_RELEASED) == 0;
  } else if ((cmd == "keydown" || cmd == "keyup") && w.size() == 1) {
    std::string name = w[0];
    std::replace(name.begin(), name.end(), '_', ' ');
    SDL_Scancode scancode = Sdl().GetScancodeFromName(name.c_str());
    ok = scancode != SDL_SCANCODE_UNKNOWN;
    event.type = cmd == "keydown" ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = cmd == "keydown" ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = Sdl().GetKeyFromScancode(scancode);
    if (ok) Push(event);
  } else if (cmd == "motion" && w.size() == 2 && ReadInt(w[0], &a) && ReadInt(w[1], &b)) {
    event.type = SDL_MOUSEMOTION;
    event.motion.x = static_cast<Sint32>(a);
    event.motion.y = static_cast<Sint32>(b);
    event.motion.xrel = static_cast<Sint32>(a) - cursor_x_;
    event.motion.yrel = static_cast<Sint32>(b) - cursor_y_;
    cursor_x_ = static_cast<int32_t>(a);
    cursor_y_ = static_cast<int32_t>(b);
    Push(event);
  } else if ((cmd == "press" || cmd == "release") && w.size() == 1 && ReadInt(w[0], &a) && a >= 1 && a <= 8) {
    event.type = cmd == "press" ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = static_cast<Uint8>(a);
    event.button.state = cmd == "press" ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = cursor_x_;
    event.button.y = cursor_y_;
    Push(event);
  } else if (cmd == "wheel" && w.size() == 1) {
    char* end = nullptr;
    float notches = std::strtof(w[0].c_str(), &end);
    ok = !w[0].empty() && !*end;
    event.type = SDL_MOUSEWHEEL;
    event.wheel.preciseY = notches;
    event.wheel.y = static_cast<Sint32>(notches);
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    if (ok) Push(event);
  } else if (cmd == "text" && w.size() == 1 && w[0].size() < sizeof(event.text.text)) {
    event.type = SDL_TEXTINPUT;
    std::memcpy(event.text.text, w[0].c_str(), w[0].size() + 1);
    Push(event);
  } else if (cmd == "mods" && !w.empty()) {
    int mods = KMOD_NONE;
    for (const std::string& m : w) {
      if (m == "caps") mods |= KMOD_CAPS;
      else if (m == "num") mods |= KMOD_NUM;
      else if (m == "scroll") mods |= KMOD_SCROLL;
      else if (m != "none") ok = false;
    }
    Sdl().SetModState(static_cast<SDL_Keymod>(mods));
  } else {
    ok = false;
  }
  if (!ok) std::fprintf(stderr, "test input: poll %u: cannot run \"%s\"\n", line.poll, cmd.c_str());
}

}  // namespace plat
