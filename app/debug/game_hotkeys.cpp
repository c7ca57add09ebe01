// The debug hot-keys, read from the keyboard state once per update, and the
// statistics overlay drawn over every frame in debug mode. Also the jump to
// a source location in the configured text editor.
#include "app/debug/game_hotkeys.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/config/game_config.h"
#include "app/debug/game_console_lines.h"
#include "app/debug/game_profiler.h"
#include "app/input/input.h"
#include "app/scene/game_scenes.h"
#include "foundation/containers/qen_array.h"
#include "foundation/containers/resource_system.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "platform/process.h"
#include "render/font/render_font.h"
#include "render/render.h"
#include "scene3d/camera.h"
#include "scene3d/qen_scene.h"
#include "scene3d/route_planner.h"
#include "scene3d/scene.h"
#include "scene3d/scene_actor.h"
#include "script/runtime/qen_script.h"

namespace {

// DirectInput key codes.
enum HotKey : int {
  kEscape = 0x01,
  kQ = 0x10,
  kR = 0x13,
  kG = 0x22,
  kJ = 0x24,
  kC = 0x2E,
  kF1 = 0x3B,
  kF2 = 0x3C,
  kF6 = 0x40,
  kF7 = 0x41,
  kF8 = 0x42,
  kF9 = 0x43,
  kLCtrl = 0x1D,
  kLShift = 0x2A,
  kRShift = 0x36,
  kRCtrl = 0x9D,
};
// The latches, one per key group.
enum Latch { kLatchF1, kLatchF2, kLatchF6, kLatchF7, kLatchF8, kLatchF9, kLatchGJ, kLatchC, kLatchR };

constexpr uint32_t kOverlayColours[5] = {0xFFFFFF00u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFF00FFu};
constexpr uint32_t kOverlayBackground = 0xC80A0A0Au;
constexpr size_t kOverlayConsoleLines = 10;

// F2's walk through the scene's debug drawing: none, the collision cells,
// the dummies, the boxes, none again. Other values are the script's own.
int32_t NextSceneDebugFlags(int32_t flags) {
  if (flags == 0) return SCENE_DEBUG_FLAG_CELLS;
  if (flags & SCENE_DEBUG_FLAG_CELLS) return SCENE_DEBUG_FLAG_DUMMIES;
  if (flags & SCENE_DEBUG_FLAG_DUMMIES) return SCENE_DEBUG_FLAG_BBOX;
  if (flags & SCENE_DEBUG_FLAG_BBOX) return 0;
  return flags;
}

// Replaces every occurrence of key in text.
void ReplaceAll(std::string& text, const std::string& key, const std::string& value) {
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
    text.replace(at, key.size(), value);
}

}  // namespace

GameHotkeys::GameHotkeys(HotkeyLinks links) : links_(std::move(links)) {}

