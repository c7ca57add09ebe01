// Capture drivers: a real MSX keyboard on the general lines, a mouse or a
// joystick in a joystick port moving the host cursor, and the board's four
// buttons reported as machine events. Each polls from the board's timer at
// its own pace, on the engine clock.
#include <algorithm>

#include "events/event_manager.h"
#include "machines/framework/machine_host.h"
#include "machines/framework/zk_machine.h"
#include "machines/msx/board/msx_zki.h"
#include "machines/msx/board/msx_zki_state.h"
#include "platform/hardware_io.h"

namespace {

constexpr int32_t kShiftKey = 42, kCapsKey = 58;
constexpr uint32_t kCapsLampLine = 6;

// Engine key codes of the keyboard matrix, by row and column.
constexpr uint8_t kKeyCodes[11][8] = {
    {11, 2, 3, 4, 5, 6, 7, 8},           {9, 10, 12, 13, 43, 26, 27, 39},
    {40, 41, 51, 52, 53, 86, 30, 48},    {46, 32, 18, 33, 34, 35, 23, 36},
    {37, 38, 50, 49, 24, 25, 16, 19},    {31, 20, 22, 47, 17, 45, 21, 44},
    {42, 29, 0, 58, 0, 59, 60, 61},      {62, 63, 1, 15, 197, 14, 237, 28},
    {57, 199, 210, 211, 203, 200, 208, 205}, {55, 78, 181, 82, 79, 80, 81, 75},
    {76, 77, 71, 72, 73, 74, 179, 83},
};

// Characters typed per key (0: none); rows 0-2 have a shifted set.
constexpr uint8_t kChars[11][8] = {
    {'0', '1', '2', '3', '4', '5', '6', '7'},
    {'8', '9', '-', '=', '\\', '[', ']', ';'},
    {0xB4, '`', ',', '.', '/', '\\', 'a', 'b'},
    {'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'},
    {'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r'},
    {'s', 't', 'u', 'v', 'w', 'x', 'y', 'z'},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 27, 9, 0, 8, 0, 13},
    {32, 5, 10, 7, 14, 16, 17, 15},
    {'*', '+', '/', '0', '1', '2', '3', '4'},
    {'5', '6', '7', '8', '9', '-', ',', '.'},
};
constexpr uint8_t kShiftedChars[3][8] = {
    {')', '!', '@', '#', '$', '%', '^', '&'},
    {'*', '(', '_', '+', '|', '{', '}', ':'},
    {'"', '~', '<', '>', '?', '/', 'A', 'B'},
};

MachineHost& Host() { return GetMachineHost(); }
uint32_t Now() { return Host().GetEngineTicks(); }

int32_t Clamp(int32_t v, int32_t size) { return std::max(0, std::min(v, size - 1)); }

int32_t StepTowards(int32_t value, int32_t target) {
  if (value < target) return value + 1;
  if (value > target) return value - 1;
  return value;
}

class KeyboardDriver final : public MSX_ZKI_CaptureDriver {
 public:
  explicit KeyboardDriver(MSX_ZKI* board) : MSX_ZKI_CaptureDriver("MSXPhilipsKeyboard", board) {}

  bool Init() override {
    if (!MSX_ZKI::IsI2CReady() || !board_) return false;
    constexpr uint32_t kOutputs = 0xFF0000C7;  // row lines, the lamp and line 7
    board_->SetIOExtDirection(~kOutputs);
    board_->SetIOExtPullUp(~kOutputs);
    caps_ = false;
    const uint32_t now = Now();
    for (auto& row : keys_)
      for (Key& key : row) key = Key{0, now + 50};
    last_poll_ = now;
    board_->WriteIOExt(0xFFFFFFFF);
    return true;
  }

