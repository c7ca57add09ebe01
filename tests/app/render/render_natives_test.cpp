// The Render natives called directly against a headless game: the operations
// they queue (buffer, values, flags), the reference device's pixels after a
// flush, texture copies with their filters and the handle checks.
#include "api/render/render_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/engine.h"
#include "app/core/game_app.h"
#include "app/render/render_backends.h"
#include "foundation/containers/resource_system.h"
#include "foundation/core/handle_table.h"
#include "foundation/maths/matrix.h"
#include "foundation/maths/quaternion.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/window.h"
#include "render/drawables.h"
#include "render/render.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/script_list_helpers.h"
#include "script/runtime/qen_script_value.h"
#include "tests/support/test_support.h"

namespace rn = render_natives;

namespace {

// Argument values built for one call, freed with it.
class Args {
 public:
  Args& I(int64_t n) {
    New()->SetInt(static_cast<int32_t>(n));
    return *this;
  }
  Args& F(float x) {
    New()->SetFloat(x);
    return *this;
  }
  Args& P(EngineHandle h) {
    New()->SetPointer(nullptr, h, QEN_String());
    return *this;
  }
  Args& S(const char* text) {
    New()->SetString(QEN_String(text));
    return *this;
  }
  Args& IntList(std::vector<int32_t> items) {
    QEN_ScriptList* list = ScriptList_MakeValue(New());
    for (int32_t n : items) ScriptList_AddInt(n, list, nullptr);
    return *this;
  }
  Args& FloatList(std::vector<float> items) {
    QEN_ScriptList* list = ScriptList_MakeValue(New());
    for (float x : items) ScriptList_AddFloat(x, list, nullptr);
    return *this;
  }
  // Calls the native; the result stays alive until the next call or the end.
  QEN_ScriptValue* Call(NativeCallback native, QEN_ScriptContext* context = nullptr) {
    Drop();
    result_ = native(&arguments_, context);
    return result_;
  }
  ~Args() {
    Drop();
    for (uint32_t i = 0; i < arguments_.GetCount(); ++i)
      ReleaseScriptValue(static_cast<QEN_ScriptValue*>(arguments_.Get(static_cast<int32_t>(i))));
  }