void GameHotkeys::Poll() {
  Input* in = links_.input();
  if (!links_.enabled() || !in) return;
  const uint8_t* k = in->keys;
  const bool lctrl = k[kLCtrl], lshift = k[kLShift], rctrl = k[kRCtrl], rshift = k[kRShift];
  // True once per press of a key of the group.
  auto pressed = [&](Latch latch, bool down) {
    bool& held = latch_[latch];
    if (!down) {
      held = false;
      return false;
    }
    if (held) return false;
    held = true;
    return true;
  };

  if (pressed(kLatchF1, k[kF1])) {
    if (lctrl) {
      overlay_colour_index_ = (overlay_colour_index_ + 1) % 5;
      overlay_colour = kOverlayColours[overlay_colour_index_];
    } else if (lshift) {
      links_.report();
    } else {
      int32_t& level = links_.debug_level();
      level = (level + 1) % 4;
    }
  }
  if (pressed(kLatchF2, k[kF2])) ForEachScene([](Scene* s) { s->debug_flags_ = NextSceneDebugFlags(s->debug_flags_); });
  if (pressed(kLatchF6, k[kF6])) {
    if (lctrl) {
      links_.profiler->Start();
      ShowNotice(QEN_String("Profile Start"));
    } else if (lshift) {
      ShowNotice(QEN_String(links_.debugger_running() ? "Breakpoint" : "Step In"));
      links_.debug_step();
    }
  }
  if (pressed(kLatchF7, k[kF7])) {
    if (lshift) {
      ShowNotice(QEN_String(links_.debugger_running() ? "Breakpoint" : "Step Out"));
      links_.debug_step();
    } else if (rshift) {
      ForEachScene([](Scene* s) { s->paused_ = s->paused_ ? 0 : 1; });
      ShowNotice(QEN_String("Scene Stop"));
    } else if (lctrl) {
      ForEachScene([](Scene* s) { s->objects_visible_ = s->objects_visible_ ? 0 : 1; });
      ShowNotice(QEN_String("Actors Visibility"));
    } else if (rctrl) {
      ForEachScene([](Scene* s) { s->SetFloorVisible(!s->IsFloorVisible()); });
      ShowNotice(QEN_String("Floor Visibility"));
    } else {
      ForEachScene([this](Scene* s) { links_.scenes->SetShadowMode(s, s->shadow_enabled_ ? 0 : 1, true); });
    }
  }
  if (pressed(kLatchF8, k[kF8])) {
    if (lctrl) {
      links_.profiler->End();
      ShowNotice(QEN_String("Profile End"));
    } else if (lshift) {
      links_.debug_run();
      ShowNotice(QEN_String("Run"));
    }
  }
  if (pressed(kLatchF9, k[kF9])) ToggleOrbitView();

  if (!(lshift && lctrl)) return;
  const bool g = k[kG], j = k[kJ];
  if (pressed(kLatchGJ, g || j)) {
    if (!links_.script()->GetErrorText().IsEmpty() && links_.has_editor()) {
      for (const ConsoleLine& line : links_.console_lines->Lines()) {
        if (line.file.empty() || line.line <= 0) continue;
        links_.go_to(line.file, line.line, 0);
        if (j && !g) links_.exit(false);
        break;
      }
    }
  }
  if (pressed(kLatchC, k[kC])) {
    if (links_.console_open())
      links_.close_console();
    else
      links_.open_console();
  }
  if (pressed(kLatchR, k[kR])) {
    links_.exit(true);
  }
  if (k[kQ] || k[kEscape]) links_.exit(false);
}

template <class Action>
void GameHotkeys::ForEachScene(Action action) {
  QEN_Array& scenes = links_.scenes->Scenes();
  for (uint32_t i = 0; i < scenes.GetCount(); ++i)
    action(static_cast<Scene*>(static_cast<QEN_Scene*>(scenes.Get(static_cast<int32_t>(i)))));
}

// The orbit view looks at the camera's target from the camera's distance;
// F9 sets it up from where the camera is and switches it.
void GameHotkeys::ToggleOrbitView() {
  Scene* scene = links_.scenes->current;
  QEN_Camera* camera = scene ? scene->GetFrameCamera() : nullptr;
  if (!camera) return;
  Scene::OrbitView& orbit = scene->orbit_view_;
  Vec3 to_target, reach;
  Vec3::Sub(&to_target, camera->target, camera->eye);
  orbit.distance = to_target.Length();
  to_target.Normalized(&orbit.direction);
  Vec3::Add(&orbit.centre, camera->eye, *Vec3::MulScalar(&reach, orbit.direction, orbit.distance));
  // The dot product with (1, 0, 0).
  orbit.angle = std::acos(std::clamp(orbit.direction.x, -1.0f, 1.0f));
  orbit.on = orbit.on ? 0 : 1;
}

void OpenInEditor(const QEN_String& editor_path, std::span<const QEN_String> editor_params, const std::string& file,
                  int32_t line, int32_t column) {
  if (file.empty()) return;
  // An argument vector, not a command line: the file goes in as it is,
  // without the quotes a shell would need.
  std::vector<std::string> arguments;
  for (const QEN_String& param : editor_params) {
    if (param.IsEmpty()) continue;
    std::string a = param.CStr();
    ReplaceAll(a, "$FILE", file);
    ReplaceAll(a, "$LINE", std::to_string(line));
    ReplaceAll(a, "$COL", std::to_string(column));
    arguments.push_back(a);
  }
  const std::string editor = editor_path.CStr() ? editor_path.CStr() : "";
  if (!plat::SpawnProgram(editor, arguments, true, true).started) Log("GotoFile (%s) Error!", editor.c_str());
}

