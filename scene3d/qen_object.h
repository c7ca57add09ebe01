// The root of the engine objects a scene moves and draws (actors, cameras):
// the type mask natives check and a handle in the engine-wide table, so a
// script's integer never becomes a wild pointer.
#pragma once
#include <cstdint>

#include "foundation/core/handle_table.h"
#include "foundation/core/qen_iunknown.h"

class QEN_ScriptContext;

class QEN_Object : public QEN_IUnknown {
 public:
  explicit QEN_Object(uint64_t type_mask) : QEN_IUnknown(type_mask) { handle_ = HandleRegister(this, typeMask); }
  ~QEN_Object() override { HandleUnregister(handle_); }

  virtual void Move() {}
  virtual void Draw() {}
  virtual QEN_ScriptContext* GetScriptContext() { return nullptr; }

  EngineHandle GetHandle() const { return handle_; }

 protected:
  // Each derived constructor ORs in its bits; the handle is taken again so the
  // table checks the full mask (nobody holds the old one yet).
  void AddTypeBits(uint64_t bits) {
    typeMask |= bits;
    HandleUnregister(handle_);
    handle_ = HandleRegister(this, typeMask);
  }

 private:
  EngineHandle handle_ = 0;
};
