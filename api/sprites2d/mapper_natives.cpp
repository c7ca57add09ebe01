// The Mapper natives: tile maps, their tile sets and layers, cells by
// coordinate, by row-major run and by selector, drawing, and sprites and
// sprite managers placed in layers. Every handle resolves through the engine
// handle table; one that does not is reported and the native does nothing.
#include <cmath>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/sprites2d/mapper_native_host.h"
#include "api/sprites2d/sprite_native_args.h"
#include "render/render_resources.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_list_helpers.h"
#include "sprites2d/mapper.h"
#include "sprites2d/sprite.h"
#include "sprites2d/sprite_manager.h"

using native_args::Float;
using native_args::Handle;
using native_args::Int;
using native_args::ReturnHandle;
using native_args::Text;
using native_args::UInt;
using native_args::Value;

namespace {

MapperNativeHost* g_mapper_native_host = nullptr;

enum MapperProperty : int32_t {
  MAPPER_OFFX = 1,
  MAPPER_OFFY = 2,
  MAPPER_NAME = 3,
  MAPPER_TYPE = 4,
  MAPPER_TILEW = 5,
  MAPPER_TILEH = 6,
  MAPPER_NUM_LAYERS = 7,
  MAPPER_NUM_TILESETS = 8,
};

enum MapperLayerProperty : int32_t {
  MAPPER_LAYER_SPEEDX = 1,
  MAPPER_LAYER_SPEEDY = 2,
  MAPPER_LAYER_INDEX = 3,
  MAPPER_LAYER_COLOR = 4,
  MAPPER_LAYER_WIDTH = 5,
  MAPPER_LAYER_HEIGHT = 6,
};

enum MapperTileSetProperty : int32_t {
  MAPPER_TILESET_TEX = 1,
  MAPPER_TILESET_INDEX = 2,
  MAPPER_TILESET_TEXW = 3,
  MAPPER_TILESET_TEXH = 4,
  MAPPER_TILESET_TILEW = 5,
  MAPPER_TILESET_TILEH = 6,
  MAPPER_TILESET_TILEU = 7,
  MAPPER_TILESET_TILEV = 8,
  MAPPER_TILESET_AUTORELEASE_TEXTURE = 9,
};

bool Given(QEN_Array* a, int32_t i) { return sprite_args::Given(a, static_cast<uint32_t>(i)); }

Mapper* MapperAt(QEN_Array* a, int32_t i, QEN_ScriptContext* c) {
  return Native_GetObjectAs<Mapper>(c, Handle(a, i), kMapperTypeMask, "Mapper");
}
MapperLayer* LayerAt(QEN_Array* a, int32_t i, QEN_ScriptContext* c) {
  return Native_GetObjectAs<MapperLayer>(c, Handle(a, i), kMapperLayerTypeMask, "MapperLayer");
}
MapperTileSet* TileSetAt(QEN_Array* a, int32_t i, QEN_ScriptContext* c) {
  return Native_GetObjectAs<MapperTileSet>(c, Handle(a, i), kMapperTileSetTypeMask, "MapperTileSet");
}

// Float to an unsigned count without undefined conversions.
uint32_t ToCount(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967295.0f) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(v);
}

// ---- Maps ----

QEN_ScriptValue* Mapper_New(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* result = ReturnHandle(c, 0);
  MapperNativeHost* host = GetMapperNativeHost();
  Mapper* m = host ? host->NewMapper(Text(a, 0), c) : nullptr;
  if (!m) return result;
  m->Init(Int(a, 1), static_cast<uint32_t>(Int(a, 2)), static_cast<uint32_t>(Int(a, 3)));
  if (result) result->SetPointer(nullptr, m->Handle(), QEN_String());
  return result;
}

QEN_ScriptValue* Mapper_Delete(QEN_Array* a, QEN_ScriptContext* c) {
  Mapper* m = MapperAt(a, 0, c);
  MapperNativeHost* host = GetMapperNativeHost();
  if (m && host) host->DeleteMapper(m);
  return nullptr;
}