void GameHotkeys::StartPlayTime() {
  last_play_stamp_ = links_.game_millis();
  play_time_ms_ = 0;
}

void GameHotkeys::UpdatePlayTime() {
  const int64_t now = links_.game_millis();
  play_time_ms_ += now - last_play_stamp_;
  last_play_stamp_ = now;
}

void GameHotkeys::SplitPlayTime(int64_t ms, int32_t* hours, int32_t* minutes, int32_t* seconds, int32_t* rest) {
  const int64_t s = ms / 1000;
  *hours = static_cast<int32_t>(s / 3600);
  *minutes = static_cast<int32_t>(s % 3600 / 60);
  *seconds = static_cast<int32_t>(s % 60);
  if (rest) *rest = static_cast<int32_t>(ms % 1000);
}

std::string GameHotkeys::OverlayText() {
  UpdatePlayTime();
  int32_t h, m, s;
  SplitPlayTime(play_time_ms_, &h, &m, &s, nullptr);
  Render* r = links_.render();
  QEN_Script* script = links_.script();
  const ReportFrameRates stats = links_.frame_rates();
  char text[512];
  std::snprintf(text, sizeof text,
                "%s::FPS:%4d RAM:%u VRAM:%u POLYS:%d SCRIPT:%d/%d/%d GB:%d/%d TIME:%02d:%02d:%02d FTIME:%2.2f "
                "MFPS:%4d IFPS:%4d SPRITES:%d/%d",
                "KOLVEN's Engine 6.0", stats.draws, MemGetUsed() / 1024,
                static_cast<unsigned>((r ? r->ResourceList().TextureMemory() : 0) / 1024),
                r ? r->Frame().Primitives() : 0, script->GetLiveValues(), script->GetPeakValues(),
                script->GetFreePoolValues(), script->GetGarbageCount(), script->GetGarbageCapacity(), h, m, s,
                static_cast<double>(links_.config().ftime), stats.updates, stats.passes,
                static_cast<int>(sprites_drawn), static_cast<int>(sprites_total));
  std::string lines = text;
  if (Scene* sc = links_.scenes->current) {
    using ResourceSystem::Count;
    const size_t objects = sc->GetClassList(0).size() + sc->GetClassList(14).size();
    std::snprintf(text, sizeof text,
                  "\nSCENE :: DRAW:%d MOVE:%d CLIP:%d READ:%d SKINV:%d DR:%2.2f MR:%2.2f LR:%2.2f SS:%d NO:%d",
                  sc->drawn_count_, sc->moved_count_, sc->culled_count_, sc->tested_count_,
                  static_cast<int>(skinned_vertices) + (r ? r->Frame().SkinnedVertices() : 0),
                  static_cast<double>(sc->GetDrawRadius()), static_cast<double>(sc->GetMoveRadius()),
                  static_cast<double>(sc->GetLoadRadius()), sc->update_count_, static_cast<int>(objects));
    lines += text;
    std::snprintf(text, sizeof text, "\nRESOURCES :: TEX:%d MSH:%d KIN:%d SND:%d SND3D:%d OBJ:%d/%d ",
                  static_cast<int>(Count(RESOURCE_TEXTURE)), static_cast<int>(Count(RESOURCE_MESH)),
                  static_cast<int>(Count(RESOURCE_KINEMATIC)), static_cast<int>(Count(RESOURCE_SOUND)),
                  static_cast<int>(Count(RESOURCE_SOUND3D)), static_cast<int>(Count(RESOURCE_SOUND3D)),
                  static_cast<int>(Count(RESOURCE_SCRIPT)));
    lines += text;
  }
  return lines;
}

