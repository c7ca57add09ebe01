// What the Mapper natives reach of the game: its create and delete, which
// also keep the leak trace. The application shell installs one while a game
// exists; without one the natives answer their neutral values.
#pragma once
#include "foundation/core/qen_string.h"

class Mapper;
class QEN_ScriptContext;

class MapperNativeHost {
 public:
  virtual ~MapperNativeHost() = default;
  // Appended to the list and traced as "Mapper::" + name.
  virtual Mapper* NewMapper(const QEN_String& name, QEN_ScriptContext* context) = 0;
  // Untraced, taken off the list, cleared and freed; one the list does not hold is left alone.
  virtual void DeleteMapper(Mapper* mapper) = 0;
};

void SetMapperNativeHost(MapperNativeHost* host);
MapperNativeHost* GetMapperNativeHost();