QEN_ScriptValue* Mapper_SetProperty(QEN_Array* a, QEN_ScriptContext* c) {
  Mapper* m = MapperAt(a, 0, c);
  QEN_ScriptValue* v = Value(a, 2);
  if (!m || !v) return nullptr;
  switch (Int(a, 1)) {
    case MAPPER_OFFX: m->scroll_x = v->GetFloat(); break;
    case MAPPER_OFFY: m->scroll_y = v->GetFloat(); break;
    case MAPPER_NAME: v->GetString(m->name); break;
    case MAPPER_TYPE: m->type = v->GetInt(); break;
    case MAPPER_TILEW: m->tile_w = v->GetUInt(); break;
    case MAPPER_TILEH: m->tile_h = v->GetUInt(); break;
    default: break;
  }
  return nullptr;
}

QEN_ScriptValue* Mapper_GetProperty(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* r = NewScriptValueFor(c);
  Mapper* m = MapperAt(a, 0, c);
  if (!m || !r) return r;
  switch (Int(a, 1)) {
    case MAPPER_OFFX: r->SetFloat(m->scroll_x); break;
    case MAPPER_OFFY: r->SetFloat(m->scroll_y); break;
    case MAPPER_NAME: r->SetString(m->name); break;
    case MAPPER_TYPE: r->SetInt(m->type); break;
    case MAPPER_TILEW: r->SetUInt(m->tile_w); break;
    case MAPPER_TILEH: r->SetUInt(m->tile_h); break;
    case MAPPER_NUM_LAYERS: r->SetUInt(static_cast<uint32_t>(m->Layers().size())); break;
    case MAPPER_NUM_TILESETS: r->SetUInt(static_cast<uint32_t>(m->TileSets().size())); break;
    default: break;
  }
  return r;
}

// ---- Drawing ----

QEN_ScriptValue* Mapper_Draw(QEN_Array* a, QEN_ScriptContext* c) {
  if (Mapper* m = MapperAt(a, 0, c))
    m->Draw(Float(a, 1), Float(a, 2), Float(a, 3), Given(a, 4) ? Float(a, 4) : 0.0f, Given(a, 5) ? Float(a, 5) : 0.0f);
  return nullptr;
}

QEN_ScriptValue* Mapper_DrawTile(QEN_Array* a, QEN_ScriptContext* c) {
  if (!MapperAt(a, 0, c)) return nullptr;
  if (MapperTileSet* t = TileSetAt(a, 1, c))
    Mapper::DrawTile(t, static_cast<uint32_t>(Int(a, 2)), Float(a, 3), Float(a, 4), Float(a, 5), UInt(a, 6));
  return nullptr;
}

// ---- Cells ----

// The mapper and the layer of a cell native, both checked.
bool MapperAndLayer(QEN_Array* a, int32_t layer_at, QEN_ScriptContext* c, Mapper** m, MapperLayer** layer) {
  *m = MapperAt(a, 0, c);
  if (!*m) return false;
  *layer = LayerAt(a, layer_at, c);
  return *layer != nullptr;
}

QEN_ScriptValue* Mapper_Set(QEN_Array* a, QEN_ScriptContext* c) {
  Mapper* m;
  MapperLayer* layer;
  if (!MapperAndLayer(a, 1, c, &m, &layer)) return nullptr;
  bool bad = false;
  // The null handle empties the cell's tile set.
  auto* t = native_args::OptionalObject<MapperTileSet>(a, 4, c, kMapperTileSetTypeMask, "MapperTileSet", &bad);
  if (!bad) m->SetCell(layer, UInt(a, 2), UInt(a, 3), t, Int(a, 5), Int(a, 6));
  return nullptr;
}

QEN_ScriptValue* Mapper_Get(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptList* list = nullptr;
  QEN_ScriptValue* r = native_args::ReturnList(c, &list);
  Mapper* m;
  MapperLayer* layer;
  if (!MapperAndLayer(a, 1, c, &m, &layer) || !list) return r;
  const MapperCell cell = m->GetCell(layer, UInt(a, 2), UInt(a, 3));
  MapperTileSet* t = Mapper::TileSetOf(cell);
  ScriptList_AddPointer(nullptr, t ? t->Handle() : 0, list, c);
  ScriptList_AddInt(cell.tile, list, c);
  ScriptList_AddInt(cell.flags, list, c);
  return r;
}