 private:
  void Drop() {
    if (result_) ReleaseScriptValue(result_);
    result_ = nullptr;
  }
  QEN_ScriptValue* New() {
    auto* v = new QEN_ScriptValue();
    arguments_.Push(v);
    return v;
  }
  QEN_Array arguments_;
  QEN_ScriptValue* result_ = nullptr;
};

EngineHandle HandleResult(QEN_ScriptValue* v) { return v ? v->GetPointer() : 0; }

std::vector<RenderOp*> Ops(const Render& r, int buffer) {
  std::vector<RenderOp*> out;
  const RenderOpBuffer& b = r.OpBuffer(buffer);
  for (uint32_t at = 0; at + sizeof(RenderOp) <= b.used;) {
    auto* op = reinterpret_cast<RenderOp*>(b.data + at);
    out.push_back(op);
    at += op->size;
  }
  return out;
}

class RenderNativesTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = plat::CurrentDir();
    plat::ChangeDir(dir_.path());
    setenv("KOLVEN_TEST_CLOCK", "2026-01-01T00:00:00Z", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    plat::ReloadTestClock();
    kt::WriteFileText(dir_.File("main.pi"), "class Main {\n  state \"Initial\" { }\n}\n");
    VUDOduzoz_Init();
    const char* args[] = {"kolven", "-run", "main.pi", "-noSound", "-extUpdate", "-debug", "-res", "160", "120",
                          "-inResx", "160", "-inResy", "120"};
    log_ = std::make_unique<kt::LogCapture>();
    Engine_Start(nullptr, static_cast<int>(std::size(args)), args);
    game_ = dynamic_cast<GameApp*>(Engine_GetGame());
    ASSERT_NE(game_, nullptr);
    r_ = game_->GetRender();
    ASSERT_NE(r_, nullptr);
    context_ = game_->MainContext();
    r_->DiscardOperations(true, true, true);
  }
  void TearDown() override {
    if (Engine_GetGame()) Engine_End();
    log_.reset();
    unsetenv("KOLVEN_TEST_CLOCK");
    plat::ReloadTestClock();
    plat::ChangeDir(saved_);
  }
  bool Logged(const std::string& text) const {
    for (const std::string& l : log_->lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // A texture of the game with every pixel set to argb.
  EngineHandle FilledTexture(int w, int h, int type, uint32_t argb) {
    Args a;
    EngineHandle t = HandleResult(a.I(w).I(h).I(type).Call(rn::Render_NewTexture, context_));
    auto* texture = static_cast<QEN_Texture*>(HandleLookup(t, QEN_Texture::kTypeMask));
    if (texture) texture->Fill(argb);
    return t;
  }
  uint32_t Pixel(int x, int y) {
    std::vector<uint32_t> argb;
    if (r_->Device()->ReadBack(r_->Platform().backBuffer.get(), &argb) != gfx::Result::Ok) return 0xdeadbeef;
    return argb[static_cast<size_t>(y) * 160 + static_cast<size_t>(x)] & 0xffffffu;
  }

  kt::TempDir dir_;
  std::string saved_;
  std::unique_ptr<kt::LogCapture> log_;
  GameApp* game_ = nullptr;
  Render* r_ = nullptr;
  QEN_ScriptContext* context_ = nullptr;
};

}  // namespace

TEST(RenderNativesRegistration, FiftyOneNativesAndEightyNineConstants) {
  QEN_Script script;
  NativeLibrary library(&script);
  RegisterRenderNatives(&library);
  EXPECT_EQ(library.GetFunctions().GetCount(), 51u);
  EXPECT_EQ(library.GetConstants().GetCount(), 89u);
  struct Row {
    const char* name;
    int32_t min, max;
  };
  for (const Row& row : {Row{"Render_DrawBox", 5, 5}, Row{"Render_DrawPlane", 8, 16}, Row{"Render_Draw3DIcon", 5, 15},
                         Row{"Render_CloneTexture", 0, 6}, Row{"Shader_SetValue", 3, 3}, Row{"Render_Flush", 0, 3}}) {
    EXPECT_NE(library.FindFunction(QEN_String(row.name), row.min), nullptr) << row.name;
    EXPECT_NE(library.FindFunction(QEN_String(row.name), row.max), nullptr) << row.name;
    EXPECT_EQ(library.FindFunction(QEN_String(row.name), row.max + 1), nullptr) << row.name;
  }
  struct Constant {
    const char* name;
    int32_t value;
  };
  for (const Constant& c : {Constant{"RP_HZ", 33}, Constant{"RENDER_CAP_TEXSIZE_POW2", 6},
                            Constant{"RENDER_CLONE_TEXTURE_FILTER_ALPHA", 11}, Constant{"VIDEO_OUT_AS_SOURCE", -2},
                            Constant{"RF_FLAG_DEPTHTARGET", 0x200000}, Constant{"TF_ARGB", 1},
                            Constant{"DTE_NOSHADER", 8192}, Constant{"BLEND_INVDSTCOLOR", 10}}) {
    QEN_ScriptObjectProperty* p = library.FindConstant(QEN_String(c.name));
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(p->GetInt(), c.value) << c.name;
  }
}

// Boxes, pixels and DrawTex take the 2-D depth and reciprocal-w; gradient
// boxes and lines always 0 and 1.
TEST_F(RenderNativesTest, TwoDDepthFollowsTheRendererOnlyWhereItShould) {
  r_->Options().depth2D = 0.5f;
  r_->Options().rhw2D = 0.25f;
  const EngineHandle tex = FilledTexture(4, 4, 1, 0xffffffffu);
  r_->DiscardOperations(true, true, true);
  struct Case {
    const char* what;
    std::function<void(Args&)> call;
    float z, rhw;
  };
  const std::vector<Case> cases = {
      {"box", [](Args& a) { a.F(1).F(2).F(3).F(4).I(0xff00ff00).Call(rn::Render_DrawBox); }, 0.5f, 0.25f},
      {"pixel", [](Args& a) { a.F(1).F(2).I(0xff00ff00).Call(rn::Render_DrawPixel); }, 0.5f, 0.25f},
      {"hbox", [](Args& a) { a.F(1).F(2).F(3).F(4).I(1).I(2).Call(rn::Render_DrawHBox); }, 0.0f, 1.0f},
      {"vbox", [](Args& a) { a.F(1).F(2).F(3).F(4).I(1).I(2).Call(rn::Render_DrawVBox); }, 0.0f, 1.0f},
      {"tex", [&](Args& a) { a.P(tex).F(1).F(2).F(3).F(4).F(0).I(-1).Call(rn::Render_DrawTex); }, 0.5f, 0.25f},
      {"line", [](Args& a) { a.F(1).F(2).F(3).F(4).I(-1).Call(rn::Render_DrawLine); }, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r_->DiscardOperations(true, true, true);
    Args a;
    c.call(a);
    std::vector<RenderOp*> ops = Ops(*r_, RENDER_BUFFER_2D);
    ASSERT_EQ(ops.size(), 1u);
    float z = -1, rhw = -1;
    if (ops[0]->type == RENDEROP_LINE2D) {
      auto* l = static_cast<RenderOpLine2D*>(ops[0]);
      z = l->z0, rhw = l->rhw0;
      EXPECT_EQ(l->z1, l->z0);
    } else if (ops[0]->type == RENDEROP_TEXQUAD2D) {
      auto* q = static_cast<RenderOpTexQuad2D*>(ops[0]);
      z = q->z, rhw = q->rhw;
    } else {
      ASSERT_GE(ops[0]->type, RENDEROP_BOX2D);
      ASSERT_LE(ops[0]->type, RENDEROP_BOX2D_KIND3);
      auto* b = static_cast<RenderOpBox2D*>(ops[0]);
      z = b->z, rhw = b->rhw;
    }
    EXPECT_FLOAT_EQ(z, c.z);
    EXPECT_FLOAT_EQ(rhw, c.rhw);
  }
}

// The quads take the script's flags ORed with RP_DRAWTEXEFF and RP_DRAWTEXAA.
TEST_F(RenderNativesTest, TexturedQuadsCarryTheGameDrawTexSettings) {
  const EngineHandle tex = FilledTexture(4, 4, 1, 0xffffffffu);
  struct Case {
    int32_t effect, aa, script_flags;
    uint32_t expected;
  };
  for (const Case& c : {Case{0, 0, 0, 0u}, Case{4, 1, 2, 7u}, Case{8192, 0, 4096, 8192u | 4096u}, Case{0, 1, 8, 9u}}) {
    SCOPED_TRACE(c.expected);
    Args set;
    set.IntList({0, 1}).IntList({c.aa, c.effect}).Call(rn::Render_SetProperty);
    r_->DiscardOperations(true, true, true);
    Args tex_call, uv_call, multi_call;
    tex_call.P(tex).F(0).F(0).F(8).F(8).F(0).I(-1).F(0).F(0).I(c.script_flags).Call(rn::Render_DrawTex);
    uv_call.P(tex).F(0).F(0).F(8).F(8).F(0).I(-1).F(0.25f).F(0).F(0.5f).F(1).F(0).F(0).I(c.script_flags)
        .Call(rn::Render_DrawTexUV);
    multi_call.P(tex).P(0).P(0).F(0).F(0).F(8).F(8).F(0).I(-1).F(0).F(0).I(c.script_flags)
        .Call(rn::Render_DrawMultiTex);
    std::vector<RenderOp*> ops = Ops(*r_, RENDER_BUFFER_2D);
    ASSERT_EQ(ops.size(), 3u);
    for (RenderOp* op : ops) EXPECT_EQ(static_cast<RenderOpTexQuad2D*>(op)->flags, c.expected);
    auto* uv = static_cast<RenderOpTexQuad2D*>(ops[1]);
    EXPECT_FLOAT_EQ(uv->u, 0.25f);
    EXPECT_FLOAT_EQ(uv->du, 0.5f);
  }
  // Three null textures queue nothing.
  r_->DiscardOperations(true, true, true);
  Args none;
  none.P(0).P(0).P(0).F(0).F(0).F(8).F(8).F(0).I(-1).Call(rn::Render_DrawMultiTex);
  EXPECT_TRUE(Ops(*r_, RENDER_BUFFER_2D).empty());
}

// The circle's boxes are exactly those of the outline loop, duplicates
// included; a huge radius stops at what the 2-D buffer is made to hold.
TEST_F(RenderNativesTest, CircleQueuesTheBoxesOfTheOutlineLoop) {
  auto expected = [](float cx, float cy, float radius) {
    std::vector<std::pair<float, float>> out;
    int r = static_cast<int>(radius), i = 0;
    do {
      const float fi = static_cast<float>(i), fr = static_cast<float>(r);
      for (auto p : {std::make_pair(cx + fi, cy - fr), std::make_pair(cx - fi, cy - fr),
                     std::make_pair(cx + fi, cy + fr), std::make_pair(cx - fi, cy + fr),
                     std::make_pair(cx + fr, cy - fi), std::make_pair(cx - fr, cy - fi),
                     std::make_pair(cx + fr, cy + fi), std::make_pair(cx - fr, cy + fi)})
        out.push_back(p);
      ++i;
      const float rest = radius * radius - static_cast<float>(i) * static_cast<float>(i);
      r = rest > 0 ? static_cast<int>(std::sqrt(rest)) : 0;
    } while (i <= r);
    return out;
  };
  for (float radius : {0.0f, 0.9f, 3.0f, 7.5f}) {
    SCOPED_TRACE(radius);
    r_->DiscardOperations(true, true, true);
    Args a;
    a.F(40).F(30).F(radius).I(0xffff0000).Call(rn::Render_DrawCircle);
    std::vector<RenderOp*> ops = Ops(*r_, RENDER_BUFFER_2D);
    const auto want = expected(40, 30, radius);
    ASSERT_EQ(ops.size(), want.size());
    for (size_t k = 0; k < ops.size(); ++k) {
      auto* b = static_cast<RenderOpBox2D*>(ops[k]);
      EXPECT_FLOAT_EQ(b->x, want[k].first) << k;
      EXPECT_FLOAT_EQ(b->y, want[k].second) << k;
      EXPECT_FLOAT_EQ(b->width, 1.0f);
      EXPECT_EQ(b->color1, 0xffff0000u);
    }
  }
  // Radius 0 and 0.9 give eight boxes at the centre.
  EXPECT_EQ(expected(40, 30, 0.9f).size(), 8u);
  for (float radius : {1.0e30f, NAN, -1.0e30f}) {
    r_->DiscardOperations(true, true, true);
    Args a;
    a.F(0).F(0).F(radius).I(-1).Call(rn::Render_DrawCircle);
    const size_t count = Ops(*r_, RENDER_BUFFER_2D).size();
    EXPECT_GE(count, 8u) << radius;
    EXPECT_LE(count, r_->Queue().Capacity(RENDER_BUFFER_2D) / sizeof(RenderOpBox2D)) << radius;
  }
}

// A windowed game's window follows RP_RESX and RP_RESY, centred on the
// screen; the back buffer takes the size with RP_RESY. Full screen leaves the
// window alone.
TEST_F(RenderNativesTest, ResolutionPropertiesResizeAndCentreTheWindow) {
  plat::Window* window = game_->GetInputWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(r_->DeviceSetup().displayMode, 1);
  int l = 0, t = 0, rt = 0, b = 0;
  window->GetFrame(&l, &t, &rt, &b);
  const int screen_w = game_->GetScreenWidth(), screen_h = game_->GetScreenHeight();
  struct Row {
    int id, value, display_mode;
    int client_w, client_h, buffer_w, buffer_h;
  };
  for (const Row& row : {Row{20, 200, 1, 200, 120, 160, 120}, Row{21, 150, 1, 200, 150, 200, 150},
                         Row{20, 320, 2, 200, 150, 200, 150}, Row{21, 240, 2, 200, 150, 320, 240},
                         Row{20, 100, 1, 100, 240, 320, 240}}) {
    SCOPED_TRACE(testing::Message() << "id " << row.id << " value " << row.value << " mode " << row.display_mode);
    r_->SetDisplayMode(row.display_mode);
    Args a;
    a.I(row.id).I(row.value).Call(rn::Render_SetProperty);
    int w = 0, h = 0, x = 0, y = 0;
    window->GetClientSize(&w, &h);
    window->GetPosition(&x, &y);
    EXPECT_EQ(w, row.client_w);
    EXPECT_EQ(h, row.client_h);
    EXPECT_EQ(r_->Screen().width, row.buffer_w);
    EXPECT_EQ(r_->Screen().height, row.buffer_h);
    if (row.display_mode == 1) {
      EXPECT_EQ(x, (screen_w - (w + l + rt)) / 2 + l);
      EXPECT_EQ(y, (screen_h - (h + t + b)) / 2 + t);
      EXPECT_EQ(game_->Config().window_width, w + l + rt);
    }
  }
  r_->SetDisplayMode(1);
}

// Wire spheres and ellipsoids: parallels P(a, b) to P(a, b + step), then
// meridians P(a, b) to P(a + step, b), for the angles from 0 below 2 pi with
// P(a, b) = c + (rx cos b sin a, ry sin b sin a, rz cos a).
TEST_F(RenderNativesTest, WireEllipsoidDrawsParallelsThenMeridians) {
  struct Row {
    bool sphere;
    float c[3], radii[3];
    int argument_count;  // the segments argument is the last one when present
    float segments;
  };
  const float kTwoPi = 6.2831855f;
  for (const Row& row : {Row{true, {1, 2, 3}, {2, 2, 2}, 6, 4.0f}, Row{true, {0, 0, 0}, {1, 1, 1}, 5, 10.0f},
                         Row{true, {0, 0, 0}, {1, 1, 1}, 6, 2.5f}, Row{false, {5, 6, 7}, {1, 2, 3}, 11, 3.0f},
                         Row{true, {0, 0, 0}, {1, 1, 1}, 6, 0.0f}, Row{true, {0, 0, 0}, {1, 1, 1}, 6, NAN}}) {
    SCOPED_TRACE(testing::Message() << (row.sphere ? "sphere " : "ellipsoid ") << row.segments);
    r_->DiscardOperations(true, true, true);
    Args a;
    if (row.sphere) {
      a.F(row.c[0]).F(row.c[1]).F(row.c[2]).F(row.radii[0]).I(0xff00ff00);
      if (row.argument_count == 6) a.F(row.segments);
      a.Call(rn::Render_Draw3DSphere);
    } else {
      a.F(row.c[0]).F(row.c[1]).F(row.c[2]).F(row.radii[0]).F(row.radii[1]).F(row.radii[2]).F(0).F(0).F(0);
      a.I(0xff00ff00).F(row.segments).Call(rn::Render_Draw3DEllipsoid);
    }
    // The ellipsoid is drawn about the origin of its world (the translation).
    const float c[3] = {row.sphere ? row.c[0] : 0.0f, row.sphere ? row.c[1] : 0.0f, row.sphere ? row.c[2] : 0.0f};
    auto point = [&](double a, double b) {
      return std::vector<double>{c[0] + row.radii[0] * std::cos(b) * std::sin(a),
                                 c[1] + row.radii[1] * std::sin(b) * std::sin(a), c[2] + row.radii[2] * std::cos(a)};
    };
    std::vector<double> angles;
    const double step = kTwoPi / row.segments;
    for (int k = 0; step * k < kTwoPi - 1e-4; ++k) angles.push_back(step * k);
    std::vector<std::pair<std::vector<double>, std::vector<double>>> want;
    for (double lat : angles)
      for (double lon : angles) want.push_back({point(lat, lon), point(lat, lon + step)});
    for (double lon : angles)
      for (double lat : angles) want.push_back({point(lat, lon), point(lat + step, lon)});

    std::vector<RenderOp*> ops = Ops(*r_, RENDER_BUFFER_OPAQUE);
    ASSERT_EQ(ops.size(), want.size());
    for (size_t k = 0; k < ops.size(); ++k) {
      ASSERT_EQ(ops[k]->type, RENDEROP_LINE3D) << k;
      auto* line = static_cast<RenderOpLine3D*>(ops[k]);
      for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(line->p0[axis], want[k].first[axis], 1e-4) << k << " axis " << axis;
        EXPECT_NEAR(line->p1[axis], want[k].second[axis], 1e-4) << k << " axis " << axis;
      }
      EXPECT_EQ(line->color0, 0xff00ff00u);
      if (!row.sphere) {
        EXPECT_FLOAT_EQ(line->world[12], row.c[0]);
        EXPECT_FLOAT_EQ(line->world[13], row.c[1]);
        EXPECT_FLOAT_EQ(line->world[14], row.c[2]);
      }
    }
  }
}

// 8 or 9 arguments draw the box unturned; 10 turn it by Euler angles, 11 by a quaternion.
TEST_F(RenderNativesTest, Draw3DBoxTurnsByEulerOrQuaternion) {
  auto world_of = [&](std::vector<float> extra) {
    r_->DiscardOperations(true, true, true);
    Args a;
    a.F(10).F(20).F(30).F(2).F(4).F(6).I(0xff00ff00);
    for (float x : extra) a.F(x);
    a.Call(rn::Render_Draw3DBox);
    std::vector<RenderOp*> ops = Ops(*r_, RENDER_BUFFER_OPAQUE);
    EXPECT_EQ(ops.size(), 12u);
    Matrix m = Matrix::Identity();
    if (!ops.empty()) {
      auto* l = static_cast<RenderOpLine3D*>(ops[0]);
      std::memcpy(m.m, l->world, sizeof l->world);
      EXPECT_EQ(l->prefix.alphaRef, r_->Options().alphaRef);
      EXPECT_EQ(l->color0, 0xff00ff00u);
    }
    return m;
  };
  Matrix plain = Matrix::Identity(), euler = Matrix::Identity(), quat = Matrix::Identity();
  Matrix::TranslateXYZ(10, 20, 30, &plain);
  Matrix::RotateEuler(0.5f, 0.25f, 1.0f, &euler);
  Matrix::TranslateXYZ(10, 20, 30, &euler);
  const Quaternion q(std::cos(0.3f), 0.0f, 0.0f, std::sin(0.3f));
  Matrix::Rotate(q, &quat);
  Matrix::TranslateXYZ(10, 20, 30, &quat);
  struct Case {
    std::vector<float> extra;
    const Matrix* want;
  };
  for (const Case& c : {Case{{}, &plain}, Case{{0.5f}, &plain}, Case{{0.5f, 0.25f}, &plain},
                        Case{{0.5f, 0.25f, 1.0f}, &euler}, Case{{q.x, q.y, q.z, q.w}, &quat}}) {
    SCOPED_TRACE(c.extra.size());
    const Matrix got = world_of(c.extra);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(got.m[k / 4][k % 4], c.want->m[k / 4][k % 4], 1e-5f) << k;
  }
  EXPECT_GT(std::fabs(euler.m[0][1]), 0.1f);
  EXPECT_GT(std::fabs(quat.m[0][1]), 0.1f);
}

// Planes go to the transparent buffer only for a colour alpha below 255 or
// a texture with alpha; DTE_3D_XYZ is the default orientation.
TEST_F(RenderNativesTest, PlanesChooseTheirBufferByAlpha) {
  const EngineHandle argb = FilledTexture(4, 4, 1, 0x80ffffffu);
  const EngineHandle rgb = FilledTexture(4, 4, 2, 0xffffffffu);
  struct Case {
    EngineHandle texture;
    uint32_t colour;
    int buffer;
  };
  for (const Case& c : {Case{0, 0xffffffffu, RENDER_BUFFER_OPAQUE}, Case{0, 0xfeffffffu, RENDER_BUFFER_TRANSPARENT},
                        Case{rgb, 0xffffffffu, RENDER_BUFFER_OPAQUE}, Case{argb, 0xffffffffu, RENDER_BUFFER_TRANSPARENT}}) {
    SCOPED_TRACE(c.buffer);
    for (int form = 0; form < 2; ++form) {
      r_->DiscardOperations(true, true, true);
      Args a;
      if (form == 0) {
        a.P(c.texture).F(0).F(0).F(5).F(2).F(2).F(0).I(c.colour).Call(rn::Render_DrawPlane);
      } else {
        a.P(c.texture);
        for (float x : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 0.f, 0.f, 1.f, 0.f}) a.F(x);
        a.I(c.colour).Call(rn::Render_Draw3DPlane);
      }
      EXPECT_EQ(Ops(*r_, c.buffer).size(), 1u) << form;
      EXPECT_EQ(Ops(*r_, RENDER_BUFFER_OPAQUE + RENDER_BUFFER_TRANSPARENT - c.buffer).size(), 0u) << form;
      ASSERT_EQ(Ops(*r_, c.buffer).size(), 1u);
      auto* quad = static_cast<RenderOpQuad3D*>(Ops(*r_, c.buffer)[0]);
      if (form == 0 && !(quad->flags & RENDEROP_FLAG_SIMPLE)) {
        // In the X-Y plane at z = 5, whole texture.
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(quad->full[k].position[2], 5.0f);
      }
    }
  }
}

