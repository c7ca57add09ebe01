// The game's tile maps: the list the Mapper natives reach, each map traced
// as "Mapper::" + the name it was made with.
#include "app/core/game_app.h"
#include "app/scene/game_sprites.h"

Mapper* GameApp::NewMapper(const QEN_String& name, QEN_ScriptContext* context) {
  Mapper* mapper = sprites_->mappers.NewMapper();
  AddLeakTrace(context, QEN_String("Mapper::") + name, mapper);
  return mapper;
}

void GameApp::DeleteMapper(Mapper* mapper) {
  if (!mapper) return;
  RemoveLeakTrace(mapper);
  sprites_->mappers.DeleteMapper(mapper);
}

void GameApp::FreeMappers() {
  MapperGame& mappers = sprites_->mappers;
  while (!mappers.Mappers().empty()) {
    Mapper* last = mappers.Mappers().back();
    RemoveLeakTrace(last);
    mappers.DeleteMapper(last);
  }
}

Mapper* GameMapperNativeHost::NewMapper(const QEN_String& name, QEN_ScriptContext* context) {
  return app_->NewMapper(name, context);
}

void GameMapperNativeHost::DeleteMapper(Mapper* mapper) { app_->DeleteMapper(mapper); }
