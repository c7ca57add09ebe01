// The global resource registry: one lock and one case-insensitive name map per
// category, and the list of every registered resource, which is what tells a
// live resource from a pointer the registry no longer holds.
#include "foundation/containers/resource_system.h"

#include "foundation/core/critical_section.h"
#include "foundation/core/log.h"
#include "foundation/containers/qen_hash_table.h"

namespace {

CriticalSection g_locks[RESOURCE_CATEGORY_COUNT];
QEN_HashTable g_maps[RESOURCE_CATEGORY_COUNT];
QEN_ArrayCS g_resources;

// The names of the report; category 24 has no entry of its own in the table.
constexpr const char* kCategoryNames[RESOURCE_CATEGORY_COUNT] = {
    "UNKNOWN",      "SCRIPT",       "MATERIAL",     "ANITEXTURE_REF", "ANITEXTURE",
    "TEXTURE",      "VERTEXBUFFER", "INDEXBUFFER",  "CURSOR",         "FONT",
    "RENDERFONT",   "RENDERTARGET", "MESH",         "KINEMATIC",      "RENDEREFFECT",
    "SURFACE",      "VERTEXSHADER", "PIXELSHADER",  "GEOMSHADER",     "VERTEXDECLARATION",
    "MUSIC",        "SOUND",        "SOUND3D",      "SCRIPT_OBJECT",  "SCRIPT_CLASS",
};

bool IsListed(const void* object) { return g_resources.IndexOf(object) >= 0; }

// Takes the resources of one category out of the map's entries: destroying
// one may delete others, so walks work on this copy and recheck each item.
QEN_Array CopyCategory(int32_t category) {
  QEN_Array copy;
  CriticalSectionLock hold(g_locks[category]);
  QEN_HashTable& map = g_maps[category];
  for (uint32_t i = 0; i < map.GetCount(); ++i) copy.Push(map.GetValueAt(i));
  return copy;
}

// Enters the lock of the resource's category. An Add on another thread may
// move the resource between the read and the entry, so the read is checked
// again under the lock. Returns the category entered.
int32_t EnterCategoryOf(const QEN_ResourceObject* resource) {
  for (;;) {
    int32_t c = resource->category;
    g_locks[c].Enter();
    if (resource->category == c) return c;
    g_locks[c].Leave();
  }
}

// Takes a listed resource out of its map and the global list; the caller holds
// its category's lock and destroys it after leaving.
void Unfile(QEN_ResourceObject* resource) {
  if (!g_maps[resource->category].RemoveEntry(resource->mapEntry)) {
    Log("ResourceSystem::Delete -> Resource not found in the category!");
  }
  resource->mapEntry = nullptr;
  g_resources.Remove(resource);
}

// Unfiles and destroys a listed resource whatever its references. False when
// another thread took it first.
bool Unregister(QEN_ResourceObject* resource) {
  int32_t c = EnterCategoryOf(resource);
  bool listed = IsListed(resource);
  if (listed) Unfile(resource);
  g_locks[c].Leave();
  if (listed) delete resource;
  return listed;
}

bool FilterRejects(const ResourceFilter& filter, const QEN_ResourceObject& resource) {
  if (filter.category != 0) {
    bool same = resource.category == ResourceSystem::FoldCategory(filter.category);
    if (same != filter.include) return true;
  }
  if (filter.name.GetLength() > 0) {
    bool same = TextCompareNoCase(resource.name.GetText(), filter.name.GetText()) == 0;
    if (same != filter.include) return true;
  }
  return false;
}

}  // namespace

