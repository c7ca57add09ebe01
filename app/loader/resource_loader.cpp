// The resource loader's pack operations (game thread) and its worker, which
// runs each started pack's native calls and frees cancelled packs. The worker
// sleeps until a pack is started, an item added, a pack cancelled or the
// loader stopped.
#include "app/loader/resource_loader.h"

#include "api/core/resource_loader_host.h"
#include "events/event_manager.h"
#include "foundation/containers/resource_system.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "scene3d/qen_actor.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"

NativeCallRecord::~NativeCallRecord() {
  for (uint32_t i = 0; i < arguments.GetCount(); ++i)
    ReleaseScriptValue(static_cast<QEN_ScriptValue*>(arguments.Get(i)));
}

ResourcePack::~ResourcePack() {
  if (handle) HandleUnregister(handle);
}

ResourceLoader::~ResourceLoader() {
  Stop();
  for (ResourcePack* pack : packs_made_) delete pack;
  packs_made_.clear();
}

void ResourceLoader::Start() {
  if (started_) return;
  EnableMutitheading(true);
  ResourceSystem::EnableLock(true);
  {
    std::lock_guard<std::mutex> hold(pack_lock_);
    work_ = false;
  }
  active_.store(true);
  thread_ = std::thread([this] { Loop(); });
  events_.Init(1);
  started_ = true;
}

void ResourceLoader::Stop() {
  if (!started_) return;
  {
    std::lock_guard<std::mutex> hold(pack_lock_);
    for (ResourcePack* pack : packs_) pack->cancel = true;
  }
  active_.store(false);
  Wake();
  if (thread_.joinable()) thread_.join();
  // What the worker did not free goes now, listed or not: nothing else
  // would ever free it, and every operation fails from here on.
  std::set<ResourcePack*> left;
  {
    std::lock_guard<std::mutex> hold(pack_lock_);
    packs_.clear();
    left.swap(packs_made_);
  }
  for (ResourcePack* pack : left) {
    ReleaseHeld(pack);
    delete pack;
  }
  started_ = false;
  EnableMutitheading(false);
}

void ResourceLoader::Wake() {
  {
    std::lock_guard<std::mutex> hold(pack_lock_);
    work_ = true;
  }
  wake_.notify_all();
}

ResourcePack* ResourceLoader::CreatePack(QEN_ScriptContext* context, QEN_Actor* held) {
  Start();
  if (held && held->IsDeleted()) return nullptr;
  auto* pack = new ResourcePack();
  pack->handle = HandleRegister(pack, kResourcePackTypeMask);
  if (!pack->handle) {
    delete pack;
    return nullptr;
  }
  pack->context = context;
  pack->held = held;
  if (held) held->SetBusyLoading(true);
  std::lock_guard<std::mutex> hold(pack_lock_);
  packs_made_.insert(pack);
  return pack;
}

bool ResourceLoader::StartPack(ResourcePack* pack) {
  if (!started_) return false;
  {
    std::lock_guard<std::mutex> hold(pack_lock_);
    // A second start would list it twice, and the worker would free it twice.
    if (!Known(pack) || pack->listed) return false;
    pack->listed = true;
    packs_.push_back(pack);
  }
  Wake();
  return true;
}

void ResourceLoader::DestroyPack(ResourcePack* pack) {
  if (!started_) return;
  bool free_now = false;
  {
    std::lock_guard<std::mutex> hold(pack_lock_);
    if (!Known(pack)) return;
    pack->cancel = true;
    // The worker never sees a pack that was not started: it goes here.
    if (!pack->listed) {
      packs_made_.erase(pack);
      free_now = true;
    }
  }
  if (free_now) {
    ReleaseHeld(pack);
    delete pack;
    return;
  }
  Wake();
}

int32_t ResourceLoader::CheckPack(ResourcePack* pack) {
  if (!started_ || !pack) return 0;
  std::lock_guard<std::mutex> hold(pack_lock_);
  if (!Known(pack) || !pack->listed) return 2;
  return pack->done ? 1 : 0;
}

int32_t ResourceLoader::AddToPack(ResourcePack* pack, const QEN_String& name, const QEN_ScriptList* arguments) {
  if (!started_) return -1;
  auto item = std::make_unique<ResourceItem>();
  item->script = links_.script();
  item->texture_folder = links_.texture_folder();
  item->mesh_folder = links_.mesh_folder();
  item->kinematic_folder = links_.kinematic_folder();
  item->name = name;
  if (arguments) {
    item->call = std::make_unique<NativeCallRecord>();
    for (uint32_t i = 0; i < arguments->GetCount(); ++i) {
      QEN_ScriptValue* copy = item->script ? item->script->NewValue() : nullptr;
      if (!copy) return -1;
      copy->Assign(*arguments->GetValue(i));
      item->call->arguments.Push(copy);
    }
  }
  int32_t index = -1;
  {
    std::lock_guard<std::mutex> hold(pack_lock_);
    if (!Known(pack)) return -1;
    std::lock_guard<std::mutex> items(pack->items_lock);
    pack->items.push_back(std::move(item));
    index = static_cast<int32_t>(pack->items.size()) - 1;
  }
  Wake();
  return index;
}

uint32_t ResourceLoader::GetItemResult(ResourcePack* pack, int32_t index) {
  std::lock_guard<std::mutex> hold(pack_lock_);
  if (!Known(pack) || index < 0) return 0;
  std::lock_guard<std::mutex> items(pack->items_lock);
  return static_cast<size_t>(index) < pack->items.size() ? pack->items[static_cast<size_t>(index)]->result : 0;
}