QEN_ScriptValue* Mapper_SetIndex(QEN_Array* a, QEN_ScriptContext* c) {
  Mapper* m;
  MapperLayer* layer;
  if (MapperAndLayer(a, 1, c, &m, &layer)) m->SetCellValue(layer, UInt(a, 2), UInt(a, 3), Handle(a, 4), UInt(a, 5));
  return nullptr;
}

QEN_ScriptValue* Mapper_GetIndex(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* r = ReturnHandle(c, 0);
  Mapper* m;
  MapperLayer* layer;
  if (!MapperAndLayer(a, 1, c, &m, &layer) || !r) return r;
  r->SetPointer(nullptr, m->GetCellValue(layer, UInt(a, 2), UInt(a, 3), UInt(a, 4)), QEN_String());
  return r;
}

QEN_ScriptValue* Mapper_Copy(QEN_Array* a, QEN_ScriptContext* c) {
  Mapper* m = MapperAt(a, 0, c);
  if (!m) return nullptr;
  MapperLayer* source = LayerAt(a, 1, c);
  if (!source) return nullptr;
  MapperLayer* dest = LayerAt(a, 4, c);
  // The selector (argument 9) is read by the call and has no effect.
  if (dest) m->CopyRect(source, UInt(a, 2), UInt(a, 3), dest, UInt(a, 5), UInt(a, 6), Int(a, 7), Int(a, 8));
  return nullptr;
}

QEN_ScriptValue* Mapper_CopyLinear(QEN_Array* a, QEN_ScriptContext* c) {
  Mapper* m = MapperAt(a, 0, c);
  if (!m) return nullptr;
  MapperLayer* source = LayerAt(a, 1, c);
  if (!source) return nullptr;
  MapperLayer* dest = LayerAt(a, 3, c);
  if (dest) m->CopyRun(source, UInt(a, 2), dest, UInt(a, 4), Int(a, 5));
  return nullptr;
}

QEN_ScriptValue* Mapper_Fill(QEN_Array* a, QEN_ScriptContext* c) {
  Mapper* m;
  MapperLayer* layer;
  if (!MapperAndLayer(a, 1, c, &m, &layer)) return nullptr;
  const uint32_t selector = Given(a, 7) ? UInt(a, 7) : MAPPER_FLAG_INDEX_CELL_TILE;
  m->FillRect(layer, UInt(a, 2), UInt(a, 3), static_cast<uint32_t>(Int(a, 4)), Int(a, 5), Int(a, 6), selector);
  return nullptr;
}

QEN_ScriptValue* Mapper_FillLinear(QEN_Array* a, QEN_ScriptContext* c) {
  Mapper* m;
  MapperLayer* layer;
  if (!MapperAndLayer(a, 1, c, &m, &layer)) return nullptr;
  const uint32_t selector = Given(a, 5) ? UInt(a, 5) : MAPPER_FLAG_INDEX_CELL_TILE;
  m->FillRun(layer, UInt(a, 2), static_cast<uint32_t>(Int(a, 3)), Int(a, 4), selector);
  return nullptr;
}

// ---- Tile sets ----

QEN_ScriptValue* Mapper_CreateTileSet(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* r = ReturnHandle(c, 0);
  Mapper* m = MapperAt(a, 0, c);
  if (!m) return r;
  bool bad = false;
  QEN_Texture* texture = sprite_args::OptionalTextureAt(a, 1, c, &bad);
  if (!texture) return r;
  auto size = [&](int32_t i) { return Given(a, i) ? static_cast<uint32_t>(Int(a, i)) : 0u; };
  MapperTileSet* t = m->AddTileSet(texture, size(2), size(3), size(4), size(5), size(6), size(7));
  if (t && r) r->SetPointer(nullptr, t->Handle(), QEN_String());
  return r;
}

QEN_ScriptValue* Mapper_DestroyTileSet(QEN_Array* a, QEN_ScriptContext* c) {
  Mapper* m = MapperAt(a, 0, c);
  if (!m) return nullptr;
  if (MapperTileSet* t = TileSetAt(a, 1, c)) m->RemoveTileSet(t);
  return nullptr;
}

QEN_ScriptValue* Mapper_GetTileSet(QEN_Array* a, QEN_ScriptContext* c) {
  Mapper* m = MapperAt(a, 0, c);
  MapperTileSet* t = m ? m->TileSetAt(UInt(a, 1)) : nullptr;
  return ReturnHandle(c, t ? t->Handle() : 0);
}

