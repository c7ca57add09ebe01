// What the input natives reach of the game: its input object's tables and
// event manager, and its pad list. The application shell implements it and
// installs it while a game exists; without one (or without an input object)
// the natives answer their neutral values.
#pragma once
#include <cstdint>

#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"

class EventManager;
class QEN_Font;
class QEN_SceneObj;
class QEN_ScriptContext;
class QEN_Texture;
struct Pad;

// The type mask of a force-feedback effect set in the handle table.
constexpr uint64_t kFFEffectTypeMask = 0x80000;

// The mouse as the natives report it.
struct InputMouseState {
  int32_t x = 0, y = 0;                  // client position
  int32_t offset_x = 0, offset_y = 0, offset_z = 0;
  uint8_t buttons[12] = {};              // 0..7 buttons, 10 and 11 the double-click flags
  float view_offset_x = 0, view_offset_y = 0;  // the renderer's viewport offset
  float scale_x = 1, scale_y = 1;              // and its 2-D scale
};

// One joystick slot as the natives report it.
struct InputJoystickState {
  bool enabled = false;
  int32_t type = 0, channel = 0;
  uint32_t sliders = 0, povs = 0, buttons = 0, axes = 0;
  float values[24] = {};
  uint8_t button_bytes[64] = {};
  uint32_t pov_values[4] = {};
};

class InputHost {
 public:
  virtual ~InputHost() = default;

  // The 256 key bytes; null without an input object.
  virtual uint8_t* Keys() = 0;
  virtual bool IsKeyToggled(int32_t key) = 0;
  // The character of a scan code 0..247 with shift (flags bit 0) and caps lock (bit 1).
  virtual uint32_t ScanToChar(int32_t scan, uint32_t flags) = 0;
  // Key changes without an event.
  virtual void PressKey(int32_t key) = 0;
  virtual void ReleaseKey(int32_t key) = 0;
  // The game's character entry: queued for the next poll, then the plug-in hook.
  virtual void AddChar(uint32_t character) = 0;
  // The oldest queued character; false when none waits.
  virtual bool PopChar(uint32_t* character) = 0;
  virtual void ClearChars() = 0;

  virtual bool GetMouse(InputMouseState* out) = 0;

  virtual int32_t GetJoystickCount() = 0;
  virtual int32_t RefreshJoysticks() = 0;
  // Slot 0..15; false for another slot or without an input object.
  virtual bool GetJoystick(int32_t joy, InputJoystickState* out) = 0;
  virtual void SetJoystickValue(int32_t joy, int32_t index, float value) = 0;

  virtual EventManager* GetEvents() = 0;
  virtual uint32_t GetDeviceFlags() = 0;
  virtual void SetDeviceFlags(uint32_t flags) = 0;

  // Pads: made with the default mapping, traced as "Pad::" + name for context.
  virtual Pad* NewPad(const QEN_String& name, QEN_ScriptContext* context) = 0;
  virtual void DeletePad(Pad* pad) = 0;
  virtual void RefreshPad(Pad* pad) = 0;

  // The cursor in virtual screen coordinates (the game's cursor state).
  virtual int32_t GetCursorX() { return 0; }
  virtual int32_t GetCursorY() { return 0; }
  virtual void SetCursorXY(int32_t x, int32_t y) {}
  virtual void SetCursorTexture(QEN_Texture* texture) {}
  virtual void SetCursorSize(int32_t width, int32_t height) {}
  virtual void SetCursorOffset(int32_t x, int32_t y) {}
  virtual void SetCursorHotSpot(int32_t x, int32_t y) {}
  virtual bool IsCursorOverRect(int32_t x, int32_t y, int32_t width, int32_t height) { return false; }
  virtual bool IsCursorOverText(QEN_Font* font, float x, float y, const QEN_String& text, uint32_t flags) {
    return false;
  }
  virtual bool IsCursorOverObject(QEN_SceneObj* object) { return false; }

  // Force-feedback effect sets on joystick slots 0..15, as handles (0 for
  // none); the natives have checked every handle they pass.
  virtual EngineHandle LoadFFEffect(const QEN_String& file, int32_t joystick) { return 0; }
  virtual EngineHandle NewFFEffect(const QEN_String& name, int32_t count, int32_t joystick) { return 0; }
  virtual void DeleteFFEffect(EngineHandle effect) {}
  virtual void StartFFEffect(EngineHandle effect) {}
  virtual void StopFFEffect(EngineHandle effect) {}
  virtual void SetFFEffectNodeProperty(EngineHandle effect, int32_t node, int32_t property, float value) {}
  virtual float GetFFEffectNodeProperty(EngineHandle effect, int32_t node, int32_t property) { return 0.0f; }
};

void SetInputHost(InputHost* host);
InputHost* GetInputHost();
