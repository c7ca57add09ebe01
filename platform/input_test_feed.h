// Scripted input for tests: with the environment setting
// KOLVEN_TEST_INPUT=<file> the input devices replay that file's events into
// SDL's queue and drive SDL virtual joysticks, so a headless run sees keys,
// mouse, wheel and controllers without hardware. Each line is
//
//   <poll> <command> <arguments>
//
// and takes effect at that poll: poll 0 when the devices open (before the
// first controller enumeration), poll n at the n-th frame of the test clock
// that reads the devices. Events reach the engine the way real ones do (the
// window's message pump or the devices' own pump takes them from the queue).
// Commands:
//   joystick <axes> <buttons> <hats>   attach a virtual controller (numbered 0, 1, ... in order)
//   detach <n>                          detach controller n
//   axis <n> <axis> <value>             raw SDL axis value -32768..32767
//   hat <n> <hat> <bits>                SDL hat bits: 1 up, 2 right, 4 down, 8 left
//   button <n> <button> <0|1>
//   keydown <scancode name> / keyup <scancode name>   SDL names, "_" for a space
//   motion <x> <y>                      the cursor moves there (relative move from the last one)
//   press <button> / release <button>   SDL mouse buttons 1..8 at the cursor
//   wheel <notches>                     may be fractional
//   text <characters>                   typed text (UTF-8)
//   mods <caps|num|scroll|none>...      the lock keys' modifier state
// Lines starting with "#" and blank lines are skipped; a line that cannot be
// read is reported on stderr and skipped.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _SDL_Joystick;

namespace plat {

class InputTestFeed {
 public:
  // The feed named by the environment, or null without one.
  static std::unique_ptr<InputTestFeed> FromEnvironment();
  // A feed of the given lines (tests build one directly).
  explicit InputTestFeed(const std::string& text);
  ~InputTestFeed();
  InputTestFeed(const InputTestFeed&) = delete;
  InputTestFeed& operator=(const InputTestFeed&) = delete;

  // Poll 0: runs once the joystick subsystem is up.
  void Start();
  // Called on every device pump; a new test-clock frame is the next poll.
  void Tick();
  // Closes and detaches the virtual controllers.
  void Stop();
  uint32_t Poll() const { return poll_; }
  size_t Pending() const { return lines_.size() - next_; }

 private:
  struct Line {
    uint32_t poll = 0;
    std::string command;
    std::vector<std::string> words;
  };
  void RunUpTo(uint32_t poll);
  void Run(const Line& line);
  _SDL_Joystick* Controller(const std::string& word) const;

  std::vector<Line> lines_;
  size_t next_ = 0;
  uint32_t poll_ = 0;
  uint64_t last_clock_ = 0;
  bool started_ = false;
  std::vector<_SDL_Joystick*> controllers_;
  std::vector<int> attached_ids_;  // SDL instance ids of the attached controllers
  int32_t cursor_x_ = 0, cursor_y_ = 0;
};

}  // namespace plat