QEN_ScriptValue* Mapper_SetTileSetProperty(QEN_Array* a, QEN_ScriptContext* c) {
  Mapper* m = MapperAt(a, 0, c);
  if (!m) return nullptr;
  MapperTileSet* t = TileSetAt(a, 1, c);
  QEN_ScriptValue* v = Value(a, 3);
  if (!t || !v) return nullptr;
  switch (Int(a, 2)) {
    case MAPPER_TILESET_TEX: {
      bool bad = false;
      QEN_Texture* texture = sprite_args::OptionalTextureAt(a, 3, c, &bad);
      if (!bad) t->SetTexture(texture);
      break;
    }
    case MAPPER_TILESET_INDEX: m->SetTileSetOrder(t, v->GetInt()); break;
    case MAPPER_TILESET_TEXW: {
      const float f = v->GetFloat();
      QEN_Texture* texture = t->Texture();
      t->texture_w = f > 0.0f ? f : (texture ? static_cast<float>(texture->width) : 0.0f);
      break;
    }
    case MAPPER_TILESET_TEXH: {
      const float f = v->GetFloat();
      QEN_Texture* texture = t->Texture();
      t->texture_h = f > 0.0f ? f : (texture ? static_cast<float>(texture->height) : 0.0f);
      break;
    }
    case MAPPER_TILESET_TILEW: {
      const float f = v->GetFloat();
      if (!(f > 0.0f)) break;
      t->step_x = f;
      t->tile_u = t->u_step = f / t->texture_w;
      t->tiles_per_row = ToCount(t->texture_w / f);
      break;
    }
    case MAPPER_TILESET_TILEH: {
      const float f = v->GetFloat();
      if (!(f > 0.0f)) break;
      t->step_y = f;
      t->tile_v = t->v_step = f / t->texture_h;
      break;
    }
    case MAPPER_TILESET_TILEU: t->tile_u = v->GetFloat(); break;
    case MAPPER_TILESET_TILEV: t->tile_v = v->GetFloat(); break;
    case MAPPER_TILESET_AUTORELEASE_TEXTURE: t->autorelease = v->GetBool(); break;
    default: break;
  }
  return nullptr;
}

QEN_ScriptValue* Mapper_GetTileSetProperty(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* r = NewScriptValueFor(c);
  Mapper* m = MapperAt(a, 0, c);
  if (!m || !r) return r;
  MapperTileSet* t = TileSetAt(a, 1, c);
  if (!t) return r;
  switch (Int(a, 2)) {
    case MAPPER_TILESET_TEX: r->SetPointer(nullptr, t->Texture() ? t->TextureHandle() : 0, QEN_String()); break;
    case MAPPER_TILESET_INDEX: r->SetInt(m->IndexOfTileSet(t)); break;
    case MAPPER_TILESET_TEXW: r->SetFloat(t->texture_w); break;
    case MAPPER_TILESET_TEXH: r->SetFloat(t->texture_h); break;
    case MAPPER_TILESET_TILEW: r->SetFloat(t->step_x); break;
    case MAPPER_TILESET_TILEH: r->SetFloat(t->step_y); break;
    case MAPPER_TILESET_TILEU: r->SetFloat(t->tile_u); break;
    case MAPPER_TILESET_TILEV: r->SetFloat(t->tile_v); break;
    case MAPPER_TILESET_AUTORELEASE_TEXTURE: r->SetBool(t->autorelease ? 1 : 0); break;
    default: break;
  }
  return r;
}

// ---- Layers ----

// Sizes from int arguments: a negative one is no size at all.
uint32_t LayerSize(int32_t v) { return v > 0 ? static_cast<uint32_t>(v) : 0u; }

QEN_ScriptValue* Mapper_CreateLayer(QEN_Array* a, QEN_ScriptContext* c) {
  Mapper* m = MapperAt(a, 0, c);
  MapperLayer* layer = m ? m->AddLayer(LayerSize(Int(a, 1)), LayerSize(Int(a, 2))) : nullptr;
  return ReturnHandle(c, layer ? layer->Handle() : 0);
}

