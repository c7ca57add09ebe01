// The point-array natives. A point array is a QEN_ArrayClass whose items are
// Vec3 points it owns; the script holds it by handle and destroys it itself.
#include "api/core/point_array_natives.h"

#include <cfloat>
#include <new>

#include "api/core/native_args.h"
#include "foundation/containers/qen_array_class.h"
#include "foundation/maths/vector.h"
#include "script/runtime/native_handles.h"
#include "script/runtime/qen_script_list.h"

namespace point_array_natives {

using native_args::Float;
using native_args::Int;
using native_args::ReturnInt;
using native_args::UInt;
using native_args::Value;

namespace {

// As many points as the runtime allows items in one list.
constexpr uint32_t kMaxCreatedPoints = 1u << 20;

// Arrays of script values share the type mask, so the kind of item is told
// apart by the class: a handle of another array never reaches these natives.
class PointArray : public QEN_ArrayClass {
 public:
  explicit PointArray(uint32_t capacity) : QEN_ArrayClass(capacity, 8) {}
  ~PointArray() override {
    for (uint32_t i = 0; i < GetCount(); ++i) delete static_cast<Vec3*>(Get(static_cast<int32_t>(i)));
  }
  Vec3* Point(uint32_t i) const { return i < GetCount() ? static_cast<Vec3*>(Get(static_cast<int32_t>(i))) : nullptr; }
};

// The array behind the first argument, or null after "Array is Bad Pointer".
PointArray* ArrayArgument(QEN_Array* a, QEN_ScriptContext* c) {
  auto* array = dynamic_cast<PointArray*>(QEN_ArrayClass::FromHandle(UInt(a, 0)));
  if (!array) Native_ReportBadPointer(c, "Array");
  return array;
}

}  // namespace

// Points start at the origin. The buffer is sized for them at once (growing
// by the grow step would copy it once per eight points). A count past the cap
// gives a null handle.
QEN_ScriptValue* Math_PointCreateArray(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (!v) return nullptr;
  uint32_t n = UInt(a, 0);
  PointArray* array = n <= kMaxCreatedPoints ? new (std::nothrow) PointArray(n) : nullptr;
  for (uint32_t i = 0; array && i < n; ++i) {
    auto* p = new (std::nothrow) Vec3();
    if (!p || array->Push(p) < 0) {
      delete p;
      delete array;
      array = nullptr;
    }
  }
  if (array && !array->GetHandle()) {
    delete array;
    array = nullptr;
  }
  v->SetPointer(nullptr, array ? array->GetHandle() : 0, QEN_String());
  return v;
}

QEN_ScriptValue* Math_PointDestroyArray(QEN_Array* a, QEN_ScriptContext* c) {
  delete ArrayArgument(a, c);
  return nullptr;
}

// An index outside the array gives an empty list.
QEN_ScriptValue* Math_GetPointFromArray(QEN_Array* a, QEN_ScriptContext* c) {
  PointArray* array = ArrayArgument(a, c);
  uint32_t index = UInt(a, 1);
  if (!array || index >= array->GetCount()) return native_args::ReturnEmptyList(c);
  const Vec3* p = array->Point(index);
  return native_args::ReturnVec3(c, p ? *p : Vec3());
}

// Missing list items count as 0; a value that is not a list, or an index
// outside the array, writes nothing.
QEN_ScriptValue* Math_SetPointToArray(QEN_Array* a, QEN_ScriptContext* c) {
  PointArray* array = ArrayArgument(a, c);
  if (!array) return nullptr;
  Vec3* p = array->Point(UInt(a, 1));
  QEN_ScriptValue* l = Value(a, 2);
  const QEN_ScriptList* list = l ? l->GetList() : nullptr;
  if (p && list) p->Set(list->GetFloat(0), list->GetFloat(1), list->GetFloat(2));
  return nullptr;
}

// Appended for a negative index, else inserted there; an index past the end
// adds nothing and gives -1, like an array that cannot grow.
QEN_ScriptValue* Math_AddPointToArray(QEN_Array* a, QEN_ScriptContext* c) {
  PointArray* array = ArrayArgument(a, c);
  if (!array) return ReturnInt(c, -1);
  int32_t index = Int(a, 4);
  if (index >= 0 && static_cast<uint32_t>(index) > array->GetCount()) return ReturnInt(c, -1);
  auto* p = new (std::nothrow) Vec3(Float(a, 1), Float(a, 2), Float(a, 3));
  int32_t at = index < 0 ? array->Push(p) : array->Insert(p, index);
  if (at < 0) delete p;
  return ReturnInt(c, at);
}

// Tolerance 0 asks for an exact copy; any other tolerance for a distance
// strictly below it, so a negative one matches nothing.
QEN_ScriptValue* Math_FindPointFromArray(QEN_Array* a, QEN_ScriptContext* c) {
  PointArray* array = ArrayArgument(a, c);
  if (!array) return ReturnInt(c, -1);
  const Vec3 query = native_args::Point(a, 1);
  const float tolerance = Float(a, 4);
  for (uint32_t i = 0; i < array->GetCount(); ++i) {
    const Vec3* p = array->Point(i);
    if (!p) continue;
    bool match =
        tolerance == 0.0f ? (p->x == query.x && p->y == query.y && p->z == query.z) : Distance(*p, query) < tolerance;
    if (match) return ReturnInt(c, static_cast<int32_t>(i));
  }
  return ReturnInt(c, -1);
}

// (min x, min y, min z, max x, max y, max z); an empty array keeps the
// starting corners, the largest float and the lowest.
QEN_ScriptValue* Math_GetBBoxFromArray(QEN_Array* a, QEN_ScriptContext* c) {
  PointArray* array = ArrayArgument(a, c);
  if (!array) return native_args::ReturnEmptyList(c);
  Vec3 low(FLT_MAX, FLT_MAX, FLT_MAX), high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  for (uint32_t i = 0; i < array->GetCount(); ++i) {
    const Vec3* p = array->Point(i);
    if (!p) continue;
    if (p->x < low.x) low.x = p->x;
    if (p->y < low.y) low.y = p->y;
    if (p->z < low.z) low.z = p->z;
    if (p->x > high.x) high.x = p->x;
    if (p->y > high.y) high.y = p->y;
    if (p->z > high.z) high.z = p->z;
  }
  QEN_ScriptValue* v = NewScriptValueFor(c);
  QEN_ScriptList* list = v ? ScriptList_MakeValue(v) : nullptr;
  if (list) {
    ScriptList_AddVec3(low, list, c);
    ScriptList_AddVec3(high, list, c);
  }
  return v;
}

}  // namespace point_array_natives
