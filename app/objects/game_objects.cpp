// The per-kind lists of the objects scripts create, the simple create and
// delete back ends, the deferred releases that wait for the garbage-collection
// id, and release or pause of any object by the lowest bit of its type mask.
#include "app/objects/game_objects.h"

#include <algorithm>
#include <new>
#include <vector>

#include "api/core/script_containers.h"
#include "app/objects/deferred_objects.h"
#include "app/core/game_app.h"
#include "app/services/game_platform_services.h"
#include "app/input/input.h"
#include "app/loop/game_cursor.h"
#include "app/net/game_internet_host.h"
#include "app/net/game_net.h"
#include "app/net/net_socket.h"
#include "app/sound/music.h"
#include "app/services/game_timers.h"
#include "events/event_manager.h"
#include "foundation/containers/resource_system.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "foundation/net/internet.h"
#include "render/render.h"
#include "scene3d/scene.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "textdoc/text_doc.h"

namespace {

// Counts above this would let a script allocate without bound.
constexpr uint32_t kMaxEventManagerEvents = 65536;

// Bits of the two halves of a type mask that release by type acts on.
constexpr uint32_t kLowMesh = 0x4000, kLowTexture = 0x8000, kLowScene = 0x200000;
constexpr uint32_t kHighTimer = 0x10, kHighSocket = 0x40, kHighMusic = 0x80, kHighSound = 0x100,
                   kHighService = 0x200, kHighServiceToo = 0x400, kHighClass = 0x2000,
                   kHighVirtualTexture = 0x8000, kHighSprite = 0x20000, kHighHandler = 0x100000;

// The lowest set bit of the mask, counted from bit 0 of the low half; -1 for 0.
int LowestBit(uint64_t mask) { return mask ? __builtin_ctzll(mask) : -1; }

void DestroyEventManager(EventManager* manager) {
  HandleUnregister(HandleOf(manager));
  delete manager;
}

}  // namespace

// The application class frees the lists while it is whole (its destructor).
GameObjects::~GameObjects() = default;

int32_t GameObjects::GcId() { return App().level_id; }

void GameObjects::Trace(QEN_ScriptContext* context, const QEN_String& label, void* object) {
  App().AddLeakTrace(context, label, object);
}

void GameObjects::Untrace(void* object) { App().RemoveLeakTrace(object); }

void TraceDeferredObject(QEN_ScriptContext* context, const char* label, void* object) {
  if (auto* app = dynamic_cast<GameApp*>(Game::Current())) app->AddLeakTrace(context, QEN_String(label), object);
}

void UntraceDeferredObject(void* object) {
  if (auto* app = dynamic_cast<GameApp*>(Game::Current())) app->RemoveLeakTrace(object);
}

// ---------------------------------------------------------------------------
// Simple kinds

Pad* GameObjects::NewPad(const QEN_String& name, QEN_ScriptContext* context) {
  auto* pad = new (std::nothrow) Pad();
  if (!pad) return nullptr;
  if (!HandleRegister(pad, Pad::kTypeMask) || pads_.Push(pad) < 0) {
    HandleUnregister(HandleOf(pad));
    delete pad;
    return nullptr;
  }
  if (Input* input = App().GetInput()) input->InitPad(*pad);
  Trace(context, QEN_String("Pad::") + name, pad);
  return pad;
}

void GameObjects::DeletePad(Pad* pad) {
  if (!pad || pads_.Remove(pad) < 0) return;
  Untrace(pad);
  HandleUnregister(HandleOf(pad));
  delete pad;
}

TextDoc* GameObjects::NewTextDoc(QEN_ScriptContext* context) {
  auto* doc = new (std::nothrow) TextDoc(App().GetRender(), this);
  if (!doc) return nullptr;
  if (text_docs_.Push(doc) < 0) {
    delete doc;
    return nullptr;
  }
  Trace(context, QEN_String("TextDoc"), doc);
  return doc;
}

void GameObjects::DeleteTextDoc(TextDoc* doc) {
  // An unlisted document is left alone: its handle may be stale.
  if (!doc || text_docs_.Remove(doc) < 0) return;
  FreeTextDoc(doc);
}

void GameObjects::FreeTextDoc(TextDoc* doc) {
  Untrace(doc);
  delete doc;
  auto it = doc_events_.find(doc);
  if (it == doc_events_.end()) return;
  delete it->second;
  doc_events_.erase(it);
}

