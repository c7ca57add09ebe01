// What the application class does over its object lists because it
// composes every concern: the links the lists get, release and pause of any
// object by the lowest bit of its type mask, the final step that frees the
// lists between the other concerns, and the release pass.
#include <string>

#include "api/core/script_containers.h"
#include "api/core/script_object_host.h"
#include "app/core/game_app.h"
#include "app/config/game_folders.h"
#include "app/config/system_params.h"
#include "app/input/input.h"
#include "app/loop/game_cursor.h"
#include "app/net/game_internet_host.h"
#include "app/net/game_net.h"
#include "app/net/net_socket.h"
#include "app/scene/game_scenes.h"
#include "app/scene/game_sprites.h"
#include "app/services/deferred_objects.h"
#include "app/services/game_platform_services.h"
#include "app/services/game_timers.h"
#include "app/sound/music.h"
#include "events/event_manager.h"
#include "foundation/containers/resource_system.h"
#include "foundation/core/handle_table.h"
#include "render/render.h"
#include "scene3d/scene.h"

namespace {

// Bits of the two halves of a type mask that release by type acts on.
constexpr uint32_t kLowMesh = 0x4000, kLowTexture = 0x8000, kLowScene = 0x200000;
constexpr uint32_t kHighTimer = 0x10, kHighSocket = 0x40, kHighMusic = 0x80, kHighSound = 0x100,
                   kHighService = 0x200, kHighServiceToo = 0x400, kHighClass = 0x2000,
                   kHighVirtualTexture = 0x8000, kHighSprite = 0x20000, kHighHandler = 0x100000;

// The lowest set bit of the mask, counted from bit 0 of the low half; -1 for 0.
int LowestBit(uint64_t mask) { return mask ? __builtin_ctzll(mask) : -1; }

}  // namespace

ObjectLinks GameApp::LinksOfObjects() {
  ObjectLinks links;
  links.gc_id = [this] { return level_id; };
  links.trace = [this](QEN_ScriptContext* context, const QEN_String& label, void* object) {
    AddLeakTrace(context, label, object);
  };
  links.untrace = [this](void* object) { RemoveLeakTrace(object); };
  links.init_pad = [this](Pad& pad) {
    if (Input* input = GetInput()) input->InitPad(pad);
  };
  links.render = [this] { return GetRender(); };
  links.frame_time = [this] { return Config().ftime; };
  links.font_folder = [this] {
    QEN_String folder;
    Folders().GetDirectory(folder, DIRECTORY_GAME);
    QEN_String font_folder;
    Folders().GetDirectory(font_folder, DIRECTORY_FONT);
    return folder + font_folder;
  };
  links.mouse_in_rect = [this](int32_t x, int32_t y, int32_t w, int32_t h) {
    return Cursor().IsMouseInRect(x, y, w, h);
  };
  links.destroy_service = [this](GameService* service) { DestroyService(service); };
  links.timers = [this]() -> GameTimers& { return Timers(); };
  links.render_object_released = [this](const void* object) {
    GameConfig& c = Config();
    if (c.cursor_image == object) c.cursor_image = nullptr;
  };
  return links;
}

ScriptServiceLinks GameApp::LinksOfScriptServices() {
  ScriptServiceLinks links;
  links.services = &ServiceTree();
  links.script = [this]() -> QEN_Script* { return GetScript(); };
  links.new_context = []() -> QEN_ScriptContext* { return new MainScriptContext(); };
  links.compile = [this](const QEN_String& folder, const QEN_String& name, QEN_ScriptContext* context) {
    return CompileScript(folder, name, nullptr, context);
  };
  links.quiet_compile = [this](bool quiet) { quiet_compile_ = quiet; };
  links.debug_level = &debug_level;
  links.console_error = [this](const char* text) { ConsoleError(text); };
  links.console_warning = [this](const char* text) { ConsoleWarning(text); };
  links.trace = [this](QEN_ScriptContext* context, const QEN_String& label, void* object) {
    return AddLeakTrace(context, label, object);
  };
  links.context_ending = [this](QEN_ScriptContext* context) { ScriptContextEnding(context); };
  links.config = [this]() -> GameConfig& { return Config(); };
  return links;
}

ScriptObjectLinks GameApp::LinksOfScriptObjects() {
  ScriptObjectLinks links;
  links.services = &ServiceTree();
  links.script = [this]() -> QEN_Script* { return GetScript(); };
  links.new_context = []() -> QEN_ScriptContext* { return new MainScriptContext(); };
  links.find_class = [this](const QEN_String& path, QEN_ScriptContext* caller, const char* caller_name) {
    return FindScriptClass(path, caller, true, caller_name);
  };
  links.compile = [this](const QEN_String& folder, const QEN_String& name, QEN_ScriptContext* caller) {
    return CompileScript(folder, name, nullptr, caller);
  };
  links.link_to_callers_master = [this](GameService* made, QEN_ScriptContext* caller) {
    LinkToCallersMaster(made, caller);
  };
  links.add_leak_trace = [this](QEN_ScriptContext* context, const QEN_String& label, void* object) {
    return AddLeakTrace(context, label, object);
  };
  links.remove_leak_trace = [this](void* object) { return RemoveLeakTrace(object); };
  links.add_deleted_class = [this](GameService* object) { objects_.AddDeletedClass(object); };
  links.context_ending = [this](QEN_ScriptContext* context) { ScriptContextEnding(context); };
  links.destroy_service = [this](GameService* service) { DestroyService(service); };
  links.console_error = [this](const char* text) { ConsoleError(text); };
  links.config = [this]() -> GameConfig& { return Config(); };
  links.debug_mode = &debug_mode;
  links.debug_level = &debug_level;
  return links;
}

