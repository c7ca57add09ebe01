// The engine's registry of named, reference-counted resources (textures,
// shaders, fonts, sounds, scripts, compiled script classes). Each resource is
// filed in one of 25 categories under its name; loaders find a name before
// loading again, and the last Delete of a reference destroys the object.
// The registry is global: one per program, used from the loader threads too.
#pragma once
#include <cstdint>

#include "foundation/containers/qen_array.h"
#include "foundation/core/qen_iunknown.h"
#include "foundation/core/qen_string.h"

struct QEN_HashEntry;

// Every category argument is folded into 0..24 (modulo 25), so 25 is 0 and
// 49 is 24.
enum ResourceCategory : int32_t {
  RESOURCE_UNKNOWN = 0,
  RESOURCE_SCRIPT = 1,
  RESOURCE_MATERIAL = 2,
  RESOURCE_ANITEXTURE_REF = 3,
  RESOURCE_ANITEXTURE = 4,
  RESOURCE_TEXTURE = 5,
  RESOURCE_VERTEXBUFFER = 6,
  RESOURCE_INDEXBUFFER = 7,
  RESOURCE_CURSOR = 8,
  RESOURCE_FONT = 9,
  RESOURCE_RENDERFONT = 10,
  RESOURCE_RENDERTARGET = 11,
  RESOURCE_MESH = 12,
  RESOURCE_KINEMATIC = 13,
  RESOURCE_RENDEREFFECT = 14,
  RESOURCE_SURFACE = 15,
  RESOURCE_VERTEXSHADER = 16,
  RESOURCE_PIXELSHADER = 17,
  RESOURCE_GEOMSHADER = 18,
  RESOURCE_VERTEXDECLARATION = 19,  // holds the FX shaders
  RESOURCE_MUSIC = 20,              // holds the vertex declarations
  RESOURCE_SOUND = 21,              // holds the music
  RESOURCE_SOUND3D = 22,            // holds the sounds
  RESOURCE_SCRIPT_OBJECT = 23,      // holds the 3-D sounds
  RESOURCE_SCRIPT_CLASS = 24,       // compiled script classes; unnamed in the table
  RESOURCE_CATEGORY_COUNT = 25,
};

// A named, reference-counted object the registry can file. The registry owns
// refCount, mapEntry, category and the filing under name; set name before Add.
class QEN_ResourceObject : public QEN_IUnknown {
 public:
  explicit QEN_ResourceObject(uint64_t type_mask = 0) : QEN_IUnknown(type_mask) {}
  ~QEN_ResourceObject() override = default;

  int32_t refCount = 0;  // 0 while unregistered
  QEN_HashEntry* mapEntry = nullptr;
  int32_t category = 0;
  QEN_String name;
};

// Narrows ResourceSystem::Delete: category 0 means any, an empty name any.
struct ResourceFilter {
  bool include = true;
  int32_t category = 0;
  QEN_String name;
};

namespace ResourceSystem {

int32_t FoldCategory(int32_t category);

void Init();
void Shutdown();

// The resource with a reference taken, or null. Names ignore ASCII case.
QEN_ResourceObject* Find(const char* name, int32_t category);
// False only for a null resource. Files an unregistered resource with one
// reference, moves a registered one from another category (count unchanged)
// and leaves one already in the category alone.
bool Add(QEN_ResourceObject* resource, int32_t category);
// Drops one reference, or all with force; true when the object was destroyed.
// Objects the registry does not hold, and objects the filter rejects, give false.
bool Delete(QEN_ResourceObject* resource, bool force = false,
            const ResourceFilter* filter = nullptr);
void DeleteCategory(int32_t category);
void DeleteAll();

// Appends the category's resources in map order; the array's count afterwards.
uint32_t GetList(int32_t category, QEN_Array* array);
uint32_t Count(int32_t category);
QEN_ResourceObject* GetAt(int32_t category, uint32_t n);
bool IsResource(const void* object);
void EnableLock(bool on);
void GetCategoryName(QEN_String* out, int32_t category);

void DeleteList(QEN_Array* array);
void DeleteListExceptNames(QEN_Array* array, uint32_t count, const char* const* names);
void Compact();

void StartContext();
void EndContext();
QEN_Array* NewContext();
void FreeContext(QEN_Array* array);

}  // namespace ResourceSystem
