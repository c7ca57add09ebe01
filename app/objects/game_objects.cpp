// The per-kind lists of the objects scripts create, the simple create and
// delete back ends, the deferred releases that wait for the garbage-collection
// id, and the final step of each list; what they need of the game comes
// through their links.
#include "app/objects/game_objects.h"

#include <algorithm>
#include <new>
#include <vector>

#include "api/core/script_containers.h"
#include "api/input/pad.h"
#include "app/services/game_service.h"
#include "events/event_manager.h"
#include "foundation/containers/resource_system.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "foundation/net/internet.h"
#include "render/render.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "textdoc/text_doc.h"

namespace {

// Counts above this would let a script allocate without bound.
constexpr uint32_t kMaxEventManagerEvents = 65536;

void DestroyEventManager(EventManager* manager) {
  HandleUnregister(HandleOf(manager));
  delete manager;
}

}  // namespace

// The application class frees the lists while it is whole (its destructor).
GameObjects::~GameObjects() = default;

int32_t GameObjects::GcId() { return links_.gc_id ? links_.gc_id() : 0; }

void GameObjects::Trace(QEN_ScriptContext* context, const QEN_String& label, void* object) {
  if (links_.trace) links_.trace(context, label, object);
}

void GameObjects::Untrace(void* object) {
  if (links_.untrace) links_.untrace(object);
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
  if (links_.init_pad) links_.init_pad(*pad);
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
  auto* doc = new (std::nothrow) TextDoc(RenderOf(), this);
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
  return links_.mouse_in_rect &&
         links_.mouse_in_rect(LayoutPixel(x), LayoutPixel(y), LayoutPixel(w), LayoutPixel(h));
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
    if (links_.destroy_service) links_.destroy_service(service);
  }
}

// ---------------------------------------------------------------------------
// By type mask

bool GameObjects::IsLiveRenderObject(void* object, uint32_t low_mask, uint32_t high_mask) {
  if (!(low_mask & 0x2000) && !(low_mask & 0x8000) && !(high_mask & 0x1000)) return true;
  return object && ResourceSystem::IsResource(object);
}

// ---------------------------------------------------------------------------
// The final step

void GameObjects::FreeDocumentsFontsAndPads() {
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
}

void GameObjects::FreeInternets() {
  while (!internets_.IsEmpty()) {
    auto* internet = static_cast<Internet*>(internets_.Pop());
    Untrace(internet);
    internet->Close();
    delete internet;
  }
}

void GameObjects::FreeEventManagersAndWaiting() {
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
