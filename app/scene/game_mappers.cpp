// The game's tile maps: the list the Mapper natives reach, each map traced
// as "Mapper::" + the name it was made with.
#include "app/scene/game_sprites.h"

Mapper* GameSprites::NewMapper(const QEN_String& name, QEN_ScriptContext* context) {
  Mapper* mapper = mappers.NewMapper();
  links.trace(context, QEN_String("Mapper::") + name, mapper);
  return mapper;
}

void GameSprites::DeleteMapper(Mapper* mapper) {
  if (!mapper) return;
  links.untrace(mapper);
  mappers.DeleteMapper(mapper);
}

void GameSprites::FreeMappers() {
  while (!mappers.Mappers().empty()) {
    Mapper* last = mappers.Mappers().back();
    links.untrace(last);
    mappers.DeleteMapper(last);
  }
}

Mapper* GameMapperNativeHost::NewMapper(const QEN_String& name, QEN_ScriptContext* context) {
  return sprites_.NewMapper(name, context);
}

void GameMapperNativeHost::DeleteMapper(Mapper* mapper) { sprites_.DeleteMapper(mapper); }
