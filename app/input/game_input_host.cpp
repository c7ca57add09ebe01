#include "app/input/game_input_host.h"

#include "api/input/input_host.h"
#include "app/core/game_app.h"
#include "app/config/game_config.h"
#include "app/input/ff_effect.h"
#include "app/input/input.h"
#include "app/loop/game_cursor.h"
#include "render/render.h"

namespace {

Input* CurrentInput() {
  Game* game = Game::Current();
  return game ? game->GetInput() : nullptr;
}

// Pads belong to the application class; a bare game has none.
GameApp* CurrentApp() { return dynamic_cast<GameApp*>(Game::Current()); }

static_assert(kFFEffectTypeMask == QEN_InputEFFHandle::kTypeMask, "the natives check the handles' own kind");

// Effect sets register themselves as QEN_InputEFFHandleDX.
QEN_InputEFFHandle* EffectOf(EngineHandle handle) {
  return static_cast<QEN_InputEFFHandleDX*>(HandleLookup(handle, kFFEffectTypeMask));
}

EngineHandle HandleOf(QEN_InputEFFHandle* effect) {
  return effect ? static_cast<QEN_InputEFFHandleDX*>(effect)->Handle() : 0;
}

class GameInputHost final : public InputHost {
 public:
  uint8_t* Keys() override {
    Input* input = CurrentInput();
    return input ? input->keys : nullptr;
  }
  bool IsKeyToggled(int32_t key) override {
    Input* input = CurrentInput();
    return input && input->IsKeyToggled(key);
  }
  uint32_t ScanToChar(int32_t scan, uint32_t flags) override { return Input::ScanToChar(scan, flags); }
  void PressKey(int32_t key) override {
    if (Input* input = CurrentInput()) input->PressKey(key, false);
  }
  void ReleaseKey(int32_t key) override {
    if (Input* input = CurrentInput()) input->ReleaseKey(key, false);
  }
  void AddChar(uint32_t character) override {
    if (Game* game = Game::Current()) game->OnChar(static_cast<int32_t>(character), 0);
  }
  bool PopChar(uint32_t* character) override {
    Input* input = CurrentInput();
    return input && input->PopChar(character);
  }
  void ClearChars() override {
    if (Input* input = CurrentInput()) input->ClearChars();
  }

  bool GetMouse(InputMouseState* out) override {
    Input* input = CurrentInput();
    if (!input) return false;
    *out = InputMouseState();
    out->x = input->mouse_x;
    out->y = input->mouse_y;
    out->offset_x = input->offset_x;
    out->offset_y = input->offset_y;
    out->offset_z = input->offset_z;
    for (int i = 0; i < 8; ++i) out->buttons[i] = input->mouse_buttons_[i] ? 1 : 0;
    out->buttons[10] = input->double_left ? 1 : 0;
    out->buttons[11] = input->double_right ? 1 : 0;
    if (Render* render = Game::Current()->GetRender()) {
      out->view_offset_x = static_cast<float>(render->Screen().offset2DX);
      out->view_offset_y = static_cast<float>(render->Screen().offset2DY);
      out->scale_x = render->Screen().scale2DX;
      out->scale_y = render->Screen().scale2DY;
    }
    return true;
  }

  int32_t GetJoystickCount() override {
    Input* input = CurrentInput();
    return input ? static_cast<int32_t>(input->joystick_count) : 0;
  }
  int32_t RefreshJoysticks() override {
    Input* input = CurrentInput();
    return input ? input->RefreshJoysticks() : 0;
  }
  bool GetJoystick(int32_t joy, InputJoystickState* out) override {
    Input* input = CurrentInput();
    if (!input || joy < 0 || joy >= static_cast<int32_t>(kMaxJoysticks)) return false;
    const JoystickRecord& r = input->Joystick(static_cast<uint32_t>(joy));
    *out = InputJoystickState();
    out->enabled = r.present;
    out->type = r.type;
    out->channel = r.channel;
    out->sliders = r.slider_count;
    out->povs = r.pov_count;
    out->buttons = r.button_count;
    out->axes = r.axis_count;
    for (int i = 0; i < 24; ++i) out->values[i] = r.values[i];
    for (uint32_t i = 0; i < plat::kMaxJoystickButtons && i < 64; ++i) out->button_bytes[i] = r.buttons[i];
    for (uint32_t i = 0; i < plat::kMaxJoystickPovs && i < 4; ++i) out->pov_values[i] = r.povs[i];
    return true;
  }
  void SetJoystickValue(int32_t joy, int32_t index, float value) override {
    Input* input = CurrentInput();
    if (input && joy >= 0 && joy < static_cast<int32_t>(kMaxJoysticks) && index >= 0 && index < 24)
      input->Joystick(static_cast<uint32_t>(joy)).values[index] = value;
  }