// Flush executes and empties what its flags name; Update keeps everything queued.
TEST_F(RenderNativesTest, FlushAndUpdateEmptyExactlyTheNamedBuffers) {
  auto fill = [&] {
    r_->DiscardOperations(true, true, true);
    Args box, line, plane;
    box.F(0).F(0).F(4).F(4).I(-1).Call(rn::Render_DrawBox);
    line.F(0).F(0).F(0).F(1).F(1).F(1).I(-1).Call(rn::Render_Draw3DLine);
    plane.P(0).F(0).F(0).F(0).F(1).F(1).F(0).I(0x80ffffff).Call(rn::Render_DrawPlane);
  };
  struct Case {
    std::vector<int> flags;
    NativeCallback native;
    size_t two_d, opaque, transparent;
  };
  for (const Case& c : {Case{{}, rn::Render_Flush, 0, 0, 0}, Case{{0, 1, 0}, rn::Render_Flush, 1, 1, 0},
                        Case{{1, 0, 0}, rn::Render_Flush, 1, 0, 1}, Case{{0, 0, 1}, rn::Render_Flush, 0, 1, 1},
                        Case{{}, rn::Render_Update, 1, 1, 1}, Case{{1, 1, 1}, rn::Render_Update, 1, 1, 1}}) {
    SCOPED_TRACE(testing::PrintToString(c.flags));
    fill();
    Args a;
    for (int f : c.flags) a.I(f);
    a.Call(c.native);
    EXPECT_EQ(Ops(*r_, RENDER_BUFFER_2D).size(), c.two_d);
    EXPECT_EQ(Ops(*r_, RENDER_BUFFER_OPAQUE).size(), c.opaque);
    EXPECT_EQ(Ops(*r_, RENDER_BUFFER_TRANSPARENT).size(), c.transparent);
  }
}

