// The MultiArray natives: fixed-size arrays of script values with any number
// of dimensions, addressed row-major (the last index varies fastest). Cells
// hold deep copies, so a stored value never changes with its source.
#include "api/core/multiarray_natives.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "foundation/core/handle_table.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"

namespace {

constexpr uint64_t kMultiArrayMask = 1ull << 35;
// Past this many cells a script's request is refused rather than allocated.
constexpr uint64_t kMaxMultiArrayCells = 16777216;

struct MultiArray {
  std::vector<int32_t> dimensions;
  std::unique_ptr<QEN_ScriptValue[]> cells;
  EngineHandle handle = 0;
};

std::vector<MultiArray*> g_multi_arrays;

void DestroyMultiArray(MultiArray* m) {
  g_multi_arrays.erase(std::remove(g_multi_arrays.begin(), g_multi_arrays.end(), m), g_multi_arrays.end());
  HandleUnregister(m->handle);
  delete m;
}

MultiArray* MultiArrayArg(QEN_Array* a, QEN_ScriptContext* c) {
  return Native_GetObjectAs<MultiArray>(c, native_args::Handle(a, 0), kMultiArrayMask, "MultiArray");
}

// The cell the indexes in arguments [first, first + count) address, or null
// when their number or any of them is out of its dimension.
QEN_ScriptValue* AddressedCell(MultiArray* m, QEN_Array* a, int32_t first, int32_t count) {
  if (count != static_cast<int32_t>(m->dimensions.size())) return nullptr;
  uint64_t cell = 0, multiplier = 1;
  for (int32_t i = count - 1; i >= 0; --i) {
    int32_t index = native_args::Int(a, first + i);
    int32_t dimension = m->dimensions[static_cast<size_t>(i)];
    if (index < 0 || index >= dimension) return nullptr;
    cell += static_cast<uint64_t>(index) * multiplier;
    multiplier *= static_cast<uint64_t>(dimension);
  }
  return &m->cells[cell];
}

int32_t ArgumentCount(QEN_Array* a) { return a ? static_cast<int32_t>(a->GetCount()) : 0; }

QEN_ScriptValue* MultiArray_New(QEN_Array* a, QEN_ScriptContext* c) {
  int32_t count = ArgumentCount(a);
  std::vector<int32_t> dimensions;
  uint64_t cells = 1;
  for (int32_t i = 0; i < count; ++i) {
    int32_t d = native_args::Int(a, i);
    // Checked per factor, so the product can never wrap.
    if (d < 0 || (d > 0 && cells > kMaxMultiArrayCells / static_cast<uint64_t>(d))) {
      ReportScriptError(c, "MultiArray_New: dimensions refused");
      return native_args::ReturnHandle(c, 0);
    }
    cells *= static_cast<uint64_t>(d);
    dimensions.push_back(d);
  }
  auto* m = new (std::nothrow) MultiArray;
  if (m && cells) m->cells.reset(new (std::nothrow) QEN_ScriptValue[cells]);
  if (!m || (cells && !m->cells)) {
    delete m;
    return native_args::ReturnHandle(c, 0);
  }
  m->dimensions = std::move(dimensions);
  m->handle = HandleRegister(m, kMultiArrayMask);
  if (!m->handle) {
    delete m;
    return native_args::ReturnHandle(c, 0);
  }
  g_multi_arrays.push_back(m);
  return native_args::ReturnHandle(c, m->handle);
}

QEN_ScriptValue* MultiArray_Delete(QEN_Array* a, QEN_ScriptContext* c) {
  if (MultiArray* m = MultiArrayArg(a, c)) DestroyMultiArray(m);
  return nullptr;
}

QEN_ScriptValue* MultiArray_Set(QEN_Array* a, QEN_ScriptContext* c) {
  MultiArray* m = MultiArrayArg(a, c);
  int32_t count = ArgumentCount(a);
  if (!m || count < 2) return nullptr;
  QEN_ScriptValue* cell = AddressedCell(m, a, 1, count - 2);
  QEN_ScriptValue* value = native_args::Value(a, count - 1);
  if (cell && value) cell->Assign(*value);
  return nullptr;
}

QEN_ScriptValue* MultiArray_Get(QEN_Array* a, QEN_ScriptContext* c) {
  MultiArray* m = MultiArrayArg(a, c);
  QEN_ScriptValue* cell = m ? AddressedCell(m, a, 1, ArgumentCount(a) - 1) : nullptr;
  return native_args::ReturnCopy(c, cell);
}

}  // namespace

uint32_t MultiArrayCount() { return static_cast<uint32_t>(g_multi_arrays.size()); }

void FreeMultiArrays() {
  while (!g_multi_arrays.empty()) DestroyMultiArray(g_multi_arrays.back());
}

void RegisterMultiArrayNatives(NativeLibrary* library) {
  native_args::Register(library, "MultiArray_New", MultiArray_New, 1, -1, TYPE_POINTER);
  native_args::Register(library, "MultiArray_Delete", MultiArray_Delete, 1, 1, TYPE_VOID);
  native_args::Register(library, "MultiArray_Set", MultiArray_Set, 2, -1, TYPE_VOID);
  native_args::Register(library, "MultiArray_Get", MultiArray_Get, 2, -1, TYPE_VALUE);
}
