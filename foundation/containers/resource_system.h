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

// The categories, named after what the engine files in each. Every category
// argument is folded into 0..24 (modulo 25), so 25 is 0 and 49 is 24. The
// numbers are the engine's. The report's texts (GetCategoryName) are the
// original table's: from 19 to 23 each names what the next category holds.
enum ResourceCategory : int32_t {
  RESOURCE_UNKNOWN = 0,             // nothing is filed here
  RESOURCE_SCRIPT = 1,              // scripts of services and scene objects
  RESOURCE_MATERIAL = 2,            // QEN_Material
  RESOURCE_ANITEXTURE_REF = 3,      // QEN_AniTextureRef
  RESOURCE_ANITEXTURE = 4,          // QEN_AniTexture
  RESOURCE_TEXTURE = 5,             // QEN_Texture
  RESOURCE_VERTEXBUFFER = 6,        // QEN_VertexBuffer
  RESOURCE_INDEXBUFFER = 7,         // QEN_IndexBuffer
  RESOURCE_CURSOR = 8,              // QEN_RenderCursor
  RESOURCE_FONT = 9,                // QEN_Font
  RESOURCE_RENDERFONT = 10,         // QEN_RenderFont
  RESOURCE_RENDERTARGET = 11,       // QEN_RenderTarget
  RESOURCE_MESH = 12,               // QEN_Mesh
  RESOURCE_KINEMATIC = 13,          // QEN_Kinematic
  RESOURCE_RENDEREFFECT = 14,       // nothing is filed here
  RESOURCE_SURFACE = 15,            // QEN_Surface
  RESOURCE_VERTEXSHADER = 16,       // QEN_VertexShader
  RESOURCE_PIXELSHADER = 17,        // QEN_PixelShader
  RESOURCE_GEOMSHADER = 18,         // nothing is filed here
  RESOURCE_FXSHADER = 19,           // QEN_FXShader; the report says "VERTEXDECLARATION"
  RESOURCE_VERTEXDECLARATION = 20,  // QEN_VertexDeclaration; the report says "MUSIC"
  RESOURCE_MUSIC = 21,              // music; the report says "SOUND"
  RESOURCE_SOUND = 22,              // sounds; the report says "SOUND3D"
  RESOURCE_SOUND3D = 23,            // 3-D sounds; the report says "SCRIPT_OBJECT"
  RESOURCE_SCRIPT_CLASS = 24,       // compiled script classes (QEN_ScriptObject)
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