namespace ResourceSystem {

int32_t FoldCategory(int32_t category) {
  int32_t folded = category % RESOURCE_CATEGORY_COUNT;
  return folded < 0 ? folded + RESOURCE_CATEGORY_COUNT : folded;
}

void Init() {
  for (int32_t c = 0; c < RESOURCE_CATEGORY_COUNT; ++c) {
    // A second Init (another game, a new renderer) keeps the lock another
    // thread may be holding.
    if (!g_locks[c].Exists()) g_locks[c].Create();
    CriticalSectionLock hold(g_locks[c]);
    // Safe with resources already filed: an upper-case letter is 32 above
    // its lower case and 33 is 1 modulo 32, so both hashes pick one bucket.
    g_maps[c].SetCaseSensitive(false);
  }
}

void Shutdown() {
  DeleteAll();
  for (CriticalSection& lock : g_locks) lock.Destroy();
}

QEN_ResourceObject* Find(const char* name, int32_t category) {
  int32_t c = FoldCategory(category);
  CriticalSectionLock hold(g_locks[c]);
  auto* resource = static_cast<QEN_ResourceObject*>(g_maps[c].Find(name));
  if (resource) ++resource->refCount;
  return resource;
}

bool Add(QEN_ResourceObject* resource, int32_t category) {
  if (!resource) return false;
  int32_t c = FoldCategory(category);
  for (;;) {
    // A move changes the old map too, so both locks are held, always the lower
    // number first so that two moves cannot wait on each other. The category
    // read before locking is checked again under the locks.
    int32_t old = resource->refCount == 0 ? c : resource->category;
    CriticalSectionLock hold_first(g_locks[old < c ? old : c]);
    CriticalSectionLock hold_second(g_locks[old < c ? c : old]);
    if (resource->refCount == 0) {
      resource->category = c;
      resource->mapEntry = g_maps[c].Add(resource->name, resource);
      resource->refCount = 1;
      g_resources.Push(resource);
      return true;
    }
    if (resource->category != old) continue;
    if (old == c) return true;
    g_maps[old].RemoveEntry(resource->mapEntry);
    resource->category = c;
    resource->mapEntry = g_maps[c].Add(resource->name, resource);
    return true;
  }
}

bool Delete(QEN_ResourceObject* resource, bool force, const ResourceFilter* filter) {
  if (!resource || !IsListed(resource)) return false;
  if (filter && FilterRejects(*filter, *resource)) return false;
  // The count is judged and the filing removed under one hold of the lock: a
  // Find slipping in between would hand out an object about to be destroyed.
  int32_t c = EnterCategoryOf(resource);
  bool listed = IsListed(resource);
  bool destroy = listed && (force || resource->refCount <= 1);
  if (destroy) {
    Unfile(resource);
  } else if (listed) {
    --resource->refCount;
  }
  g_locks[c].Leave();
  if (destroy) delete resource;
  return destroy;
}

void DeleteCategory(int32_t category) {
  int32_t c = FoldCategory(category);
  QEN_Array copy = CopyCategory(c);
  ResourceFilter filter;
  filter.include = true;
  filter.category = c;
  for (uint32_t i = copy.GetCount(); i-- > 0;) {
    Delete(static_cast<QEN_ResourceObject*>(copy.Get(static_cast<int32_t>(i))), true, &filter);
  }
}

void DeleteAll() {
  for (int32_t c = 0; c < RESOURCE_CATEGORY_COUNT; ++c) {
    QEN_Array copy = CopyCategory(c);
    for (uint32_t i = copy.GetCount(); i-- > 0;) {
      auto* resource = static_cast<QEN_ResourceObject*>(copy.Get(static_cast<int32_t>(i)));
      if (IsListed(resource)) Unregister(resource);
    }
    CriticalSectionLock hold(g_locks[c]);
    g_maps[c].Free();
  }
  g_resources.Free();
  g_resources.EnableLock(false);
}

uint32_t GetList(int32_t category, QEN_Array* array) {
  int32_t c = FoldCategory(category);
  CriticalSectionLock hold(g_locks[c]);
  QEN_HashTable& map = g_maps[c];
  for (uint32_t i = 0; i < map.GetCount(); ++i) array->Push(map.GetValueAt(i));
  return array->GetCount();
}

uint32_t Count(int32_t category) {
  int32_t c = FoldCategory(category);
  CriticalSectionLock hold(g_locks[c]);
  return g_maps[c].GetCount();
}

QEN_ResourceObject* GetAt(int32_t category, uint32_t n) {
  int32_t c = FoldCategory(category);
  CriticalSectionLock hold(g_locks[c]);
  if (n >= g_maps[c].GetCount()) return nullptr;
  return static_cast<QEN_ResourceObject*>(g_maps[c].GetValueAt(n));
}

bool IsResource(const void* object) { return object && IsListed(object); }

void EnableLock(bool on) { g_resources.EnableLock(on); }

void GetCategoryName(QEN_String* out, int32_t category) {
  *out = kCategoryNames[FoldCategory(category)];
}

void DeleteList(QEN_Array* array) {
  for (uint32_t i = 0; i < array->GetCount(); ++i) {
    auto* resource = static_cast<QEN_ResourceObject*>(array->Get(static_cast<int32_t>(i)));
    if (IsResource(resource)) Unregister(resource);
  }
  array->Clear();
}

// Destroys the array's resources whose name is none of the given names. (A
// pass of exclude filters per name would destroy the kept ones of every
// other name, so with two names nothing would be kept.)
void DeleteListExceptNames(QEN_Array* array, uint32_t count, const char* const* names) {
  for (uint32_t i = 0; i < array->GetCount(); ++i) {
    auto* resource = static_cast<QEN_ResourceObject*>(array->Get(static_cast<int32_t>(i)));
    if (!IsResource(resource)) continue;
    bool keep = false;
    for (uint32_t n = 0; n < count && !keep; ++n) {
      keep = names[n] && TextCompareNoCase(resource->name.GetText(), names[n]) == 0;
    }
    if (!keep) Delete(resource, true, nullptr);
  }
  array->Clear();
}

void Compact() {
  for (int32_t c = 0; c < RESOURCE_CATEGORY_COUNT; ++c) {
    CriticalSectionLock hold(g_locks[c]);
    g_maps[c].Compact();
  }
  g_resources.Compact();
}

void StartContext() { Log("StartContext not available!"); }

void EndContext() { Log("EndContext not available"); }

QEN_Array* NewContext() { return new QEN_Array(0, 8); }

void FreeContext(QEN_Array* array) {
  Log("EndContext not available");
  delete array;
}

}  // namespace ResourceSystem