EventManager* GameObjects::TextDocEvents(TextDoc* doc) {
  if (!doc) return nullptr;
  auto it = doc_events_.find(doc);
  if (it != doc_events_.end()) return it->second;
  auto* events = new (std::nothrow) EventManager();
  if (!events) return nullptr;
  if (!events->Init(TEXTDOC_EVENT_COUNT)) {
    delete events;
    return nullptr;
  }
  doc_events_[doc] = events;
  return events;
}

namespace {
// Layout floats as pixels; NaN and far values cannot overflow the cast.
int32_t LayoutPixel(float v) { return v == v ? static_cast<int32_t>(std::clamp(v, -1.0e9f, 1.0e9f)) : 0; }
}  // namespace

// Links light up under the mouse in the game's render pixels.
bool GameObjects::IsMouseInRect(float x, float y, float w, float h) {
  Game& game = App();
  return game.Cursor().IsMouseInRect(LayoutPixel(x), LayoutPixel(y), LayoutPixel(w), LayoutPixel(h));
}

bool GameObjects::HasHandler(TextDoc* doc, int event) {
  auto it = doc_events_.find(doc);
  return it != doc_events_.end() && it->second->HasHandlers(event);
}

void GameObjects::FireTextEvent(TextDoc* doc, int event, const QEN_String& text) {
  auto it = doc_events_.find(doc);
  if (it == doc_events_.end()) return;
  QEN_ScriptList arguments;
  QEN_ScriptValue* handle = NewScriptValueFor(nullptr);
  QEN_ScriptValue* value = NewScriptValueFor(nullptr);
  if (handle && value) {
    handle->SetInt(static_cast<int32_t>(doc->GetHandle()));
    value->SetString(text);
    arguments.Push(handle);
    arguments.Push(value);
    it->second->FireList(event, &arguments, false, 0);
  }
  for (QEN_ScriptValue* v : {handle, value})
    if (v) ReleaseScriptValue(v);
}

void GameObjects::FireEvent(TextDoc* doc, int event, const char* argument) {
  auto it = doc_events_.find(doc);
  if (it != doc_events_.end()) it->second->Fire(event, QEN_String(argument ? argument : ""), false, 0);
}

Internet* GameObjects::NewInternet(QEN_ScriptContext* context) {
  auto* internet = new (std::nothrow) Internet();
  if (!internet) return nullptr;
  if (!internet->GetHandle() || internets_.Push(internet) < 0) {
    delete internet;
    return nullptr;
  }
  Trace(context, QEN_String("Internet"), internet);
  return internet;
}

void GameObjects::DeleteInternet(Internet* internet) {
  if (!internet || internets_.Remove(internet) < 0) {
    Log("Internet_Delete :: handle it was deleted!");
    return;
  }
  Untrace(internet);
  internet->Close();
  delete internet;
}

QEN_ArrayClass* GameObjects::NewArray(QEN_ScriptContext* context) { return NewScriptArray(context); }

void GameObjects::DeleteArray(QEN_ArrayClass* array, QEN_ScriptContext* context) { DeleteScriptArray(array, context); }

ScriptDictionary* GameObjects::NewDictionary(QEN_ScriptContext* context) { return NewScriptDictionary(context); }

void GameObjects::DeleteDictionary(ScriptDictionary* dictionary) { DeleteScriptDictionary(dictionary); }

Buffer* GameObjects::NewBuffer(uint32_t size, QEN_ScriptContext* context) { return NewScriptBuffer(size, context); }

int32_t GameObjects::DeleteBuffer(Buffer* buffer) { return DeleteScriptBuffer(buffer); }

// ---------------------------------------------------------------------------
// Deferred kinds

EventManager* GameObjects::NewEventManager(uint32_t count, QEN_ScriptContext* context) {
  if (count == 0 || count > kMaxEventManagerEvents) return nullptr;
  auto* manager = new (std::nothrow) EventManager();
  if (!manager) return nullptr;
  if (!manager->Init(count) || !HandleRegister(manager, EventManager::kTypeMask) ||
      event_managers_.Push(manager) < 0) {
    DestroyEventManager(manager);
    return nullptr;
  }
  gc_stamps_[manager] = GcId();
  Trace(context, QEN_String("EventManager"), manager);
  return manager;
}

