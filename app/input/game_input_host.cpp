#include "app/input/game_input_host.h"

#include <utility>

#include "api/input/input_host.h"
#include "app/input/ff_effect.h"
#include "app/input/input.h"
#include "render/render.h"

namespace {

std::function<InputHostLinks*()> g_current_input_links;

InputHostLinks* CurrentLinks() { return g_current_input_links ? g_current_input_links() : nullptr; }

Input* CurrentInput() {
  InputHostLinks* links = CurrentLinks();
  return links ? links->input() : nullptr;
}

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
    if (InputHostLinks* links = CurrentLinks()) links->add_char(static_cast<int32_t>(character));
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
    if (Render* render = CurrentLinks()->render()) {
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
    InputHostLinks* links = CurrentLinks();
    return links && links->new_pad ? links->new_pad(name, context) : nullptr;
  }
  void DeletePad(Pad* pad) override {
    InputHostLinks* links = CurrentLinks();
    if (links && links->delete_pad) links->delete_pad(pad);
  }
  void RefreshPad(Pad* pad) override {
    if (Input* input = CurrentInput()) input->RefreshPad(*pad);
  }

  int32_t GetCursorX() override {
    InputHostLinks* links = CurrentLinks();
    return links ? links->cursor_x() : 0;
  }
  int32_t GetCursorY() override {
    InputHostLinks* links = CurrentLinks();
    return links ? links->cursor_y() : 0;
  }
  void SetCursorXY(int32_t x, int32_t y) override {
    if (InputHostLinks* links = CurrentLinks()) links->set_cursor_xy(x, y);
  }
  void SetCursorTexture(QEN_Texture* texture) override {
    if (InputHostLinks* links = CurrentLinks()) links->set_cursor_texture(texture);
  }
  void SetCursorSize(int32_t width, int32_t height) override {
    if (InputHostLinks* links = CurrentLinks()) links->set_cursor_size(width, height);
  }
  void SetCursorOffset(int32_t x, int32_t y) override {
    if (InputHostLinks* links = CurrentLinks()) links->set_cursor_offset(x, y);
  }
  void SetCursorHotSpot(int32_t x, int32_t y) override {
    if (InputHostLinks* links = CurrentLinks()) links->set_cursor_hot_spot(x, y);
  }
  bool IsCursorOverRect(int32_t x, int32_t y, int32_t width, int32_t height) override {
    InputHostLinks* links = CurrentLinks();
    return links && links->cursor_over_rect(x, y, width, height);
  }
  bool IsCursorOverText(QEN_Font* font, float x, float y, const QEN_String& text, uint32_t flags) override {
    InputHostLinks* links = CurrentLinks();
    return links && links->cursor_over_text(font, x, y, text, flags);
  }
  bool IsCursorOverObject(QEN_SceneObj* object) override {
    InputHostLinks* links = CurrentLinks();
    return links && links->cursor_over_object && links->cursor_over_object(object);
  }

  EngineHandle LoadFFEffect(const QEN_String& file, int32_t joystick) override {
    InputHostLinks* links = CurrentLinks();
    return links && links->load_ff_effect ? HandleOf(links->load_ff_effect(file, joystick)) : 0;
  }
  EngineHandle NewFFEffect(const QEN_String& name, int32_t count, int32_t joystick) override {
    InputHostLinks* links = CurrentLinks();
    return links && links->new_ff_effect ? HandleOf(links->new_ff_effect(name, count, joystick)) : 0;
  }
  void DeleteFFEffect(EngineHandle effect) override {
    InputHostLinks* links = CurrentLinks();
    if (links && links->delete_ff_effect) links->delete_ff_effect(EffectOf(effect));
  }
  void StartFFEffect(EngineHandle effect) override {
    InputHostLinks* links = CurrentLinks();
    if (links && links->start_ff_effect) links->start_ff_effect(EffectOf(effect));
  }
  void StopFFEffect(EngineHandle effect) override {
    InputHostLinks* links = CurrentLinks();
    if (links && links->stop_ff_effect) links->stop_ff_effect(EffectOf(effect));
  }
  void SetFFEffectNodeProperty(EngineHandle effect, int32_t node, int32_t property, float value) override {
    InputHostLinks* links = CurrentLinks();
    if (links && links->set_ff_effect_property) links->set_ff_effect_property(EffectOf(effect), node, property, value);
  }
  float GetFFEffectNodeProperty(EngineHandle effect, int32_t node, int32_t property) override {
    InputHostLinks* links = CurrentLinks();
    return links && links->get_ff_effect_property ? links->get_ff_effect_property(EffectOf(effect), node, property)
                                                  : 0.0f;
  }
};

GameInputHost g_input_host;

}  // namespace

void InstallGameInputHost(std::function<InputHostLinks*()> current) {
  g_current_input_links = std::move(current);
  SetInputHost(&g_input_host);
}