// Each route's way points at the actor's height, numbered, in a box of the
// scene's cell size. A route the planner still owns is left alone, and the
// way points are drawn from a copy so the drawing never changes the route.
void GameHotkeys::DrawRoutes(Scene* scene, QEN_Font* font) {
  Render* r = links_.render();
  if (!r) return;
  r->SetWorldMatrix(Matrix::Identity(), true);
  Vec3 half;
  Vec3::MulScalar(&half, scene->cell_size_, 0.5f);
  const float sx = r->Screen().screenScaleX > 0.0f ? r->Screen().screenScaleX : 1.0f;
  const float sy = r->Screen().screenScaleY > 0.0f ? r->Screen().screenScaleY : 1.0f;
  for (QEN_SceneObj* object : scene->GetClassList(9)) {
    auto* actor = dynamic_cast<SceneActor*>(object);
    if (!actor || !actor->route_ || actor->route_->building || actor->route_->state != ROUTE_READY) continue;
    const std::vector<Vec3> points = actor->route_->waypoints;
    const float height = actor->GetPosition().z;
    for (size_t i = 0; i < points.size(); ++i) {
      Vec3 p = points[i], at, lo, hi;
      p.z = height;
      r->ProjectToScreen(&at, p, nullptr);
      char label[16];
      std::snprintf(label, sizeof label, "%02d", static_cast<int>(i));
      font->Print(at.x / sx, at.y / sy, QEN_String(label), overlay_colour, 0);
      Vec3::Sub(&lo, p, half);
      Vec3::Add(&hi, p, half);
      const float box_lo[3] = {lo.x, lo.y, lo.z}, box_hi[3] = {hi.x, hi.y, hi.z};
      r->Draw().Box3D(box_lo, box_hi, 0xFFFFFFFFu);
    }
  }
}

void GameHotkeys::DrawOverlay() {
  Render* r = links_.render();
  QEN_Font* font = links_.font();
  const int32_t debug_level = links_.debug_level();
  if (links_.debug_mode() && debug_level > 0 && r && font) {
    const float W = static_cast<float>(r->Screen().virtualWidth), H = static_cast<float>(r->Screen().virtualHeight);
    const QEN_String text(OverlayText().c_str());
    float tw = W, th = H;
    font->GetTextSize(text, &tw, &th, nullptr, 0x110);
    links_.draw_box(0.0f, 0.0f, W, th + 10.0f, kOverlayBackground);
    font->PrintRect(5.0f, 5.0f, W, H, text, overlay_colour, 0x8000100);
    sprites_drawn = sprites_total = 0;
    Scene* current = links_.scenes->current;
    if (current && debug_level > 1) DrawRoutes(current, font);
    if (!links_.console_open() && debug_level > 1) {
      const std::vector<ConsoleLine> lines = links_.console_lines->Lines();
      const size_t first = lines.size() > kOverlayConsoleLines ? lines.size() - kOverlayConsoleLines : 0;
      float y = th + 10.0f;
      for (size_t i = first; i < lines.size() && y < H; ++i) {
        const QEN_String line(lines[i].text.c_str());
        float lw = W, lh = H;
        font->GetTextSize(line, &lw, &lh, nullptr, 0x110);
        links_.draw_box(0.0f, y, W, lh, kOverlayBackground);
        font->PrintRect(5.0f, y, W, lh, line, overlay_colour, 0x8000100);
        y += lh;
      }
    }
    Input* in = links_.input();
    if (in && in->keys[kLShift] && in->keys[kLCtrl]) links_.draw_safe_frame();
  }
  skinned_vertices = 0;
}

// Loaded large and shown small, so that its glyphs stay sharp when resized.
void GameHotkeys::ShowNotice(const QEN_String& text) {
  notice_text = text;
  notice_timer = 100.0f;
}

void GameHotkeys::DrawNotice() {
  if (notice_timer <= 0.0f) return;
  Render* r = links_.render();
  QEN_Font* font = links_.font();
  if (r && font) {
    const float h = static_cast<float>(r->Screen().virtualHeight);
    float tw = static_cast<float>(r->Screen().virtualWidth), th = h;
    font->GetTextSize(notice_text, &tw, &th, nullptr, 0);
    font->Print(6.0f, h - 5.0f + 1.0f - th, notice_text, 0xFF000000u, 0);
    font->Print(5.0f, h - 5.0f - th, notice_text, 0xFFFFFFFFu, 0);
  }
  notice_timer -= links_.config().ftime;
}