  EventManager* GetEvents() override {
    Input* input = CurrentInput();
    return input ? &input->Events() : nullptr;
  }
  uint32_t GetDeviceFlags() override {
    Input* input = CurrentInput();
    return input ? input->device_flags : 0;
  }
  void SetDeviceFlags(uint32_t flags) override {
    if (Input* input = CurrentInput()) input->device_flags = flags;
  }

  Pad* NewPad(const QEN_String& name, QEN_ScriptContext* context) override {
    GameApp* app = CurrentApp();
    return app ? app->Objects().NewPad(name, context) : nullptr;
  }
  void DeletePad(Pad* pad) override {
    if (GameApp* app = CurrentApp()) app->Objects().DeletePad(pad);
  }
  void RefreshPad(Pad* pad) override {
    if (Input* input = CurrentInput()) input->RefreshPad(*pad);
  }

  int32_t GetCursorX() override {
    Game* game = Game::Current();
    return game ? game->Cursor().X() : 0;
  }
  int32_t GetCursorY() override {
    Game* game = Game::Current();
    return game ? game->Cursor().Y() : 0;
  }
  void SetCursorXY(int32_t x, int32_t y) override {
    if (Game* game = Game::Current()) game->Cursor().SetXY(x, y);
  }
  void SetCursorTexture(QEN_Texture* texture) override {
    if (Game* game = Game::Current()) game->Cursor().SetTexture(texture);
  }
  void SetCursorSize(int32_t width, int32_t height) override {
    if (Game* game = Game::Current()) game->Cursor().SetSize(width, height);
  }
  void SetCursorOffset(int32_t x, int32_t y) override {
    if (Game* game = Game::Current()) game->Cursor().SetOffset(x, y);
  }
  void SetCursorHotSpot(int32_t x, int32_t y) override {
    if (Game* game = Game::Current()) game->Cursor().SetHotSpot(x, y);
  }
  bool IsCursorOverRect(int32_t x, int32_t y, int32_t width, int32_t height) override {
    Game* game = Game::Current();
    return game && game->Cursor().IsMouseInRect(x, y, width, height);
  }
  bool IsCursorOverText(QEN_Font* font, float x, float y, const QEN_String& text, uint32_t flags) override {
    Game* game = Game::Current();
    return game && game->Cursor().IsOverText(font, x, y, text, flags);
  }
  // The cursor's box in back-buffer pixels (the picture offset taken off,
  // not scaled): that is where the scene camera projects to. A cursor of no
  // size is a point, which picks the mesh itself.
  bool IsCursorOverObject(QEN_SceneObj* object) override {
    GameApp* app = CurrentApp();
    if (!app) return false;
    const int32_t x = app->Cursor().MouseWindowX(), y = app->Cursor().MouseWindowY();
    const GameConfig& c = app->Config();
    return app->SceneObjects().SceneObjIntersects2DRect(object, x, y, x + c.cursor_image_width,
                                                        y + c.cursor_image_height, QEN_String());
  }

  EngineHandle LoadFFEffect(const QEN_String& file, int32_t joystick) override {
    GameApp* app = CurrentApp();
    return app ? HandleOf(app->Media().LoadFFEffect(file, joystick)) : 0;
  }
  EngineHandle NewFFEffect(const QEN_String& name, int32_t count, int32_t joystick) override {
    GameApp* app = CurrentApp();
    return app ? HandleOf(app->Media().NewFFEffect(name, count, joystick)) : 0;
  }
  void DeleteFFEffect(EngineHandle effect) override {
    if (GameApp* app = CurrentApp()) app->Media().DeleteFFEffect(EffectOf(effect));
  }
  void StartFFEffect(EngineHandle effect) override {
    if (GameApp* app = CurrentApp()) app->Media().StartFFEffect(EffectOf(effect));
  }
  void StopFFEffect(EngineHandle effect) override {
    if (GameApp* app = CurrentApp()) app->Media().StopFFEffect(EffectOf(effect));
  }
  void SetFFEffectNodeProperty(EngineHandle effect, int32_t node, int32_t property, float value) override {
    if (GameApp* app = CurrentApp()) app->Media().SetFFEffectNodeProperty(EffectOf(effect), node, property, value);
  }
  float GetFFEffectNodeProperty(EngineHandle effect, int32_t node, int32_t property) override {
    GameApp* app = CurrentApp();
    return app ? app->Media().GetFFEffectNodeProperty(EffectOf(effect), node, property) : 0.0f;
  }
};

GameInputHost g_input_host;

}  // namespace

void InstallGameInputHost() { SetInputHost(&g_input_host); }
