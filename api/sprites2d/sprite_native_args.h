// Argument reading shared by the sprite family's natives: the handle checks of
// sprites, managers, scripted services and textures (always through the
// engine handle table, so a stale or foreign handle never becomes a pointer),
// optional arguments, and the rectangle query both collision natives run.
#pragma once
#include <cstdint>

#include "foundation/containers/qen_array.h"
#include "foundation/core/handle_table.h"

class QEN_ScriptContext;
class QEN_ScriptValue;
class QEN_Texture;
class Sprite;
class SpriteManager;

namespace sprite_args {

// The high-word bits the family checks. A scripted service carries both the
// service bit and the script bit; a sprite manager's own mask has the script
// bit too, and requiring both keeps a manager from passing as a service.
constexpr uint64_t kSpriteMask = 0x20000ull << 32;
constexpr uint64_t kManagerMask = 0x40000ull << 32;
constexpr uint64_t kScriptServiceMask = 0x600ull << 32;

uint32_t Count(QEN_Array* arguments);
bool Given(QEN_Array* arguments, uint32_t i);

// The object behind argument i, or null after reporting text as an error.
Sprite* SpriteAt(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context,
                 const char* text = "Sprite is Bad Pointer");
SpriteManager* ManagerAt(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context);
// A handle that may be null: null passes silently; anything that does not
// resolve reports text and sets *bad.
Sprite* OptionalSpriteAt(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context, const char* text, bool* bad);
QEN_Texture* OptionalTextureAt(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context, bool* bad);
void* OptionalServiceAt(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context, bool* bad);

// Sprite_CheckCollision and SpriteManager_CheckCollision: the target at
// argument 0, the oriented rectangle, then the optional limit, flags, type
// mask and filter. The result is a list of sprite handles in walk order.
QEN_ScriptValue* CheckCollision(QEN_Array* arguments, QEN_ScriptContext* context, bool over_manager);

}  // namespace sprite_args
