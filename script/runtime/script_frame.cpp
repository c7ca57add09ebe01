#include "script/runtime/script_frame.h"

#include <new>

#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object_property.h"

namespace {

// Frames come and go with every block and call: finished ones are kept per
// thread and handed out again instead of going back to the heap.
struct SpareFrames {
  static constexpr uint32_t kMax = 256;
  ScriptFrame* items[kMax];
  uint32_t count = 0;
  bool closed = false;  // the thread is ending: frames go straight to the heap
  ~SpareFrames() {
    while (count) delete items[--count];
    closed = true;
  }
};
thread_local SpareFrames t_spare_frames;

}  // namespace

ScriptFrame* ScriptFrame::New() {
  SpareFrames& spare = t_spare_frames;
  if (spare.count == 0 || spare.closed) return new (std::nothrow) ScriptFrame();
  ScriptFrame* frame = spare.items[--spare.count];
  *frame = ScriptFrame();
  return frame;
}

void ScriptFrame::Delete(ScriptFrame* frame) {
  if (!frame) return;
  frame->FreeLocals();
  SpareFrames& spare = t_spare_frames;
  if (!spare.closed && spare.count < SpareFrames::kMax) {
    spare.items[spare.count++] = frame;
    return;
  }
  delete frame;
}

void ScriptFrame::AllocateLocals(bool from_stack_wanted, QEN_ScriptContext* context, uint32_t n) {
  if (n == 0) return;
  QEN_Script* script = context ? context->GetScript() : nullptr;
  QEN_ScriptObjectProperty* slots = nullptr;
  if (from_stack_wanted && script) slots = script->TakeLocals(n);
  if (slots) {
    from_stack = 1;
    owner = context;
    for (uint32_t j = 0; j < n; ++j) {
      slots[j].SetPropertyIndex(static_cast<uint16_t>(SCRIPT_LOCAL_INDEX_BIT + j));
      slots[j].SetContext(context);
    }
  } else {
    // Heap locals: the state's own, or a function's when the stack is full.
    from_stack = 0;
    slots = new (std::nothrow) QEN_ScriptObjectProperty[n];
    if (!slots) return;
    for (uint32_t j = 0; j < n; ++j) {
      slots[j].SetPropertyIndex(static_cast<uint16_t>(SCRIPT_LOCAL_INDEX_BIT + j));
      slots[j].SetContext(context);
      slots[j].SetFlags2(slots[j].GetFlags2() | SCRIPT_FLAG2_PROPERTY_SLOT);
    }
  }
  locals = slots;
  local_count = n;
}

void ScriptFrame::FreeLocals() {
  if (locals) {
    if (from_stack) {
      QEN_Script* script = owner ? owner->GetScript() : nullptr;
      if (script) script->ReturnLocals(local_count);
    } else {
      delete[] locals;
    }
  }
  locals = nullptr;
  local_count = 0;
  from_stack = 0;
}
