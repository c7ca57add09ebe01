// A world for the sprite tests: a renderer on the reference device whose 2-D
// resolution equals its back buffer, a sprite host with a settable frame time,
// and a script class whose Move(sprite) and Draw(sprite, x, y, w, h, stage)
// functions call back into the test.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/render.h"
#include "render/render_resources.h"
#include "script/runtime/qen_script_value.h"
#include "sprites2d/sprite.h"
#include "sprites2d/sprite_host.h"
#include "sprites2d/sprite_manager.h"
#include "tests/render/render_test_fixture.h"
#include "tests/script/runtime/script_sentence_builders.h"
#include "tests/support/test_support.h"

namespace sprite_test {

constexpr int kWidth = rtest::kWidth;
constexpr int kHeight = rtest::kHeight;

struct DrawCall {
  Sprite* sprite;
  float x, y, w, h;
  int stage;
};

struct Hooks {
  std::function<void(Sprite*)> on_move;
  std::function<void(const DrawCall&)> on_draw;
};

inline Hooks& TheHooks() {
  static Hooks hooks;
  return hooks;
}

inline const QEN_ScriptValue* Arg(QEN_Array* a, int i) {
  return a && i < static_cast<int>(a->GetCount()) ? static_cast<QEN_ScriptValue*>(a->Get(i)) : nullptr;
}

inline Sprite* SpriteArg(QEN_Array* a, int i) {
  const QEN_ScriptValue* v = Arg(a, i);
  return v ? static_cast<Sprite*>(HandleLookup(v->GetPointerHandle(), kSpriteTypeMask)) : nullptr;
}

inline QEN_ScriptValue* OnMoveNative(QEN_Array* a, QEN_ScriptContext*) {
  if (TheHooks().on_move) TheHooks().on_move(SpriteArg(a, 0));
  return nullptr;
}

inline QEN_ScriptValue* OnDrawNative(QEN_Array* a, QEN_ScriptContext*) {
  DrawCall call{SpriteArg(a, 0),       Arg(a, 1)->GetFloat(), Arg(a, 2)->GetFloat(),
                Arg(a, 3)->GetFloat(), Arg(a, 4)->GetFloat(), Arg(a, 5)->GetInt()};
  if (TheHooks().on_draw) TheHooks().on_draw(call);
  return nullptr;
}

// Services are script contexts here.
class TestHost : public SpriteHost {
 public:
  float FrameTime() override { return frame_time; }
  SpriteManager* DefaultManager() override { return default_manager; }
  QEN_ScriptContext* ServiceContext(void* service) override { return static_cast<QEN_ScriptContext*>(service); }
  void ConsoleError(const char* text) override { console.push_back(text); }
  void ManagerDestroyed(SpriteManager* manager) override { destroyed.push_back(manager); }
  bool IsUsableTexture(QEN_Texture* texture) override { return texture != unusable_texture; }

  float frame_time = 1.0f;
  SpriteManager* default_manager = nullptr;
  // The one texture a safe-pointer check would refuse.
  QEN_Texture* unusable_texture = nullptr;
  std::vector<std::string> console;
  std::vector<SpriteManager*> destroyed;
};

class SpriteWorld : public st::RunTest {
 protected:
  void SetUp() override {
    st::RunTest::SetUp();
    rtest::InitRender(render);
    if (HasFatalFailure()) return;
    SpriteHost_Set(&host);
    TheHooks() = Hooks();

    QEN_ScriptObjectFunction* move = Function("Move", 1, TYPE_VOID);
    move->sentences.Push(st::NativeCall("OnMove", OnMoveNative, {st::Var(ArgumentLocal(move, 0))}));
    move->sentences.Push(st::Return());
    Publish(move);
    QEN_ScriptObjectFunction* draw = Function("Draw", 6, TYPE_VOID);
    std::initializer_list<QEN_ScriptExpression*> args = {
        st::Var(ArgumentLocal(draw, 0)), st::Var(ArgumentLocal(draw, 1)), st::Var(ArgumentLocal(draw, 2)),
        st::Var(ArgumentLocal(draw, 3)), st::Var(ArgumentLocal(draw, 4)), st::Var(ArgumentLocal(draw, 5))};
    draw->sentences.Push(st::NativeCall("OnDraw", OnDrawNative, args));
    draw->sentences.Push(st::Return());
    Publish(draw);
    // For collision conditions: a property and a function without parameters.
    Property("score", st::Int(7));
    QEN_ScriptObjectFunction* hero = Function("Hero", 0, TYPE_BOOL);
    hero->sentences.Push(st::Return(st::Leaf(st::Bool(true))));
    Publish(hero);
    service = std::make_unique<st::RecordingContext>();
    service->Init(class_.get(), nullptr, nullptr);

    manager = NewManager();
    host.default_manager = manager;
  }

  void TearDown() override {
    TheHooks() = Hooks();
    managers_.clear();
    SpriteHost_Set(nullptr);
    render.DiscardOperations(true, true, true);
    service.reset();
    st::RunTest::TearDown();
  }

  SpriteManager* NewManager() {
    managers_.push_back(std::make_unique<SpriteManager>());
    managers_.back()->Init();
    return managers_.back().get();
  }
  void DeleteManager(SpriteManager* m) {
    for (auto& owned : managers_)
      if (owned.get() == m) owned.reset();
  }

  // A sprite at (x, y) of size w x h without frames, moved and drawn as a root.
  Sprite* Box(const char* name, float x, float y, float w, float h, SpriteManager* m = nullptr) {
    Sprite* s = (m ? m : manager)->NewSprite(QEN_String(name));
    s->x = x;
    s->y = y;
    s->w = w;
    s->h = h;
    s->UpdateTransform();
    return s;
  }

  void MakeTexture(QEN_Texture* t, uint32_t w, uint32_t h, const std::vector<uint32_t>& texels) {
    rtest::MakeTexture(render, t, w, h, texels);
  }

  void Flush() { render.FlushOperations(true, true, true, false); }
  uint32_t Pixel(int x, int y) { return rtest::Pixel(render, x, y); }
  // The rows of the back buffer as characters: '.' for black, 'W' white, 'R'
  // red, 'G' green, 'B' blue, '?' anything else.
  std::string Row(int y, int x0 = 0, int x1 = kWidth) {
    std::string out;
    for (int x = x0; x < x1; ++x) {
      uint32_t p = Pixel(x, y);
      out += p == 0 ? '.' : p == 0xffffff ? 'W' : p == 0xff0000 ? 'R' : p == 0x00ff00 ? 'G' : p == 0x0000ff ? 'B' : '?';
    }
    return out;
  }

  static float GetF(const Sprite* s, int32_t id) {
    QEN_ScriptValue v;
    s->GetProperty(id, v);
    return v.GetFloat();
  }
  static int32_t GetI(const Sprite* s, int32_t id) {
    QEN_ScriptValue v;
    s->GetProperty(id, v);
    return v.GetInt();
  }
  static void SetF(Sprite* s, int32_t id, float f) {
    QEN_ScriptValue v;
    v.SetFloat(f);
    s->SetProperty(id, v);
  }
  static void SetB(Sprite* s, int32_t id, bool b) {
    QEN_ScriptValue v;
    v.SetBool(b ? 1 : 0);
    s->SetProperty(id, v);
  }

  Render render;
  TestHost host;
  std::unique_ptr<st::RecordingContext> service;
  SpriteManager* manager = nullptr;
  std::vector<std::unique_ptr<SpriteManager>> managers_;
};

}  // namespace sprite_test