// What the queued operations leave on the reference device's back buffer.
TEST_F(RenderNativesTest, FlushedDrawingReachesTheBackBuffer) {
  ASSERT_TRUE(r_->ClearViewport());
  Args box, pixel, hbox, line, flush;
  box.F(10).F(10).F(20).F(10).I(0xffff0000).Call(rn::Render_DrawBox);
  pixel.F(50).F(50).I(0xff00ff00).Call(rn::Render_DrawPixel);
  hbox.F(60).F(10).F(40).F(10).I(0xff0000ff).I(0xff0000ff).Call(rn::Render_DrawHBox);
  line.F(0).F(100.5f).F(159).F(100.5f).I(0xffffffff).Call(rn::Render_DrawLine);
  flush.Call(rn::Render_Flush);
  EXPECT_EQ(Pixel(15, 15), 0xff0000u);
  EXPECT_EQ(Pixel(9, 15), 0x000000u);
  EXPECT_EQ(Pixel(50, 50), 0x00ff00u);
  EXPECT_EQ(Pixel(51, 50), 0x000000u);
  EXPECT_EQ(Pixel(80, 15), 0x0000ffu);
  EXPECT_EQ(Pixel(80, 100), 0xffffffu);

  // A clip rectangle cuts what follows it.
  ASSERT_TRUE(r_->ClearViewport());
  Args clip, clipped, unclip;
  clip.F(0).F(0).F(20).F(-1).Call(rn::Render_SetClipping);
  clipped.F(0).F(0).F(160).F(10).I(0xffffffff).Call(rn::Render_DrawBox);
  unclip.F(0).F(0).F(-1).F(-1).Call(rn::Render_SetClipping);
  Args again;
  again.Call(rn::Render_Flush);
  EXPECT_EQ(Pixel(10, 5), 0xffffffu);
  EXPECT_EQ(Pixel(30, 5), 0x000000u);
}

