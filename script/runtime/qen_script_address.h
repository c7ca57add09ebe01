// QEN_ScriptAddress: one member-access record of a value (".name", "[i]" or a
// call), kept in access order. Its evaluation belongs to member access; here
// it is stored, copied, freed and saved with its value.
#pragma once
#include <cstdint>

#include "foundation/containers/qen_array.h"
#include "foundation/core/qen_string.h"

class File;
class QEN_ScriptObjectProperty;
class QEN_ScriptSentenceCall;
class ScriptClassScope;

class QEN_ScriptAddress {
 public:
  QEN_ScriptAddress() = default;
  ~QEN_ScriptAddress();
  QEN_ScriptAddress(const QEN_ScriptAddress&) = delete;
  QEN_ScriptAddress& operator=(const QEN_ScriptAddress&) = delete;

  // The address record of a value record.
  void Save(File& stream, ScriptClassScope* scope) const;
  bool Load(File& stream, ScriptClassScope* scope);

  QEN_ScriptObjectProperty* property = nullptr;  // resolved slot, a cache
  uint32_t second_word = 0;
  QEN_Array indexes;  // owned expression nodes, grow step 8
  QEN_String name;
  QEN_ScriptSentenceCall* call = nullptr;  // owned or null
};
