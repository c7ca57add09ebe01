// The built-in natives and constants. Each conversion reads its argument with
// the value's converting getter and returns a new value of the calling context.
#include "script/runtime/builtin_library.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_types.h"

namespace {

const QEN_ScriptValue* Argument(QEN_Array* arguments, int32_t i) {
  if (!arguments || static_cast<uint32_t>(i) >= arguments->GetCount()) return nullptr;
  return static_cast<const QEN_ScriptValue*>(arguments->Get(i));
}

// Runs one conversion: the new value is set from the first argument.
template <void (*Set)(QEN_ScriptValue&, const QEN_ScriptValue&)>
QEN_ScriptValue* Convert(QEN_Array* arguments, QEN_ScriptContext* context) {
  const QEN_ScriptValue* argument = Argument(arguments, 0);
  if (!context || !argument) return nullptr;
  QEN_ScriptValue* result = context->NewValue();
  if (result) Set(*result, *argument);
  return result;
}

void ToByte(QEN_ScriptValue& out, const QEN_ScriptValue& in) { out.SetByte(in.GetByte()); }
void ToUByte(QEN_ScriptValue& out, const QEN_ScriptValue& in) { out.SetUByte(in.GetUByte()); }
void ToShort(QEN_ScriptValue& out, const QEN_ScriptValue& in) { out.SetShort(in.GetShort()); }
void ToUShort(QEN_ScriptValue& out, const QEN_ScriptValue& in) { out.SetUShort(in.GetUShort()); }
void ToInt(QEN_ScriptValue& out, const QEN_ScriptValue& in) { out.SetInt(in.GetInt()); }
void ToUInt(QEN_ScriptValue& out, const QEN_ScriptValue& in) { out.SetUInt(in.GetUInt()); }
void ToLong(QEN_ScriptValue& out, const QEN_ScriptValue& in) {
  uint64_t bits = static_cast<uint64_t>(in.GetLong());
  out.SetLong(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
}
void ToULong(QEN_ScriptValue& out, const QEN_ScriptValue& in) {
  uint64_t bits = in.GetULong();
  out.SetULong(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
}
void ToFloat(QEN_ScriptValue& out, const QEN_ScriptValue& in) { out.SetFloat(in.GetFloat()); }
void ToDouble(QEN_ScriptValue& out, const QEN_ScriptValue& in) { out.SetDouble(in.GetDouble()); }
void ToString(QEN_ScriptValue& out, const QEN_ScriptValue& in) {
  QEN_String text;
  out.SetString(in.GetString(text));
}
void ToBool(QEN_ScriptValue& out, const QEN_ScriptValue& in) { out.SetBool(in.GetBool() ? 1 : 0); }
void IsNan(QEN_ScriptValue& out, const QEN_ScriptValue& in) {
  out.SetBool(std::isnan(in.GetFloat()) ? 1 : 0);
}

// A step of 0 or below would never reach the end, so it gives an empty list;
// the walk is done in 64 bits so a step past the integer limits ends it.
QEN_ScriptValue* Range(QEN_Array* arguments, QEN_ScriptContext* context) {
  const QEN_ScriptValue* first = Argument(arguments, 0);
  const QEN_ScriptValue* last = Argument(arguments, 1);
  const QEN_ScriptValue* step_value = Argument(arguments, 2);
  if (!context || !first || !last) return nullptr;
  int64_t start = first->GetInt();
  int64_t end = last->GetInt();
  int64_t step = step_value ? step_value->GetInt() : 1;
  QEN_ScriptValue* result = context->NewValue();
  if (!result) return nullptr;
  auto* list = new (std::nothrow) QEN_ScriptList(QEN_ScriptType(TYPE_INT, QEN_String()));
  if (!list) return result;
  result->SetListValuesPointer(list);
  if (step <= 0 || start == end) return result;
  int64_t direction = start < end ? 1 : -1;
  for (int64_t n = start; direction > 0 ? n <= end : n >= end; n += direction * step) {
    QEN_ScriptValue* item = context->NewValue();
    if (!item) break;
    item->SetInt(static_cast<int32_t>(n));
    if (list->Push(item) < 0) {
      ReleaseScriptValue(item);
      break;
    }
  }
  return result;
}

struct BuiltinNative {
  const char* name;
  NativeCallback callback;
  int32_t min_args;
  int32_t max_args;
  int32_t return_type;
};

constexpr BuiltinNative kNatives[] = {
    {"byte", Convert<ToByte>, 1, 1, TYPE_BYTE},
    {"ubyte", Convert<ToUByte>, 1, 1, TYPE_UBYTE},
    {"short", Convert<ToShort>, 1, 1, TYPE_SHORT},
    {"ushort", Convert<ToUShort>, 1, 1, TYPE_USHORT},
    {"int", Convert<ToInt>, 1, 1, TYPE_INT},
    {"uint", Convert<ToUInt>, 1, 1, TYPE_UINT},
    {"long", Convert<ToLong>, 1, 1, TYPE_LONG},
    {"ulong", Convert<ToULong>, 1, 1, TYPE_ULONG},
    {"float", Convert<ToFloat>, 1, 1, TYPE_FLOAT},
    {"double", Convert<ToDouble>, 1, 1, TYPE_DOUBLE},
    {"string", Convert<ToString>, 1, 1, TYPE_STRING},
    {"bool", Convert<ToBool>, 1, 1, TYPE_BOOL},
    {"range", Range, 2, 3, TYPE_INT},
    {"isnan", Convert<IsNan>, 1, 1, TYPE_BOOL},
};

// The type constants in registration order.
constexpr struct {
  const char* name;
  int32_t value;
} kTypeConstants[] = {
    {"TYPE_BOOL", TYPE_BOOL},       {"TYPE_BYTE", TYPE_BYTE},
    {"TYPE_UBYTE", TYPE_UBYTE},     {"TYPE_SHORT", TYPE_SHORT},
    {"TYPE_USHORT", TYPE_USHORT},   {"TYPE_INT", TYPE_INT},
    {"TYPE_UINT", TYPE_UINT},       {"TYPE_LONG", TYPE_LONG},
    {"TYPE_ULONG", TYPE_ULONG},     {"TYPE_STRING", TYPE_STRING},
    {"TYPE_FLOAT", TYPE_FLOAT},     {"TYPE_DOUBLE", TYPE_DOUBLE},
    {"TYPE_LIST", TYPE_LIST},       {"TYPE_LIST_VALUES", TYPE_LIST_VALUES},
    {"TYPE_POINTER", TYPE_POINTER}, {"TYPE_OBJECT", TYPE_OBJECT},
    {"TYPE_BUFFER", TYPE_BUFFER},   {"TYPE_VOID", TYPE_VOID},
    {"TYPE_VALUE", TYPE_VALUE},     {"TYPE_UNDEFINED", TYPE_UNDEFINED},
};

}  // namespace

bool FillBuiltinLibrary(NativeLibrary* library) {
  if (!library) return false;
  bool ok = true;
  for (const BuiltinNative& native : kNatives) {
    ok &= library->RegisterFunction(QEN_String(native.name), native.callback, native.min_args,
                                    native.max_args, QEN_ScriptType(native.return_type, QEN_String()),
                                    NATIVE_FLAG_PURE) == 1;
  }
  library->RegisterFloatConstant(QEN_String("NUM_PI"), std::bit_cast<float>(0x40490FDBu));
  library->RegisterDoubleConstant(QEN_String("DBL_MAX"), std::numeric_limits<double>::max());
  library->RegisterDoubleConstant(QEN_String("DBL_MIN"), std::numeric_limits<double>::min());
  library->RegisterFloatConstant(QEN_String("FLT_MAX"), std::bit_cast<float>(0x7F7FFFFFu));
  library->RegisterFloatConstant(QEN_String("FLT_MIN"), std::bit_cast<float>(0x00800000u));
  library->RegisterDoubleConstant(QEN_String("FLT_INFINITY"), std::numeric_limits<double>::infinity());
  library->RegisterDoubleConstant(QEN_String("FLT_NAN"), std::bit_cast<double>(0xFFF8000000000000ull));
  library->RegisterIntConstant(QEN_String("INT_MAX"), std::numeric_limits<int32_t>::max());
  library->RegisterIntConstant(QEN_String("INT_MIN"), std::numeric_limits<int32_t>::min());
  for (const auto& constant : kTypeConstants)
    library->RegisterIntConstant(QEN_String(constant.name), constant.value);
  return ok;
}