TEST_F(RenderNativesTest, StatesAndQueuedStateChanges) {
  // Blending into buffer 7 counts as the transparent buffer.
  Args blend;
  blend.I(1).I(5).I(2).I(7).Call(rn::Render_SetBlending);
  std::vector<RenderOp*> ops = Ops(*r_, RENDER_BUFFER_TRANSPARENT);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0]->type, RENDEROP_BLENDMODE_TRANSPARENT);
  auto* b = static_cast<RenderOpBlendMode*>(ops[0]);
  EXPECT_EQ(b->blendOp, 1u);
  EXPECT_EQ(b->srcBlend, 5u);
  EXPECT_EQ(b->destBlend, 2u);
  Args depth;
  depth.I(0).I(0).Call(rn::Render_SetDepth);
  ASSERT_EQ(Ops(*r_, RENDER_BUFFER_2D).size(), 1u);
  EXPECT_EQ(Ops(*r_, RENDER_BUFFER_2D)[0]->type, RENDEROP_DEPTHTEST_2D);
  Args flush2d;
  flush2d.Call(rn::Render_Flush2D);
  ASSERT_EQ(Ops(*r_, RENDER_BUFFER_OPAQUE).size(), 1u);
  EXPECT_EQ(Ops(*r_, RENDER_BUFFER_OPAQUE)[0]->type, RENDEROP_CLEARDEPTH);

  // Immediate states go through the cache; numbers outside the range do nothing.
  Args state, outside, negative;
  state.I(gfx::kRsZEnable).I(0).Call(rn::Render_SetState);
  EXPECT_EQ(r_->CachedRenderState(gfx::kRsZEnable), 0u);
  outside.I(100000).I(1).Call(rn::Render_SetState);
  negative.I(-3).I(1).Call(rn::Render_SetState);
  Args zenable;
  zenable.I(31).I(1).Call(rn::Render_SetProperty);
  EXPECT_EQ(r_->CachedRenderState(gfx::kRsZEnable), 1u);

  // The same clip twice queues one change.
  r_->DiscardOperations(true, true, true);
  Args c1, c2;
  c1.F(1).F(2).F(-1).F(-1).Call(rn::Render_SetClipping);
  c2.F(1).F(2).F(-1).F(-1).Call(rn::Render_SetClipping);
  ops = Ops(*r_, RENDER_BUFFER_2D);
  ASSERT_EQ(ops.size(), 1u);
  auto* rect = static_cast<RenderOpRect*>(ops[0]);
  EXPECT_FLOAT_EQ(rect->width, static_cast<float>(r_->Screen().virtualWidth));
  EXPECT_FLOAT_EQ(rect->height, static_cast<float>(r_->Screen().virtualHeight));

  // Reflection about the plane z = 0 turns the culling and the view.
  const Matrix before = r_->GetViewMatrix();
  Args reflect;
  reflect.F(0).F(0).F(1).F(0).Call(rn::Render_SetViewReflected);
  EXPECT_EQ(r_->CachedRenderState(gfx::kRsCullMode), static_cast<uint32_t>(gfx::kCullCcw));
  EXPECT_FLOAT_EQ(r_->GetViewMatrix().m[2][2], -before.m[2][2]);
}

