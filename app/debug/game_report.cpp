// The debug report, written to the log in one go.
#include "app/debug/game_report.h"

#include <ctime>
#include <set>
#include <string>
#include <utility>

#include "app/objects/game_script_objects.h"
#include "app/services/game_service.h"
#include "app/services/game_timers.h"
#include "foundation/containers/qen_array.h"
#include "foundation/containers/resource_system.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "platform/clock.h"
#include "platform/sysinfo.h"
#include "render/render.h"
#include "render/render_resources.h"
#include "scene3d/qen_scene.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/script_access_counters.h"
#include "sprites2d/sprite_game.h"
#include "sprites2d/sprite_manager.h"

namespace {

const char* const kReportRule =
    "-----------------------------------------------------------------------------------------------------------------";
// What one listed script object or scripted service costs beside its class.
constexpr uint64_t kScriptObjectBytes = 192;
constexpr uint64_t kServiceBytes = 144;

void Rule() { Log("%s", kReportRule); }

void Section(const char* title) {
  Rule();
  Log("%s", title);
  Rule();
}

void Count(const char* label, int64_t n) { Log("%32s: %16d", label, static_cast<int>(n)); }

void Size(const char* label, uint64_t bytes) {
  Log("%32s: %16d Kb (%8d Mb)", label, static_cast<int>(bytes >> 10), static_cast<int>(bytes >> 20));
}

void Share(const char* label, uint64_t bytes, uint64_t of) {
  Log("%32s: %16d Kb (%8d Mb) %2.2f%%", label, static_cast<int>(bytes >> 10), static_cast<int>(bytes >> 20),
      of ? static_cast<double>(bytes) * 100.0 / static_cast<double>(of) : 0.0);
}

// The allocator keeps no size per object: a compiled class counts its own
// record and its property slots.
uint64_t ClassBytes(const void* resource) {
  auto* c = static_cast<const QEN_ScriptObject*>(resource);
  if (!c) return 0;
  const int32_t properties = c->GetNumProperties(true, true);
  return sizeof(QEN_ScriptObject) +
         static_cast<uint64_t>(properties > 0 ? properties : 0) * sizeof(QEN_ScriptObjectProperty);
}

uint64_t ContextBytes(const QEN_ScriptContext* c) {
  return sizeof(QEN_ScriptContext) + static_cast<uint64_t>(c->GetPropertyCount()) * sizeof(QEN_ScriptObjectProperty);
}

void SceneBlock(QEN_Scene* scene, bool sub) {
  auto lines = [&](const char* label, size_t n) { Count(label, static_cast<int64_t>(n)); };
  Log("%32s: %16s", sub ? "\t[--Name--]" : "[--Name--]", scene->GetName().CStr());
  lines(sub ? "\tRefs  " : "Refs", scene->GetClassList(0).size());
  lines(sub ? "\tActors" : "Actors", scene->GetClassList(9).size());
  lines(sub ? "\tObjs  " : "Objs", scene->GetClassList(14).size());
  lines(sub ? "\tLights" : "Lights", scene->GetClassList(2).size());
  lines(sub ? "\tPS    " : "PS", scene->GetClassList(3).size());
  lines(sub ? "\tRefers" : "References", scene->GetClassList(6).size());
  if (!sub) lines("SubScenes", scene->GetAllLinks().size());
}

}  // namespace

GameReport::GameReport(ReportLinks links) : links_(std::move(links)) {}