QEN_ScriptValue* Mapper_DestroyLayer(QEN_Array* a, QEN_ScriptContext* c) {
  Mapper* m = MapperAt(a, 0, c);
  if (!m) return nullptr;
  if (MapperLayer* layer = LayerAt(a, 1, c)) m->RemoveLayer(layer);
  return nullptr;
}

QEN_ScriptValue* Mapper_GetLayer(QEN_Array* a, QEN_ScriptContext* c) {
  Mapper* m = MapperAt(a, 0, c);
  MapperLayer* layer = m ? m->LayerAt(UInt(a, 1)) : nullptr;
  return ReturnHandle(c, layer ? layer->Handle() : 0);
}

QEN_ScriptValue* Mapper_ResizeLayer(QEN_Array* a, QEN_ScriptContext* c) {
  Mapper* m;
  MapperLayer* layer;
  if (MapperAndLayer(a, 1, c, &m, &layer)) m->ResizeLayer(layer, LayerSize(Int(a, 2)), LayerSize(Int(a, 3)));
  return nullptr;
}

QEN_ScriptValue* Mapper_SetLayerProperty(QEN_Array* a, QEN_ScriptContext* c) {
  Mapper* m;
  MapperLayer* layer;
  QEN_ScriptValue* v = Value(a, 3);
  if (!MapperAndLayer(a, 1, c, &m, &layer) || !v) return nullptr;
  switch (Int(a, 2)) {
    case MAPPER_LAYER_SPEEDX: layer->speed_x = v->GetFloat(); break;
    case MAPPER_LAYER_SPEEDY: layer->speed_y = v->GetFloat(); break;
    case MAPPER_LAYER_INDEX: m->SetLayerOrder(layer, v->GetInt()); break;
    case MAPPER_LAYER_COLOR:
      if (v->GetBool())
        layer->EnableColors();
      else
        layer->DisableColors();
      break;
    case MAPPER_LAYER_WIDTH: m->ResizeLayer(layer, LayerSize(v->GetInt()), layer->Height()); break;
    case MAPPER_LAYER_HEIGHT: m->ResizeLayer(layer, layer->Width(), LayerSize(v->GetInt())); break;
    default: break;
  }
  return nullptr;
}

QEN_ScriptValue* Mapper_GetLayerProperty(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* r = NewScriptValueFor(c);
  Mapper* m;
  MapperLayer* layer;
  if (!MapperAndLayer(a, 1, c, &m, &layer) || !r) return r;
  switch (Int(a, 2)) {
    case MAPPER_LAYER_SPEEDX: r->SetFloat(layer->speed_x); break;
    case MAPPER_LAYER_SPEEDY: r->SetFloat(layer->speed_y); break;
    case MAPPER_LAYER_INDEX: r->SetInt(m->IndexOfLayer(layer)); break;
    case MAPPER_LAYER_COLOR: r->SetBool(layer->HasColors() ? 1 : 0); break;
    case MAPPER_LAYER_WIDTH: r->SetUInt(layer->Width()); break;
    case MAPPER_LAYER_HEIGHT: r->SetUInt(layer->Height()); break;
    default: break;
  }
  return r;
}

QEN_ScriptValue* Mapper_ShiftLayer(QEN_Array* a, QEN_ScriptContext* c) {
  Mapper* m;
  MapperLayer* layer;
  // The fourth argument is read by the call and has no effect.
  if (MapperAndLayer(a, 1, c, &m, &layer)) m->ShiftLayer(layer, Int(a, 2));
  return nullptr;
}

// ---- Sprites in layers ----

QEN_ScriptValue* Mapper_CreateSprite(QEN_Array* a, QEN_ScriptContext* c) {
  Mapper* m;
  MapperLayer* layer;
  Sprite* s = MapperAndLayer(a, 1, c, &m, &layer) ? m->NewLayerSprite(layer, Text(a, 2)) : nullptr;
  return ReturnHandle(c, s ? s->Handle() : 0);
}

QEN_ScriptValue* Mapper_DestroySprite(QEN_Array* a, QEN_ScriptContext* c) {
  Mapper* m = MapperAt(a, 0, c);
  if (!m) return nullptr;
  if (Sprite* s = sprite_args::SpriteAt(a, 1, c)) m->DeleteSprite(s);
  return nullptr;
}