bool ResourceLoader::GetItem(ResourcePack* pack, int32_t index, QEN_String* name, uint32_t* result) {
  std::lock_guard<std::mutex> hold(pack_lock_);
  if (!Known(pack) || index < 0) return false;
  std::lock_guard<std::mutex> items(pack->items_lock);
  if (static_cast<size_t>(index) >= pack->items.size()) return false;
  const ResourceItem& item = *pack->items[static_cast<size_t>(index)];
  if (name) *name = item.name;
  if (result) *result = item.result;
  return true;
}

uint32_t ResourceLoader::CountItems(ResourcePack* pack) {
  std::lock_guard<std::mutex> hold(pack_lock_);
  if (!Known(pack)) return 0;
  std::lock_guard<std::mutex> items(pack->items_lock);
  return static_cast<uint32_t>(pack->items.size());
}

uint32_t ResourceLoader::GetProgress(ResourcePack* pack) {
  std::lock_guard<std::mutex> hold(pack_lock_);
  return Known(pack) ? pack->progress : 0;
}

void ResourceLoader::ForgetContext(QEN_ScriptContext* context) {
  if (!started_ || !context) return;
  std::vector<ResourcePack*> unstarted;
  {
    std::unique_lock<std::mutex> hold(pack_lock_);
    for (ResourcePack* pack : packs_made_) {
      if (pack->context != context) continue;
      pack->context = nullptr;
      pack->cancel = true;
      if (!pack->listed) unstarted.push_back(pack);
    }
    for (ResourcePack* pack : unstarted) packs_made_.erase(pack);
    item_done_.wait(hold, [&] { return running_context_ != context; });
  }
  for (ResourcePack* pack : unstarted) {
    ReleaseHeld(pack);
    delete pack;
  }
  Wake();
}

// ---------------------------------------------------------------------------
// The worker

void ResourceLoader::ReleaseHeld(ResourcePack* pack) {
  if (!pack->held) return;
  pack->held->SetBusyLoading(false);
  pack->held = nullptr;
}

// The switches are this thread's own: the game thread keeps reporting while
// an item runs. A native that is not safe off the game thread is not called.
void ResourceLoader::RunItem(ResourcePack* pack, ResourceItem* item) {
  QEN_Script* script = links_.script();
  if (script && script->FindNative(item->name, -1) && !IsLoaderSafeNative(item->name)) {
    Log("ResourceLoader :: %s can't run in the loader", item->name.CStr());
    item->result = 0;
    return;
  }
  QEN_ScriptContext* context = nullptr;
  {
    std::lock_guard<std::mutex> hold(pack_lock_);
    if (pack->cancel) return;
    context = running_context_ = pack->context;
  }
  links_.reports_off(true);
  QEN_ScriptValue* result = links_.run_native(item->name, item->call ? &item->call->arguments : nullptr, context);
  links_.reports_off(false);
  item->result = result ? result->GetPointer() : 0;
  ReleaseScriptValue(result);
  {
    std::lock_guard<std::mutex> hold(pack_lock_);
    running_context_ = nullptr;
  }
  item_done_.notify_all();
}

void ResourceLoader::RunPack(ResourcePack* pack) {
  {
    std::lock_guard<std::mutex> hold(pack_lock_);
    if (pack->done || pack->cancel) {
      ReleaseHeld(pack);
      return;
    }
  }
  for (size_t index = 0; active_.load(); ++index) {
    ResourceItem* item = nullptr;
    {
      std::lock_guard<std::mutex> items(pack->items_lock);
      if (index >= pack->items.size()) break;
      item = pack->items[index].get();
    }
    RunItem(pack, item);
    std::lock_guard<std::mutex> hold(pack_lock_);
    pack->progress = static_cast<uint32_t>(index + 1);
    if (pack->held && pack->held->IsDeleted()) {
      pack->cancel = true;
      ReleaseHeld(pack);
    }
    if (pack->cancel) break;
  }
  std::lock_guard<std::mutex> hold(pack_lock_);
  pack->done = true;
  // Let the object go now: the worker may sleep until the next pack, and a
  // delete of the object waits for this bit.
  ReleaseHeld(pack);
}

void ResourceLoader::Loop() {
  while (active_.load()) {
    size_t count = 0;
    {
      std::lock_guard<std::mutex> hold(pack_lock_);
      count = packs_.size();
    }
    // Only this thread takes packs out of the list: indexes below the count
    // stay valid while the game thread appends.
    for (size_t i = count; i-- > 0;) {
      ResourcePack* pack = nullptr;
      {
        std::lock_guard<std::mutex> hold(pack_lock_);
        pack = packs_[i];
      }
      RunPack(pack);
    }
    std::vector<ResourcePack*> cancelled;
    {
      std::lock_guard<std::mutex> hold(pack_lock_);
      for (size_t i = packs_.size(); i-- > 0;) {
        ResourcePack* pack = packs_[i];
        if (!pack->cancel) continue;
        ReleaseHeld(pack);
        packs_.erase(packs_.begin() + static_cast<std::ptrdiff_t>(i));
        packs_made_.erase(pack);
        cancelled.push_back(pack);
      }
    }
    // Argument values go to the script's release list with the pack.
    for (ResourcePack* pack : cancelled) delete pack;
    std::unique_lock<std::mutex> hold(pack_lock_);
    wake_.wait(hold, [this] { return work_ || !active_.load(); });
    work_ = false;
  }
}