  void Update() override {
    const uint32_t now = Now();
    if (!board_ || now - last_poll_ < 50) return;
    for (uint32_t row = 0; row < 11; ++row) {
      const uint32_t line = row < 8 ? 24 + row : row - 8;
      board_->WriteIOExt(~((1u << line) | (caps_ ? 1u << kCapsLampLine : 0u)));
      const uint32_t levels = board_->ReadIOExt();
      for (uint32_t column = 0; column < 8; ++column) Scan(row, column, (levels >> (16 + column)) & 1, now);
    }
    last_poll_ = now;
  }

 private:
  struct Key {
    uint8_t state;
    uint32_t repeat_time;
  };

  void Scan(uint32_t row, uint32_t column, uint32_t level, uint32_t now) {
    Key& key = keys_[row][column];
    const int32_t code = kKeyCodes[row][column];
    if (level) {
      Host().ReleaseKey(code, true);
      key = Key{0, 0};
      return;
    }
    if (code == kCapsKey) {
      if (key.state == 0) {
        caps_ = !caps_;
        key.state = 1;
      }
      return;
    }
    Host().PressKey(code, true);
    const bool due = key.state == 0 || (key.state == 1 && now - key.repeat_time >= 250) ||
                     (key.state == 2 && now - key.repeat_time >= 50);
    if (!due) return;
    key.repeat_time = now;
    key.state = uint8_t(std::min(key.state + 1, 2));
    uint32_t character = kChars[row][column];
    const bool shift = Host().IsKeyDown(kShiftKey);
    if (character >= 'a' && character <= 'z') {
      if (shift != caps_) character -= 'a' - 'A';
    } else if (row <= 2 && shift) {
      character = kShiftedChars[row][column];
    }
    if (character) Host().QueueChar(character);
  }

  uint32_t last_poll_ = 0;
  bool caps_ = false;
  Key keys_[11][8] = {};
};

// Shared by the mouse and joystick drivers: a port and a poll period.
class PortDriver : public MSX_ZKI_CaptureDriver {
 public:
  PortDriver(const char* name, MSX_ZKI* board, uint32_t port, uint32_t period)
      : MSX_ZKI_CaptureDriver(name, board), port_(port), period_(period) {}

  bool Init() override {
    last_poll_ = Now();
    return MSX_ZKI::IsI2CReady();
  }

  void Update() override {
    const uint32_t now = Now();
    if (!Host().IsWindowActive() || now - last_poll_ < period_) return;
    Poll();
    last_poll_ = now;
  }

 protected:
  virtual void Poll() = 0;

  // The cursor moved to (x, y) inside the render area, with the buttons of
  // an active-low line byte (bit 4 left, bit 5 right).
  static void MoveCursor(int32_t x, int32_t y, uint8_t lines) {
    int32_t width = 0, height = 0;
    Host().GetRenderSize(&width, &height);
    Host().SetMousePos(Clamp(x, width), Clamp(y, height), false);
    Host().SetMouseButton(0, (lines & 0x10) == 0);
    Host().SetMouseButton(1, (lines & 0x20) == 0);
  }

  uint32_t port_;
  uint32_t period_;
  uint32_t last_poll_ = 0;
};

class MouseDriver final : public PortDriver {
 public:
  MouseDriver(const char* name, MSX_ZKI* board, uint32_t port) : PortDriver(name, board, port, 10) {}

 private:
  void Poll() override {
    plat::PlatformHardwareIO* io = zki::GetBoard().io;
    if (!io) return;
    const int32_t speed = io->GetI2CClock();
    io->SetI2CClock(400000);
    constexpr uint8_t kStrobes[4] = {0x40, 0, 0x40, 0};
    uint8_t reads[4];
    for (int i = 0; i < 4; ++i) {
      zki::WriteReg(MSX_ZKI::kJoyChannel, MSX_ZKI::kLevelA + int32_t(port_), kStrobes[i]);
      io->Sleep(10);
      reads[i] = zki::ReadReg(MSX_ZKI::kJoyChannel, MSX_ZKI::kLevelA + int32_t(port_));
    }
    io->SetI2CClock(speed);
    const int8_t dx = int8_t(((reads[0] & 15) << 4) | (reads[1] & 15));
    const int8_t dy = int8_t(((reads[2] & 15) << 4) | (reads[3] & 15));
    int32_t x = 0, y = 0;
    Host().GetMousePos(&x, &y);
    MoveCursor(x - 3 * dx, y - 3 * dy, reads[3]);
  }
};