QEN_ScriptValue* Mapper_FindSprite(QEN_Array* a, QEN_ScriptContext* c) {
  Mapper* m = MapperAt(a, 0, c);
  Sprite* s = m ? m->FindSprite(Text(a, 1)) : nullptr;
  return ReturnHandle(c, s ? s->Handle() : 0);
}

QEN_ScriptValue* LayerSpriteCall(QEN_Array* a, QEN_ScriptContext* c, void (Mapper::*call)(MapperLayer*, Sprite*)) {
  Mapper* m;
  MapperLayer* layer;
  if (!MapperAndLayer(a, 1, c, &m, &layer)) return nullptr;
  if (Sprite* s = sprite_args::SpriteAt(a, 2, c)) (m->*call)(layer, s);
  return nullptr;
}

QEN_ScriptValue* Mapper_AddSprite(QEN_Array* a, QEN_ScriptContext* c) {
  return LayerSpriteCall(a, c, &Mapper::AddLayerSprite);
}

QEN_ScriptValue* Mapper_RemoveSprite(QEN_Array* a, QEN_ScriptContext* c) {
  return LayerSpriteCall(a, c, &Mapper::RemoveLayerSprite);
}

QEN_ScriptValue* LayerManagerCall(QEN_Array* a, QEN_ScriptContext* c,
                                  void (Mapper::*call)(MapperLayer*, SpriteManager*)) {
  Mapper* m;
  MapperLayer* layer;
  if (!MapperAndLayer(a, 1, c, &m, &layer)) return nullptr;
  if (SpriteManager* sm = sprite_args::ManagerAt(a, 2, c)) (m->*call)(layer, sm);
  return nullptr;
}

QEN_ScriptValue* Mapper_LinkLayerSpriteManager(QEN_Array* a, QEN_ScriptContext* c) {
  return LayerManagerCall(a, c, &Mapper::LinkManager);
}

QEN_ScriptValue* Mapper_UnLinkLayerSpriteManager(QEN_Array* a, QEN_ScriptContext* c) {
  return LayerManagerCall(a, c, &Mapper::UnlinkManager);
}

using native_args::ConstantRow;
using native_args::NativeRow;

const NativeRow kMapperRows[] = {
    {"Mapper_New", Mapper_New, 4, 4, TYPE_POINTER},
    {"Mapper_Delete", Mapper_Delete, 1, 1, TYPE_VOID},
    {"Mapper_SetProperty", Mapper_SetProperty, 3, 3, TYPE_VOID},
    {"Mapper_GetProperty", Mapper_GetProperty, 2, 2, TYPE_VALUE},
    {"Mapper_Draw", Mapper_Draw, 4, 6, TYPE_VOID},
    {"Mapper_DrawTile", Mapper_DrawTile, 7, 7, TYPE_VOID},
    {"Mapper_Set", Mapper_Set, 7, 7, TYPE_VOID},
    {"Mapper_Get", Mapper_Get, 4, 4, TYPE_LIST_VALUES},
    {"Mapper_SetIndex", Mapper_SetIndex, 6, 6, TYPE_VOID},
    {"Mapper_GetIndex", Mapper_GetIndex, 5, 5, TYPE_UINT},
    {"Mapper_Copy", Mapper_Copy, 9, 10, TYPE_VOID},
    {"Mapper_CopyLinear", Mapper_CopyLinear, 6, 7, TYPE_VOID},
    {"Mapper_Fill", Mapper_Fill, 7, 8, TYPE_VOID},
    {"Mapper_FillLinear", Mapper_FillLinear, 5, 6, TYPE_VOID},
    {"Mapper_CreateTileSet", Mapper_CreateTileSet, 2, 8, TYPE_POINTER},
    {"Mapper_DestroyTileSet", Mapper_DestroyTileSet, 2, 2, TYPE_VOID},
    {"Mapper_GetTileSet", Mapper_GetTileSet, 2, 2, TYPE_POINTER},
    {"Mapper_SetTileSetProperty", Mapper_SetTileSetProperty, 4, 4, TYPE_VOID},
    {"Mapper_GetTileSetProperty", Mapper_GetTileSetProperty, 3, 3, TYPE_VALUE},
    {"Mapper_CreateLayer", Mapper_CreateLayer, 3, 3, TYPE_POINTER},
    {"Mapper_DestroyLayer", Mapper_DestroyLayer, 2, 2, TYPE_VOID},
    {"Mapper_GetLayer", Mapper_GetLayer, 2, 2, TYPE_POINTER},
    {"Mapper_ResizeLayer", Mapper_ResizeLayer, 4, 4, TYPE_VOID},
    {"Mapper_SetLayerProperty", Mapper_SetLayerProperty, 4, 4, TYPE_VOID},
    {"Mapper_GetLayerProperty", Mapper_GetLayerProperty, 3, 3, TYPE_VALUE},
    {"Mapper_ShiftLayer", Mapper_ShiftLayer, 4, 4, TYPE_VOID},
    {"Mapper_CreateSprite", Mapper_CreateSprite, 3, 3, TYPE_POINTER},
    {"Mapper_DestroySprite", Mapper_DestroySprite, 2, 2, TYPE_VOID},
    {"Mapper_FindSprite", Mapper_FindSprite, 2, 2, TYPE_POINTER},
    {"Mapper_AddSprite", Mapper_AddSprite, 3, 3, TYPE_VOID},
    {"Mapper_RemoveSprite", Mapper_RemoveSprite, 3, 3, TYPE_VOID},
    {"Mapper_LinkLayerSpriteManager", Mapper_LinkLayerSpriteManager, 3, 3, TYPE_VOID},
    {"Mapper_UnLinkLayerSpriteManager", Mapper_UnLinkLayerSpriteManager, 3, 3, TYPE_VOID},
};

