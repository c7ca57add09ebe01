// QEN_ScriptAddress: one member-access record of a value (".name", "[i]" or a
// call), kept in access order. Its evaluation belongs to member access; here
// it is stored, copied, freed and saved with its value.
#pragma once
#include <cstdint>

#include "foundation/containers/qen_array.h"
#include "foundation/core/fixed_block_pool.h"
#include "foundation/core/qen_string.h"

class File;
class QEN_ScriptObjectProperty;
class QEN_ScriptSentenceCall;
class ScriptClassScope;

// The index expressions of one step, owned. Most steps are plain names with
// none, so the array is made at the first push and an empty list is one word.
class ScriptAddressIndexes {
 public:
  ScriptAddressIndexes() = default;
  ~ScriptAddressIndexes();
  ScriptAddressIndexes(const ScriptAddressIndexes&) = delete;
  ScriptAddressIndexes& operator=(const ScriptAddressIndexes&) = delete;

  uint32_t GetCount() const { return items_ ? items_->GetCount() : 0; }
  bool IsEmpty() const { return GetCount() == 0; }
  void* Get(int32_t index) const { return items_->Get(index); }
  // -1 when memory runs out (the node is not taken).
  int32_t Push(void* node);
  // The nodes for readers that take an array; null while there are none.
  QEN_Array* Array() const { return items_; }
  // The array itself, made when missing; null when memory runs out.
  QEN_Array* Make();

 private:
  QEN_Array* items_ = nullptr;
};

class QEN_ScriptAddress : public PooledObject {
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
  ScriptAddressIndexes indexes;
  QEN_String name;
  QEN_ScriptSentenceCall* call = nullptr;  // owned or null
};