class JoystickDriver final : public PortDriver {
 public:
  JoystickDriver(const char* name, MSX_ZKI* board, uint32_t port) : PortDriver(name, board, port, 100) {}

 private:
  void Poll() override {
    const uint8_t lines = zki::ReadReg(MSX_ZKI::kJoyChannel, MSX_ZKI::kLevelA + int32_t(port_));
    const int32_t vertical = !(lines & 1) ? -10 : !(lines & 2) ? 10 : 0;
    const int32_t horizontal = !(lines & 4) ? -10 : !(lines & 8) ? 10 : 0;
    speed_y_ = StepTowards(speed_y_, vertical);
    speed_x_ = StepTowards(speed_x_, horizontal);
    int32_t x = 0, y = 0;
    Host().GetMousePos(&x, &y);
    MoveCursor(x + speed_x_, y + speed_y_, lines);
  }

  int32_t speed_x_ = 0, speed_y_ = 0;
};

class ButtonsDriver final : public MSX_ZKI_CaptureDriver {
 public:
  explicit ButtonsDriver(MSX_ZKI* board) : MSX_ZKI_CaptureDriver("HardButtons", board) {}

  bool Init() override {
    last_poll_ = Now();
    return MSX_ZKI::IsI2CReady();
  }

  void Update() override {
    const uint32_t now = Now();
    if (now - last_poll_ < 250) return;
    const uint8_t levels = zki::ReadReg(MSX_ZKI::kLedChannel, MSX_ZKI::kLevelB);
    for (uint32_t i = 0; i < 4; ++i) {
      Button& button = buttons_[i];
      const uint8_t level = (levels >> i) & 1;
      if (level != button.last_level) button.change_time = now;
      if (now - button.change_time > 50 && level != button.stable) {
        button.stable = level;
        Report(i, level == 0);
      }
      button.last_level = level;
    }
    last_poll_ = now;
  }

 private:
  struct Button {
    uint32_t change_time = 0;
    uint8_t stable = 1, last_level = 1;
  };

  void Report(uint32_t button, bool pressed) {
    ZK_Machine* machine = board_ ? board_->GetMachine() : nullptr;
    if (EventManager* events = machine ? machine->GetEvents() : nullptr) {
      QEN_String text;
      text.Format("@I%u|@I%u", unsigned(button), pressed ? 1u : 0u);
      events->Fire(MSX_ZKI::kHardButtonEvent, text, false, 1);
    }
    if (button == 0) MSX_ZKI::SetLed(0, pressed);
  }

  uint32_t last_poll_ = 0;
  Button buttons_[4];
};

}  // namespace

namespace zki {

std::unique_ptr<MSX_ZKI_CaptureDriver> NewDriver(const QEN_String& name, MSX_ZKI* board) {
  if (name.CompareNoCase("MSXPhilipsKeyboard") == 0) return std::make_unique<KeyboardDriver>(board);
  if (name.CompareNoCase("HardButtons") == 0) return std::make_unique<ButtonsDriver>(board);
  static const char* const kPortNames[2][2] = {{"MSXMouseA", "MSXMouseB"}, {"MSXJoystickA", "MSXJoystickB"}};
  for (uint32_t port = 0; port < 2; ++port) {
    if (name.CompareNoCase(kPortNames[0][port]) == 0) return std::make_unique<MouseDriver>(kPortNames[0][port], board, port);
    if (name.CompareNoCase(kPortNames[1][port]) == 0)
      return std::make_unique<JoystickDriver>(kPortNames[1][port], board, port);
  }
  return nullptr;
}

}  // namespace zki