const ConstantRow kMapperConstants[] = {
    {"MAPPER_OFFX", 1},
    {"MAPPER_OFFY", 2},
    {"MAPPER_TYPE", 4},
    {"MAPPER_TILEW", 5},
    {"MAPPER_TILEH", 6},
    {"MAPPER_NAME", 3},
    {"MAPPER_NUM_LAYERS", 7},
    {"MAPPER_NUM_TILESETS", 8},
    {"MAPPER_LAYER_SPEEDX", 1},
    {"MAPPER_LAYER_SPEEDY", 2},
    {"MAPPER_LAYER_INDEX", 3},
    {"MAPPER_LAYER_COLOR", 4},
    {"MAPPER_LAYER_WIDTH", 5},
    {"MAPPER_LAYER_HEIGHT", 6},
    {"MAPPER_DIR_RIGHT", 0},
    {"MAPPER_DIR_LEFT", 1},
    {"MAPPER_DIR_UP", 2},
    {"MAPPER_DIR_DOWN", 3},
    {"MAPPER_FLAG_HFLIP", 1},
    {"MAPPER_FLAG_VFLIP", 2},
    {"MAPPER_FLAG_COLLIDE", 4},
    {"MAPPER_FLAG_INDEX_COLOR_FG", 256},
    {"MAPPER_FLAG_INDEX_COLOR_BG", 512},
    {"MAPPER_FLAG_INDEX_CELL_TILESET", 1024},
    {"MAPPER_FLAG_INDEX_CELL_TILE", 2048},
    {"MAPPER_FLAG_INDEX_CELL_FLAGS", 4096},
    {"MAPPER_TILESET_TEX", 1},
    {"MAPPER_TILESET_INDEX", 2},
    {"MAPPER_TILESET_TEXW", 3},
    {"MAPPER_TILESET_TEXH", 4},
    {"MAPPER_TILESET_TILEW", 5},
    {"MAPPER_TILESET_TILEH", 6},
    {"MAPPER_TILESET_TILEU", 7},
    {"MAPPER_TILESET_TILEV", 8},
    {"MAPPER_TILESET_AUTORELEASE_TEXTURE", 9},
    {"MAPPER_TYPE_ORTO", 0},
    {"MAPPER_TYPE_ISO", 1},
    {"MAPPER_TYPE_HEX", 2},
};

}  // namespace

void SetMapperNativeHost(MapperNativeHost* host) { g_mapper_native_host = host; }
MapperNativeHost* GetMapperNativeHost() { return g_mapper_native_host; }

void RegisterMapperNatives(NativeLibrary* library) {
  native_args::RegisterRows(library, kMapperRows);
  native_args::RegisterConstants(library, kMapperConstants);
}