// The copy filters, the reduced sizes and the refused formats.
TEST_F(RenderNativesTest, CloneTextureFiltersAndSizes) {
  const EngineHandle source = FilledTexture(100, 51, 1, 0x80c04020u);
  ASSERT_NE(source, 0u);
  auto clone = [&](std::vector<int32_t> rest) {
    Args a;
    a.P(source);
    for (int32_t n : rest) a.I(n);
    return static_cast<QEN_Texture*>(HandleLookup(HandleResult(a.Call(rn::Render_CloneTexture, context_)),
                                                  QEN_Texture::kTypeMask));
  };
  struct Reduce {
    int filter;
    uint32_t w, h;
  };
  for (const Reduce& c : {Reduce{8, 50, 25}, Reduce{9, 25, 12}, Reduce{10, 12, 6}, Reduce{0, 100, 51}}) {
    QEN_Texture* t = clone({0, 0, 0, 0, c.filter});
    ASSERT_NE(t, nullptr) << c.filter;
    EXPECT_EQ(t->width, c.w) << c.filter;
    EXPECT_EQ(t->height, c.h) << c.filter;
  }
  struct Filter {
    int filter;
    uint32_t pixel;
  };
  for (const Filter& c : {Filter{1, 0x80606060u}, Filter{2, 0x80303030u}, Filter{3, 0x80181818u},
                          Filter{4, 0x800c0c0cu}, Filter{11, 0xff808080u}}) {
    QEN_Texture* t = clone({0, 0, 10, 10, c.filter});
    ASSERT_NE(t, nullptr) << c.filter;
    ASSERT_NE(t->Lock(0x10), nullptr);
    EXPECT_EQ(t->GetPixel(3, 4), c.pixel) << c.filter;
    t->Unlock();
  }
  // The rectangle is cut to the source: a copy from (90, 40) is 10 x 11.
  QEN_Texture* corner = clone({90, 40, 50, 50, 1});
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(corner->width, 10u);
  EXPECT_EQ(corner->height, 11u);

  // A source of another pixel format is refused with its warning.
  const EngineHandle rgb = FilledTexture(8, 8, 2, 0xffffffffu);
  Args mismatch;
  EXPECT_EQ(HandleResult(mismatch.P(rgb).Call(rn::Render_CloneTexture, context_)), 0u);
  EXPECT_TRUE(Logged("Texture Src and Dst are not the same format"));

  // Without a source the back buffer is copied whole.
  ASSERT_TRUE(r_->ClearViewport());
  Args box, flush;
  box.F(0).F(0).F(10).F(10).I(0xffff0000).Call(rn::Render_DrawBox);
  flush.Call(rn::Render_Flush);
  Args whole;
  auto* screen = static_cast<QEN_Texture*>(
      HandleLookup(HandleResult(whole.Call(rn::Render_CloneTexture, context_)), QEN_Texture::kTypeMask));
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->width, 160u);
  EXPECT_EQ(screen->height, 120u);
  ASSERT_NE(screen->Lock(0x10), nullptr);
  EXPECT_EQ(screen->GetPixel(5, 5) & 0xffffffu, 0xff0000u);
  EXPECT_EQ(screen->GetPixel(15, 5) & 0xffffffu, 0u);
  screen->Unlock();
}