// The current game's leak trace for the deferred kinds of the other rooms.
void TraceDeferredObject(QEN_ScriptContext* context, const char* label, void* object) {
  if (auto* app = dynamic_cast<GameApp*>(Game::Current())) app->AddLeakTrace(context, QEN_String(label), object);
}

void UntraceDeferredObject(void* object) {
  if (auto* app = dynamic_cast<GameApp*>(Game::Current())) app->RemoveLeakTrace(object);
}

// ---------------------------------------------------------------------------
// By type mask

uint64_t GameApp::TypeMaskOf(void* object) {
  // Scripts hold objects by handle: the table knows their masks. A service
  // without a handle is still known by its place in the tree.
  if (const EngineHandle handle = HandleOf(object)) return HandleTypeMask(handle);
  auto* service = static_cast<GameService*>(object);
  return IsServiceInTree(service) ? service->TypeMask() : 0;
}

void GameApp::ReleaseObjectByType(void* object) {
  const uint64_t mask = TypeMaskOf(object);
  // A script object's service bits sit below its class bit, but it goes
  // through the class delete: ended alone, no pass outside the tree would
  // ever release it.
  if (mask & kScriptClassObjectMask) {
    ScriptObjects().DeleteClassObject(object, true);
    return;
  }
  const int bit = LowestBit(mask);
  if (bit < 0) return;
  const uint32_t low = bit < 32 ? 1u << bit : 0, high = bit >= 32 ? 1u << (bit - 32) : 0;
  if (low == kLowMesh) {
    ResourceSystem::Delete(static_cast<QEN_ResourceObject*>(object));
  } else if (low == kLowTexture) {
    objects_.ReleaseRenderObject(static_cast<QEN_RenderObject*>(object));
  } else if (high == kHighTimer) {
    Timers().Delete(static_cast<GameTimer*>(object), true);
  } else if (high == kHighMusic) {
    Media().DeleteMusic(static_cast<QEN_MusicSegmentDX*>(object));
  } else if (high == kHighSound) {
    Media().DeleteSound(static_cast<QEN_Sound*>(object));
  } else if (high == kHighSocket) {
    DeleteNetSocket(static_cast<NetSocket*>(object));
  } else if (low == kLowScene) {
    if (auto* scene = dynamic_cast<Scene*>(static_cast<QEN_Scene*>(object))) scene_hosts_->DeleteScene(scene);
  } else if (high == kHighService || high == kHighServiceToo) {
    // Ended alone: the release pass takes it out of the tree, its children with it.
    static_cast<GameService*>(object)->flags |= SERVICE_ENDED;
  } else if (high == kHighHandler) {
    EventManager::RemoveHandlerRecord(static_cast<EventHandlerRecord*>(object));
  }
  // Class instances, virtual textures and sprites get their delete back ends
  // with their lists; every other bit has no action.
  (void)kHighClass, (void)kHighVirtualTexture, (void)kHighSprite;
}

void GameApp::PauseObjectByType(void* object, bool pause) {
  const uint64_t mask = TypeMaskOf(object);
  const int bit = LowestBit(mask);
  if (bit < 0) return;
  const uint32_t low = bit < 32 ? 1u << bit : 0, high = bit >= 32 ? 1u << (bit - 32) : 0;
  if (high == kHighTimer) {
    auto* timer = static_cast<GameTimer*>(object);
    if (pause)
      Timers().Stop(timer);
    else
      Timers().Start(timer);
  } else if (low == kLowScene) {
    if (auto* scene = dynamic_cast<Scene*>(static_cast<QEN_Scene*>(object))) {
      if (pause)
        scene->Pause(-1);
      else
        scene->Resume(-1);
    }
  } else if (high == kHighMusic) {
    // Only the music that plays answers; another loaded one is left alone.
    if (object == Media().CurrentMusic()) {
      if (pause)
        Media().PauseMusic();
      else
        Media().ContinueMusic();
    }
  } else if (high == kHighSound) {
    auto* sound = static_cast<QEN_Sound*>(object);
    if (pause)
      sound->Pause();
    else
      sound->Resume();
  } else if (high == kHighService || high == kHighServiceToo) {
    auto* service = static_cast<GameService*>(object);
    if (pause)
      service->Pause();
    else
      service->Resume();
  }
}

// ---------------------------------------------------------------------------
// The final step

void GameApp::FreeObjectLists() {
  // Sockets first: their pending events still reach the live services' scripts.
  Net().FreeSockets();
  // Scenes release their fonts, music and services through the game.
  scene_hosts_->FreeScenes();
  objects_.ReleaseDeletedClasses();
  ScriptObjects().FreeClassObjects();
  // Before the textures go: a tile set may release its own.
  sprites_->FreeMappers();
  objects_.FreeDocumentsFontsAndPads();
  // Buffers, dictionaries, arrays and array-keys, with the values they hold.
  FreeScriptContainers();
  ScriptObjects().FreeContainers();
  objects_.FreeInternets();
  FreeInternetObjects();
  FreePlatformServiceObjects();
  objects_.FreeEventManagersAndWaiting();
}

// ---------------------------------------------------------------------------
// The application class's release pass and service operations

void GameApp::ReleasePendingObjects() {
  Game::ReleasePendingObjects();
  objects_.ReleaseEndedObjects();
  ReleaseDeletedFTP();
  ReleaseDeletedAdvertising();
  objects_.ReleaseDeletedClasses();
  objects_.ReleasePendingEventManagers();
  script_->FlushGarbage();
}

void GameApp::LoadDefaultFont() { objects_.LoadGameDefaultFont(); }