void GameObjects::DeleteEventManager(EventManager* manager) {
  if (!manager || pending_event_managers_.IndexOf(manager) >= 0) return;
  if (event_managers_.Remove(manager) < 0) return;
  // A deleted manager fires nothing while it waits.
  manager->SetDisabled(true);
  pending_event_managers_.Push(manager);
}

bool GameObjects::IsEventManagerPending(const EventManager* manager) const {
  return manager && pending_event_managers_.IndexOf(manager) >= 0;
}

void GameObjects::ReleasePendingEventManagers() {
  const int32_t id = GcId();
  for (int32_t i = static_cast<int32_t>(pending_event_managers_.GetCount()) - 1; i >= 0; --i) {
    auto* manager = static_cast<EventManager*>(pending_event_managers_.Get(i));
    auto stamp = gc_stamps_.find(manager);
    if (stamp != gc_stamps_.end() && stamp->second != id) continue;
    pending_event_managers_.RemoveAt(i);
    event_managers_.Remove(manager);
    gc_stamps_.erase(manager);
    Untrace(manager);
    DestroyEventManager(manager);
  }
}

void GameObjects::AddEndedObject(GameEndedObject* object) {
  if (object && ended_objects_.IndexOf(object) < 0) ended_objects_.Push(object);
}

void GameObjects::ReleaseEndedObjects() {
  if (ended_objects_.IsEmpty()) return;
  const int32_t id = GcId();
  const auto count = static_cast<int32_t>(ended_objects_.GetCount());
  // Runs every frame while anything waits: nothing is allocated unless some are due.
  int32_t first_due = 0;
  while (first_due < count && static_cast<GameEndedObject*>(ended_objects_.Get(first_due))->gc_stamp != id) ++first_due;
  if (first_due == count) return;
  // Compacted in place, so the survivors keep their order; the due ones go
  // once the list no longer holds them.
  std::vector<GameEndedObject*> due;
  int32_t kept = first_due;
  for (int32_t i = first_due; i < count; ++i) {
    auto* object = static_cast<GameEndedObject*>(ended_objects_.Get(i));
    if (object->gc_stamp == id)
      due.push_back(object);
    else
      ended_objects_.Set(kept++, object);
  }
  ended_objects_.RemoveRange(kept, count - 1);
  for (GameEndedObject* object : due) delete object;
}

void GameObjects::AddDeletedClass(GameService* service) {
  if (service && deleted_classes_.IndexOf(service) < 0) deleted_classes_.Push(service);
}

void GameObjects::ReleaseDeletedClasses() {
  const int32_t id = GcId();
  for (int32_t i = static_cast<int32_t>(deleted_classes_.GetCount()) - 1; i >= 0; --i) {
    if (i >= static_cast<int32_t>(deleted_classes_.GetCount())) continue;
    auto* service = static_cast<GameService*>(deleted_classes_.Get(i));
    if (service->level_id != id) continue;
    if (service->IsBusy()) {
      service->StopExecution();
      continue;
    }
    // The game's destroy takes it off the list.
    App().DestroyService(service);
  }
}

// ---------------------------------------------------------------------------
// By type mask

uint64_t GameObjects::TypeMaskOf(void* object) {
  // Scripts hold objects by handle: the table knows their masks. A service
  // without a handle is still known by its place in the tree.
  if (const EngineHandle handle = HandleOf(object)) return HandleTypeMask(handle);
  auto* service = static_cast<GameService*>(object);
  return App().IsServiceInTree(service) ? service->type_mask : 0;
}