void GameReport::Write() {
  const time_t now = static_cast<time_t>(plat::WallClockMillis() / 1000);
  struct tm t = {};
  localtime_r(&now, &t);
  Rule();
  Log("%s REPORT : %04d/%02d/%02d - %02d:%02d:%02d", "KOLVEN's Engine 6.0", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
      t.tm_hour, t.tm_min, t.tm_sec);
  Rule();

  // Memory.
  const uint64_t ram_total = plat::TotalPhysicalMemory();
  const uint64_t ram_used = MemGetUsed();
  Render* render = links_.render();
  QEN_Script* script = links_.script();
  GameScriptObjects& objects = links_.script_objects();
  const std::vector<GameService*>& top_services = links_.services();
  GameTimers& timers = links_.timers();
  QEN_Array& scenes = links_.scenes();
  const uint64_t vram = render ? render->ResourceList().TextureMemory() : 0;
  uint64_t scripts = 0;
  const uint32_t script_count = ResourceSystem::Count(RESOURCE_SCRIPT);
  for (uint32_t i = 0; i < script_count; ++i) scripts += ClassBytes(ResourceSystem::GetAt(RESOURCE_SCRIPT, i));
  uint64_t contexts = 0;
  const int32_t context_count = script->GetContextCount();
  for (int32_t i = 0; i < context_count; ++i)
    if (QEN_ScriptContext* c = script->GetContextAt(i)) contexts += ContextBytes(c);
  // A class shared by several objects counts once per section.
  std::set<const void*> met;
  uint64_t classes = 0;
  for (uint32_t i = 0; i < objects.CountClassObjects(); ++i) {
    classes += kScriptObjectBytes;
    ScriptGameService* o = objects.ClassObjectAt(i);
    QEN_ScriptObject* script_class = o ? o->ScriptClass() : nullptr;
    if (script_class && met.insert(script_class).second) classes += ClassBytes(script_class);
  }
  met.clear();
  uint64_t services = 0;
  int32_t running = 0;
  for (GameService* s : top_services) {
    auto* scripted = dynamic_cast<ScriptGameService*>(s);
    if (scripted) {
      services += kScriptObjectBytes;
      QEN_ScriptObject* script_class = scripted->ScriptClass();
      if (script_class && met.insert(script_class).second) services += ClassBytes(script_class);
    } else {
      services += kServiceBytes;
    }
    if (!(s->flags & (SERVICE_SLEEPING | SERVICE_ENDED))) ++running;
  }
  auto category_bytes = [](int32_t category, bool textures) {
    uint64_t sum = 0;
    const uint32_t n = ResourceSystem::Count(category);
    for (uint32_t i = 0; i < n; ++i) {
      QEN_ResourceObject* r = ResourceSystem::GetAt(category, i);
      if (textures) {
        if (auto* t = dynamic_cast<QEN_Texture*>(r)) sum += t->byteSize;
      } else if (r) {
        sum += sizeof(*r);
      }
    }
    return sum;
  };
  Log("> Memory");
  Rule();
  Size("RAM Total", ram_total);
  Share("RAM Used", ram_used, ram_total);
  Size("VRAM", vram);
  Share("Scripts", scripts, ram_used);
  Share("Contexts", contexts, ram_used);
  Share("Classes", classes, ram_used);
  Share("Services", services, ram_used);
  Share("Textures", category_bytes(RESOURCE_TEXTURE, true), vram);
  Size("Sounds", category_bytes(RESOURCE_SOUND, false));
  Size("Sounds3D", category_bytes(RESOURCE_SOUND3D, false));

  Section("> Scripts");
  Count("Total", script_count);
  Count("Refs", ResourceSystem::Count(RESOURCE_SCRIPT_CLASS));
  Share("RAM Ratio", script_count ? scripts / script_count : 0, ram_used);
  Count("Classes", objects.CountClassObjects());
  Count("Contexts", context_count);
  Share("RAM Ratio", context_count ? contexts / static_cast<uint64_t>(context_count) : 0, ram_used);

  Section("> Performance");
  const ReportFrameRates rates = links_.frame_rates();
  Count("DRAW_FPS:", rates.draws);
  Count("MOVE_FPS:", rates.updates);
  Count("IDLE_FPS:", rates.passes);
  auto timing = [](const char* label, double seconds) {
    Log("%32s: %16.2f ms (%8.2f s)", label, seconds * 1000.0, seconds);
  };
  // The script-time total and count are written only by their reset, so
  // they read 0.
  timing("Scripts", 0.0);
  timing("AVG", 0.0);
  const double texture_time = render ? render->ResourceList().TextureLoadTime() : 0.0;
  const int textures_loaded = render ? render->ResourceList().TexturesLoaded() : 0;
  timing("Textures", texture_time);
  timing("AVG", textures_loaded ? texture_time / textures_loaded : 0.0);
  const char* const access_labels[SCRIPT_ACCESS_KINDS] = {"Access LocalVars", "Access BodyProps", "Access Properties",
                                                          "Access Constants", "Access Globals"};
  // 64-bit: a long debug session passes 2^31 accesses.
  for (int kind = 0; kind < SCRIPT_ACCESS_KINDS; ++kind)
    Log("%32s: %16llu", access_labels[kind],
        static_cast<unsigned long long>(ScriptAccessCount(static_cast<ScriptAccessKind>(kind))));

  Section("> Services");
  Count("Total", static_cast<int64_t>(top_services.size()));
  Count("Running", running);

  Section("> Timers");
  int32_t timers_running = 0;
  for (GameTimer* t : timers.List()) timers_running += t->stopped ? 0 : 1;
  Count("Total", static_cast<int64_t>(timers.List().size()));
  Count("Running", timers_running);

  Section("> Sprites");
  const std::vector<SpriteManager*>& managers = links_.sprites().Managers();
  uint32_t all = 0, visible = 0, stopped = 0;
  for (const SpriteManager* m : managers) {
    all += m->CountSprites(0xFFFFFFFFu);
    visible += m->CountSprites(0x100);
    stopped += m->CountSprites(0x400);
  }
  Count("Managers", static_cast<int64_t>(managers.size()));
  Count("Sprites", all);
  Count("Visibles", visible);
  Count("Stopped", stopped);

  Section("> Scenes");
  Count("Scenes", scenes.GetCount());
  for (uint32_t i = 0; i < scenes.GetCount(); ++i) {
    auto* scene = static_cast<QEN_Scene*>(scenes.Get(static_cast<int32_t>(i)));
    if (!scene) continue;
    SceneBlock(scene, false);
    for (SceneLink* link : scene->GetAllLinks())
      if (link && link->scene) SceneBlock(link->scene, true);
  }

  Section("> Resources");
  const struct {
    const char* label;
    int32_t category;
  } kinds[] = {{"Materials", 2},      {"Textures", 5},      {"AniTextures", 4},    {"VertexBuffers", 6},
               {"IndexBuffers", 7},   {"Cursors", 8},       {"Fonts", 9},          {"RenderFonts", 10},
               {"RenderTargets", 11}, {"Meshes", 12},       {"RenderEffects", 14}, {"Surfaces", 15},
               {"VertexShaders", 16}, {"PixelShaders", 17}, {"GeomShaders", 18},   {"VertexDeclarations", 20},
               {"Sounds", 22},        {"Sounds3D", 23},     {"Musics", 21}};
  for (const auto& k : kinds) Count(k.label, ResourceSystem::Count(k.category));

  Section("> Contexts");
  for (int32_t i = 0; i < context_count; ++i) {
    QEN_ScriptContext* c = script->GetContextAt(i);
    if (!c) continue;
    QEN_ScriptObject* cls = c->GetClass();
    if (!cls) {
      Log("ctx without obj");
      continue;
    }
    const int32_t plain = cls->GetNumProperties(false, false);
    Log("%32s: %16d bytes - Props: %4d - BodyProps: %4d - MaxStack: %4d", cls->GetResourceName().CStr(),
        static_cast<int>(ContextBytes(c)), plain, cls->GetNumProperties(false, true) - plain, cls->GetMaxLocals());
  }

  Rule();
  Log("> Render Objects");
  Count("Total", render ? static_cast<int64_t>(render->Resources().size()) : 0);
  Rule();
  if (render) {
    for (QEN_RenderObject* r : render->Resources()) {
      QEN_String category;
      ResourceSystem::GetCategoryName(&category, r->category);
      Log("%72s: %16s - Refs: %4d", r->name.CStr(), category.CStr(), r->refCount);
    }
  }
  Rule();
}