TEST_F(RenderNativesTest, HandlesOfTheWrongKindAreReportedAndChangeNothing) {
  const EngineHandle tex = FilledTexture(4, 4, 1, 0xffffffffu);
  Args target_call;
  const EngineHandle target = HandleResult(target_call.I(32).I(16).Call(rn::Render_NewColorTarget, context_));
  ASSERT_NE(target, 0u);
  Args target_tex;
  const EngineHandle target_texture = HandleResult(target_tex.P(target).Call(rn::Render_GetTargetTex, context_));
  EXPECT_NE(HandleLookup(target_texture, QEN_Texture::kTypeMask), nullptr);
  r_->DiscardOperations(true, true, true);
  struct Case {
    const char* report;
    std::function<void(Args&)> call;
  };
  const std::vector<Case> cases = {
      {"Texture is Bad Pointer",
       [&](Args& a) { a.P(target).F(0).F(0).F(1).F(1).F(0).I(-1).Call(rn::Render_DrawTex, context_); }},
      {"RenderTarget is Bad Pointer", [&](Args& a) { a.P(tex).Call(rn::Render_SetTarget, context_); }},
      {"Font is Bad Pointer", [&](Args& a) { a.P(tex).F(0).F(0).S("x").I(-1).Call(rn::Render_Print, context_); }},
      {"Shader is Bad Pointer", [&](Args& a) { a.P(tex).S("enabled").I(0).Call(rn::Shader_SetValue, context_); }},
      {"Texture is Bad Pointer", [&](Args& a) { a.P(12345).Call(rn::Render_DeleteTexture, context_); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    log_->Clear();
    Args a;
    c.call(a);
    EXPECT_TRUE(Logged(c.report));
  }
  EXPECT_TRUE(Ops(*r_, RENDER_BUFFER_2D).empty());
  EXPECT_EQ(r_->CurrentColorTarget(), nullptr);
  Args del;
  del.P(target).Call(rn::Render_DeleteTarget, context_);
  EXPECT_EQ(HandleLookup(target, QEN_RenderTarget::kTypeMask), nullptr);
}

// A texture drawn and deleted in the same frame is never read by the flush.
TEST_F(RenderNativesTest, DeletedTextureLeavesTheQueuedQuads) {
  const EngineHandle tex = FilledTexture(4, 4, 1, 0xffffffffu);
  Args draw, del, flush;
  draw.P(tex).F(0).F(0).F(8).F(8).F(0).I(-1).Call(rn::Render_DrawTex);
  del.P(tex).Call(rn::Render_DeleteTexture);
  std::vector<RenderOp*> ops = Ops(*r_, RENDER_BUFFER_2D);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(static_cast<RenderOpTexQuad2D*>(ops[0])->textures[0], nullptr);
  flush.Call(rn::Render_Flush);
}

// A shader's table of one float constant "k" that remembers what was set.
class OneConstant : public ShaderConstantTable {
 public:
  explicit OneConstant(float* seen) : seen_(seen) {}
  uintptr_t GetConstantByName(const char* name) override { return std::strcmp(name, "k") == 0 ? 1 : 0; }
  uintptr_t GetConstantElement(uintptr_t, uint32_t) override { return 0; }
  bool GetRegisterIndex(uintptr_t, uint32_t*) override { return false; }
  bool SetValue(uintptr_t, const void*, uint32_t) override { return false; }
  bool SetInt(uintptr_t, int32_t) override { return false; }
  bool SetFloat(uintptr_t handle, float value) override {
    if (handle == 1) *seen_ = value;
    return handle == 1;
  }
  bool SetFloatArray(uintptr_t, const float*, uint32_t) override { return false; }
  bool SetMatrix(uintptr_t, const float*) override { return false; }
  bool SetMatrixArray(uintptr_t, const float*, uint32_t) override { return false; }

 private:
  float* seen_;
};

TEST_F(RenderNativesTest, ShaderFoundByNameSwitchesAndReportsMissingConstants) {
  float seen = 0.0f;
  auto* shader = new QEN_PixelShader();
  shader->name = QEN_String("glow");
  shader->constants = std::make_unique<OneConstant>(&seen);
  r_->RegisterResource(shader);
  Args find;
  const EngineHandle h = HandleResult(find.S("glow").Call(rn::Render_FindShader, context_));
  ASSERT_EQ(h, shader->handle);
  for (const char* name : {"enabled", "ENABLED", "Enabled"}) {
    Args off, on;
    off.P(h).S(name).F(0).Call(rn::Shader_SetValue, context_);
    EXPECT_FALSE(shader->enabled) << name;
    on.P(h).S(name).F(0.5f).Call(rn::Shader_SetValue, context_);
    EXPECT_TRUE(shader->enabled) << name;
  }
  Args constant, unknown;
  constant.P(h).S("k").F(2.5f).Call(rn::Shader_SetValue, context_);
  EXPECT_FLOAT_EQ(seen, 2.5f);
  EXPECT_TRUE(shader->enabled);
  unknown.P(h).S("gain").F(1.0f).Call(rn::Shader_SetValue, context_);
  EXPECT_TRUE(Logged("Shader::GetConstant <gain> not found! in shader <glow>"));
  Args missing;
  EXPECT_EQ(HandleResult(missing.S("nothing").Call(rn::Render_FindShader, context_)), 0u);
  // The reference the find took, then the registration's.
  r_->ReleaseResource(shader);
  r_->ReleaseResource(shader);
}

TEST_F(RenderNativesTest, IconQueuesTheMeshOperationWithItsArguments) {
  struct Icon : DrawableMesh {
    bool IsLoaded() const override { return true; }
    bool HasTransparentMaterial() const override { return false; }
    void ApplySkin(const Matrix*, bool) override {}
  } mesh;
  const EngineHandle h = HandleRegister(static_cast<DrawableMesh*>(&mesh), DrawableMesh::kTypeMask);
  Args plain, full;
  plain.P(h).F(10).F(20).F(30).F(40).Call(rn::Render_Draw3DIcon);
  full.P(h).F(10).F(20).F(30).F(40).P(7).F(1.5f).F(250).F(0.1f).F(0.2f).F(0.3f).I(99).I(0x80ffffff).F(4).F(5)
      .Call(rn::Render_Draw3DIcon);
  std::vector<RenderOp*> ops = Ops(*r_, RENDER_BUFFER_2D);
  ASSERT_EQ(ops.size(), 2u);
  auto* a = static_cast<RenderOpMeshDraw2D*>(ops[0]);
  auto* b = static_cast<RenderOpMeshDraw2D*>(ops[1]);
  EXPECT_EQ(a->mesh, &mesh);
  EXPECT_EQ(a->animate, 0u);
  EXPECT_FLOAT_EQ(a->look, 100.0f);
  EXPECT_EQ(a->color, 0xffffffffu);
  EXPECT_FLOAT_EQ(a->x, 10.0f * r_->Screen().screenScaleX + static_cast<float>(r_->Screen().offset2DX));
  EXPECT_FLOAT_EQ(a->width, 30.0f * r_->Screen().scale2DX);
  EXPECT_EQ(b->animate, 1u);
  EXPECT_FLOAT_EQ(b->animationValue, 1.5f);
  EXPECT_FLOAT_EQ(b->look, 250.0f);
  EXPECT_FLOAT_EQ(b->rotation[2], 0.3f);
  EXPECT_EQ(b->color, 0x80ffffffu);
  EXPECT_FLOAT_EQ(b->distance, 4.0f);
  EXPECT_FLOAT_EQ(b->heightOffset, 5.0f);
  HandleUnregister(h);
  r_->DiscardOperations(true, true, true);
}

TEST(RenderNativesWithoutRenderer, PropertySetterSaysTheRendererIsMissing) {
  kt::LogCapture log;
  GameApp game;
  QEN_ScriptValue v;
  v.SetInt(1);
  game.Drawing().SetRenderProperty(0, v);
  EXPECT_TRUE(log.Contains("Render :: render is not available!"));
}