void GameObjects::ReleaseObjectByType(void* object) {
  const uint64_t mask = TypeMaskOf(object);
  // A script object's service bits sit below its class bit, but it goes
  // through the class delete: ended alone, no pass outside the tree would
  // ever release it.
  if (mask & kScriptClassObjectMask) {
    App().ScriptObjects().DeleteClassObject(object, true);
    return;
  }
  const int bit = LowestBit(mask);
  if (bit < 0) return;
  const uint32_t low = bit < 32 ? 1u << bit : 0, high = bit >= 32 ? 1u << (bit - 32) : 0;
  GameApp& app = App();
  if (low == kLowMesh) {
    ResourceSystem::Delete(static_cast<QEN_ResourceObject*>(object));
  } else if (low == kLowTexture) {
    ReleaseRenderObject(static_cast<QEN_RenderObject*>(object));
  } else if (high == kHighTimer) {
    app.Timers().Delete(static_cast<GameTimer*>(object), true);
  } else if (high == kHighMusic) {
    app.Media().DeleteMusic(static_cast<QEN_MusicSegmentDX*>(object));
  } else if (high == kHighSound) {
    app.Media().DeleteSound(static_cast<QEN_Sound*>(object));
  } else if (high == kHighSocket) {
    app.DeleteNetSocket(static_cast<NetSocket*>(object));
  } else if (low == kLowScene) {
    if (auto* scene = dynamic_cast<Scene*>(static_cast<QEN_Scene*>(object))) app.DeleteScene(scene);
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

void GameObjects::PauseObjectByType(void* object, bool pause) {
  const uint64_t mask = TypeMaskOf(object);
  const int bit = LowestBit(mask);
  if (bit < 0) return;
  GameApp& app = App();
  const uint32_t low = bit < 32 ? 1u << bit : 0, high = bit >= 32 ? 1u << (bit - 32) : 0;
  if (high == kHighTimer) {
    auto* timer = static_cast<GameTimer*>(object);
    if (pause)
      app.Timers().Stop(timer);
    else
      app.Timers().Start(timer);
  } else if (low == kLowScene) {
    if (auto* scene = dynamic_cast<Scene*>(static_cast<QEN_Scene*>(object))) {
      if (pause)
        scene->Pause(-1);
      else
        scene->Resume(-1);
    }
  } else if (high == kHighMusic) {
    // Only the music that plays answers; another loaded one is left alone.
    if (object == app.Media().CurrentMusic()) {
      if (pause)
        app.Media().PauseMusic();
      else
        app.Media().ContinueMusic();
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

bool GameObjects::IsLiveRenderObject(void* object, uint32_t low_mask, uint32_t high_mask) {
  if (!(low_mask & 0x2000) && !(low_mask & 0x8000) && !(high_mask & 0x1000)) return true;
  return object && ResourceSystem::IsResource(object);
}

// ---------------------------------------------------------------------------
// The final step

void GameObjects::FreeObjectLists() {
  // Sockets first: their pending events still reach the live services' scripts.
  App().Net().FreeSockets();
  // Scenes release their fonts, music and services through the game.
  App().FreeScenes();
  ReleaseDeletedClasses();
  App().ScriptObjects().FreeClassObjects();
  // Before the textures go: a tile set may release its own.
  App().FreeMappers();
  while (!text_docs_.IsEmpty()) FreeTextDoc(static_cast<TextDoc*>(text_docs_.Pop()));
  TextDoc::FreeVariables();
  while (!virtual_textures_.IsEmpty()) DeleteVirtualTexture(static_cast<VirtualTexture*>(virtual_textures_.Get(0)));
  default_font_ = nullptr;
  while (!fonts_.IsEmpty()) DestroyFont(static_cast<QEN_Font*>(fonts_.Get(static_cast<int32_t>(fonts_.GetCount()) - 1)));
  while (!pads_.IsEmpty()) {
    auto* pad = static_cast<Pad*>(pads_.Pop());
    Untrace(pad);
    HandleUnregister(HandleOf(pad));
    delete pad;
  }
  // Buffers, dictionaries, arrays and array-keys, with the values they hold.
  FreeScriptContainers();
  App().ScriptObjects().FreeContainers();
  while (!internets_.IsEmpty()) {
    auto* internet = static_cast<Internet*>(internets_.Pop());
    Untrace(internet);
    internet->Close();
    delete internet;
  }
  FreeInternetObjects();
  FreePlatformServiceObjects();
  while (!event_managers_.IsEmpty()) {
    auto* manager = static_cast<EventManager*>(event_managers_.Pop());
    Untrace(manager);
    DestroyEventManager(manager);
  }
  while (!pending_event_managers_.IsEmpty()) {
    auto* manager = static_cast<EventManager*>(pending_event_managers_.Pop());
    Untrace(manager);
    DestroyEventManager(manager);
  }
  gc_stamps_.clear();
  // Whatever still waits goes now, whatever its stamp.
  while (!ended_objects_.IsEmpty()) delete static_cast<GameEndedObject*>(ended_objects_.Pop());
  deleted_classes_.Clear();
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
