// QEN_ScriptContext: assignment sentences. "=" stores a copy through the
// resolved target (or an object's "_operator_set"); the compound kinds change
// the resolved value in place, by the target's type, and report the kinds a
// type does not support as "Operator <...> not supported".
#include <cstring>
#include <new>

#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_address.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_type.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_access_counters.h"
#include "script/runtime/script_plain_slot.h"
#include "script/runtime/script_text_append.h"

namespace {

// Texts and lists grown by a count from a script are capped, so that
// "s += 4000000000" cannot ask for gigabytes.
constexpr uint32_t kMaxFill = 1u << 20;

// Literals up to this many items are appended without a list to carry them.
constexpr uint32_t kFewItems = 8;

using V = QEN_ScriptValue;

const char* const kSymbols[] = {"",   "",   "",   "",   "++", "--", "+=",  "-=", "*=",  "/=",
                                "|=", "&=", "<<=", ">>=", "^=", "||=", "&&=", "%=", "**="};

const char* SymbolOf(int32_t kind) {
  return kind >= 0 && kind <= SCRIPT_SENTENCE_ASSIGNATION_POWEQUAL ? kSymbols[kind] : "";
}

bool IsIntegerType(uint8_t t) { return t >= TYPE_UBYTE && t <= TYPE_LONG; }
bool IsNumberType(uint8_t t) { return t >= TYPE_UBYTE && t <= TYPE_DOUBLE; }
bool IsSignedType(uint8_t t) { return t == TYPE_BYTE || t == TYPE_SHORT || t == TYPE_INT || t == TYPE_LONG; }

// A value read with the getter of an integer type (or bool), as 64 bits.
uint64_t BitsIn(uint8_t t, const V* v) {
  switch (t) {
    case TYPE_BOOL: return v->GetBool() ? 1 : 0;
    case TYPE_UBYTE: return v->GetUByte();
    case TYPE_BYTE: return static_cast<uint64_t>(static_cast<int64_t>(v->GetByte()));
    case TYPE_USHORT: return v->GetUShort();
    case TYPE_SHORT: return static_cast<uint64_t>(static_cast<int64_t>(v->GetShort()));
    case TYPE_UINT: return v->GetUInt();
    case TYPE_INT: return static_cast<uint64_t>(static_cast<int64_t>(v->GetInt()));
    case TYPE_ULONG: return v->GetULong();
    default: return static_cast<uint64_t>(v->GetLong());
  }
}

// Stores the low bits in the type's width (a bool keeps 0 or 1).
void StoreBits(V* v, uint8_t t, uint64_t bits) {
  auto low = static_cast<uint32_t>(bits);
  auto high = static_cast<uint32_t>(bits >> 32);
  switch (t) {
    case TYPE_BOOL: v->SetBool(bits ? 1 : 0); break;
    case TYPE_UBYTE: v->SetUByte(static_cast<int>(low & 0xFF)); break;
    case TYPE_BYTE: v->SetByte(static_cast<int>(low & 0xFF)); break;
    case TYPE_USHORT: v->SetUShort(static_cast<int>(low & 0xFFFF)); break;
    case TYPE_SHORT: v->SetShort(static_cast<int>(low & 0xFFFF)); break;
    case TYPE_UINT: v->SetUInt(low); break;
    case TYPE_INT: v->SetInt(static_cast<int32_t>(low)); break;
    case TYPE_ULONG: v->SetULong(low, high); break;
    case TYPE_LONG: v->SetLong(low, high); break;
    default: break;
  }
}

bool IsZeroIn(uint8_t t, const V* v) {
  if (t == TYPE_FLOAT) return v->GetFloat() == 0.0f;
  if (t == TYPE_DOUBLE) return v->GetDouble() == 0.0;
  return BitsIn(t, v) == 0;
}

uint8_t ArithmeticOperator(int32_t kind) {
  switch (kind) {
    case SCRIPT_SENTENCE_ASSIGNATION_PLUSEQUAL: return SCRIPT_OP_ADD;
    case SCRIPT_SENTENCE_ASSIGNATION_MINUSEQUAL: return SCRIPT_OP_SUB;
    case SCRIPT_SENTENCE_ASSIGNATION_MULEQUAL: return SCRIPT_OP_MUL;
    case SCRIPT_SENTENCE_ASSIGNATION_DIVEQUAL: return SCRIPT_OP_DIV;
    case SCRIPT_SENTENCE_ASSIGNATION_MODEQUAL: return SCRIPT_OP_MOD;
    default: return SCRIPT_OP_POW;
  }
}

// +=, -= and *= on an int, long, float or double target, the operand read with the
// target type's getter and the result wrapped to its width, as the general
// numeric operation does; false for the other types.
bool AddSubMulInPlace(int32_t kind, uint8_t t, V* slot, const V* value) {
  auto apply = [kind](auto x, auto y) {
    switch (kind) {
      case SCRIPT_SENTENCE_ASSIGNATION_PLUSEQUAL: return x + y;
      case SCRIPT_SENTENCE_ASSIGNATION_MINUSEQUAL: return x - y;
      default: return x * y;
    }
  };
  switch (t) {
    case TYPE_INT:
      slot->SetInt(static_cast<int32_t>(
          apply(static_cast<uint32_t>(slot->GetInt()), static_cast<uint32_t>(value->GetInt()))));
      return true;
    case TYPE_LONG: {
      uint64_t bits = apply(static_cast<uint64_t>(slot->GetLong()), static_cast<uint64_t>(value->GetLong()));
      slot->SetLong(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
      return true;
    }
    case TYPE_FLOAT:
      slot->SetFloat(apply(slot->GetFloat(), value->GetFloat()));
      return true;
    case TYPE_DOUBLE:
      slot->SetDouble(apply(slot->GetDouble(), value->GetDouble()));
      return true;
    default:
      return false;
  }
}

// Kinds whose list target is evaluated into values and whose numeric target widens.
bool Widens(int32_t kind) {
  return kind == SCRIPT_SENTENCE_ASSIGNATION_PLUSEQUAL || kind == SCRIPT_SENTENCE_ASSIGNATION_MINUSEQUAL ||
         kind == SCRIPT_SENTENCE_ASSIGNATION_MULEQUAL || kind == SCRIPT_SENTENCE_ASSIGNATION_DIVEQUAL ||
         kind == SCRIPT_SENTENCE_ASSIGNATION_MODEQUAL || kind == SCRIPT_SENTENCE_ASSIGNATION_POWEQUAL;
}

QEN_String BoundsText(uint32_t index, uint32_t size) {
  QEN_String text;
  text.Format("%d/%d", static_cast<int>(index), static_cast<int>(size));
  return text;
}

// n spaces, at most kMaxFill of them.
QEN_String Spaces(uint32_t n) {
  if (n > kMaxFill) n = kMaxFill;
  QEN_String text;
  if (n == 0) return text;
  // One fill: a character at a time would copy the text on every step.
  if (char* fill = text.Allocate(static_cast<int>(n) + 1)) {
    std::memset(fill, ' ', n);
    fill[n] = 0;
  }
  return text;
}

QEN_String TextOf(const V* v) {
  QEN_String text;
  v->GetString(text);
  return text;
}

// `+=` onto a text: a text value's characters, n spaces for any other value.
void AppendInPlace(QEN_String* own, const V* value) {
  if (value->GetType() != TYPE_STRING) {
    uint32_t n = value->GetUInt();
    AppendJoined(*own, Spaces(n));
    return;
  }
  const QEN_String* added = value->GetRefKind() == SCRIPT_REF_NONE ? value->GetStringPtr() : nullptr;
  if (added && added != own) {
    AppendJoined(*own, *added);
    return;
  }
  // A reference or the text itself: a copy of the piece.
  AppendJoined(*own, TextOf(value));
}

// The list of a list literal expression ([a, b]), else null.
const QEN_ScriptList* ListLiteral(QEN_ScriptExpression* node) {
  if (!node || node->GetKind() != SCRIPT_OP_NOP) return nullptr;
  const V* leaf = node->Value();
  return leaf && leaf->GetRefKind() == SCRIPT_REF_NONE && leaf->GetType() == TYPE_LIST ? leaf->GetList() : nullptr;
}

// The value list of a TYPE_LIST_VALUES slot, made when it has none.
QEN_ScriptList* ListOf(V* slot) {
  if (!slot->GetList()) slot->SetListValuesPointer(new (std::nothrow) QEN_ScriptList());
  return slot->GetList();
}

}  // namespace

// ---- Entry ----

void QEN_ScriptContext::ExecuteAssignation(QEN_Array* frames, QEN_ScriptSentenceAssignation* sentence) {
  if (!sentence || !sentence->target) return;
  int32_t kind = sentence->kind;
  ScriptResolved resolved;
  QEN_ScriptValue* slot =
      ScriptPlainSlot(sentence->target, run_->locals, run_->local_count, properties_, property_count_);
  if (slot) {
    CountPlainScriptAccess(sentence->target, this);
    resolved = ScriptResolved{slot, nullptr};
  } else
    slot = ExecuteValue(frames, sentence->target, &resolved, true);
  if (stop_) return;  // resolving failed with an error: the frames are gone
  QEN_Script* script = script_ ? script_ : QEN_Script::GetCurrent();
  uint32_t moved = script ? script->GetSlotsMoved() : 0;
  // The expression may add or clear properties and move the slot resolved
  // above: then the target is resolved again.
  auto settle = [&]() {
    if (slot && script && script->GetSlotsMoved() != moved && !stop_)
      slot = ExecuteValue(frames, sentence->target, &resolved, true);
  };
  if (kind == SCRIPT_SENTENCE_ASSIGNATION_NORMAL) {
    if (!sentence->expression) return;
    QEN_ScriptValue* value = ExecuteExpression(frames, sentence->expression);
    if (!value) {
      ReportError(frames, SCRIPT_ERROR_VOID_VALUE, nullptr, nullptr, false);
      return;
    }
    settle();
    if (!slot || leave_) return;
    AssignNormal(frames, sentence, slot, resolved, value);
    return;
  }
  // From here on an error (it frees the state's frames, and a local target
  // with them) ends the sentence before it touches its target again.
  if (kind == SCRIPT_SENTENCE_ASSIGNATION_PLUSPLUS || kind == SCRIPT_SENTENCE_ASSIGNATION_MINUSMINUS) {
    // A target that does not resolve has nothing to count.
    if (!slot) return;
    IncrementValue(frames, slot, kind == SCRIPT_SENTENCE_ASSIGNATION_PLUSPLUS);
    if (stop_) return;
  } else {
    // A list literal added to a value list: its items are new values that
    // nothing else holds, so the target takes them over. A few items go
    // straight in, with no list made to carry them.
    const QEN_ScriptList* literal = kind == SCRIPT_SENTENCE_ASSIGNATION_PLUSEQUAL ? ListLiteral(sentence->expression)
                                                                                  : nullptr;
    QEN_ScriptValue* value = nullptr;
    if (literal && literal->GetCount() <= kFewItems) {
      QEN_ScriptValue* items[kFewItems];
      uint32_t count = literal->GetCount();
      for (uint32_t i = 0; i < count; ++i) items[i] = NewListItem(frames, literal->GetExpression(i));
      settle();
      if (slot && !stop_ && TakeListItems(slot, literal->element_type, items, count)) {
        CallSetterAfter(frames, sentence, slot, resolved);
        return;
      }
      value = WrapListItems(literal, items, count);
    } else {
      value = literal ? EvaluateListLiteral(frames, literal) : ExecuteExpression(frames, sentence->expression);
      settle();
    }
    if (!slot || stop_) return;
    if (Widens(kind) && kind != SCRIPT_SENTENCE_ASSIGNATION_MODEQUAL && slot->GetType() == TYPE_LIST &&
        slot->GetList()) {
      QEN_ScriptList* items = EvaluateListItems(frames, *slot->GetList());
      if (items) slot->SetListValuesPointer(items);
    }
    if (!value) return;
    uint8_t t = slot->GetType();
    if (Widens(kind) && IsNumberType(t) && t < value->GetType()) slot->ConvertTo(value->GetType());
    if (!CompoundAssign(frames, kind, slot, value, literal != nullptr)) return;
  }
  CallSetterAfter(frames, sentence, slot, resolved);
}

// A property with accessors hears of the change through its setter.
// CallAccessor finds the setter as a plain store does (also for this.x).
void QEN_ScriptContext::CallSetterAfter(QEN_Array* frames, QEN_ScriptSentenceAssignation* sentence,
                                        QEN_ScriptValue* slot, const ScriptResolved& resolved) {
  auto* property = slot && (slot->GetFlags2() & SCRIPT_FLAG2_PROPERTY_SLOT) ? slot->AsProperty() : nullptr;
  if (!property) return;
  QEN_ScriptAddress* record = sentence->target->GetLastAddress();
  // Neither the slot nor the declaration it was compiled against has
  // accessors: nobody to tell.
  if (!property->GetAccessors() && record && record->property && !record->property->GetAccessors()) return;
  QEN_ScriptContext* owner = resolved.owner ? resolved.owner : this;
  owner->CallAccessor(frames, property, true, record ? record->indexes.Array() : nullptr, slot, record);
}

// New values appended to a value list target, which owns them from then on;
// false, with nothing taken, when the target is no value list or its element
// type refuses the literal's (the general path then reports that).
bool QEN_ScriptContext::TakeListItems(QEN_ScriptValue* slot, const QEN_ScriptType& element_type,
                                      QEN_ScriptValue** items, uint32_t count) {
  if (slot->GetType() != TYPE_LIST_VALUES) return false;
  QEN_ScriptList* list = ListOf(slot);
  if (!list) return false;
  if ((slot->GetFlags2() & SCRIPT_FLAG2_TYPED) && !ListElementTypesAccepted(list->element_type, element_type))
    return false;
  for (uint32_t i = 0; i < count; ++i) {
    QEN_ScriptValue* item = items[i];
    if (!item) continue;
    item->SetContext(slot->GetContext());
    if (list->Push(item) < 0) ReleaseScriptValue(item);
  }
  return true;
}

void QEN_ScriptContext::AssignNormal(QEN_Array* frames, QEN_ScriptSentenceAssignation* sentence,
                                     QEN_ScriptValue* slot, ScriptResolved& resolved, QEN_ScriptValue* value) {
  QEN_ScriptAddress* record = sentence->target->GetLastAddress();
  bool indexed = record && !record->indexes.IsEmpty();
  if (indexed && slot->GetType() == TYPE_POINTER) {
    // o[i, j] = v on an object: its "_operator_set"(i, j, v) when it has one.
    QEN_ScriptContext* object = slot->GetPointerContext();
    uint32_t n = record->indexes.GetCount();
    bool live = object && script_ && script_->IsContextRegistered(object, slot->GetPointerSerial());
    QEN_ScriptObjectFunction* function =
        live ? object->FindFunction(QEN_String("_operator_set"), static_cast<int32_t>(n + 1)) : nullptr;
    if (function) {
      QEN_ScriptContext* runner = running_context_ ? running_context_ : this;
      QEN_ScriptList arguments;
      for (uint32_t i = 0; i < n; ++i) {
        auto* index = static_cast<QEN_ScriptExpression*>(record->indexes.Get(static_cast<int32_t>(i)));
        QEN_ScriptValue* evaluated = runner->ExecuteExpression(frames, index);
        if (evaluated) {
          runner->AddValueArgument(&arguments, *evaluated, true);
        } else {
          runner->AddIntArgument(&arguments, 0, true);
        }
      }
      runner->AddValueArgument(&arguments, *value, true);
      object->CallFunction(function, &arguments, nullptr, runner);
      return;
    }
  }
  ScriptTarget target{slot, resolved.owner, record ? &record->name : nullptr, indexed ? record->indexes.Array() : nullptr,
                      record};
  AssignToTarget(frames, target, value);
}

// ---- ++ and -- ----

void QEN_ScriptContext::IncrementValue(QEN_Array* frames, QEN_ScriptValue* slot, bool up) {
  uint8_t t = slot->GetType();
  if (t == TYPE_INT) {
    slot->SetInt(static_cast<int32_t>(static_cast<uint32_t>(slot->GetInt()) + (up ? 1u : ~0u)));
    return;
  }
  if (IsIntegerType(t)) {
    StoreBits(slot, t, BitsIn(t, slot) + (up ? 1 : static_cast<uint64_t>(-1)));
    return;
  }
  switch (t) {
    case TYPE_FLOAT:
      slot->SetFloat(slot->GetFloat() + (up ? 1.0f : -1.0f));
      return;
    case TYPE_DOUBLE:
      slot->SetDouble(slot->GetDouble() + (up ? 1.0 : -1.0));
      return;
    case TYPE_POINTER: {
      // Only a context still registered with the script is called.
      QEN_ScriptContext* object = slot->GetPointerContext();
      if (!object || !script_ || !script_->IsContextRegistered(object, slot->GetPointerSerial())) {
        ReportError(frames, SCRIPT_ERROR_TEXT, "Context wrong! (id:4)", nullptr, true);
        return;
      }
      QEN_ScriptList arguments;
      AddValueArgument(&arguments, *slot, true);
      QEN_ScriptContext* runner = running_context_ ? running_context_ : this;
      QEN_ScriptValue* result = object->CallFunctionByName(QEN_String(up ? "_operator_inc" : "_operator_dec"),
                                                           &arguments, nullptr, runner);
      // An error in the operator function of this very object freed the slot.
      if (result && !stop_) slot->Assign(*result);
      return;
    }
    case TYPE_STRING: {
      QEN_String text = TextOf(slot);
      if (up)
        text += ' ';
      else if (text.GetLength() > 0)
        text = text.Mid(0, text.GetLength() - 1);
      slot->SetString(text);
      return;
    }
    case TYPE_LIST: {
      QEN_ScriptList* list = slot->GetList();
      if (!list) return;
      if (up) {
        QEN_ScriptValue* zero = NewValue();
        auto* leaf = zero ? new (std::nothrow) QEN_ScriptExpressionNOP() : nullptr;
        if (!leaf) {
          if (zero) ReleaseScriptValue(zero);
          return;
        }
        zero->SetInt(0);
        leaf->SetValue(zero);
        if (list->Push(leaf) < 0) delete leaf;
      } else if (list->GetCount() > 0) {
        delete static_cast<QEN_ScriptExpression*>(list->Items().Pop());
      }
      return;
    }
    case TYPE_LIST_VALUES: {
      QEN_ScriptList* list = ListOf(slot);
      if (!list) return;
      if (up) {
        QEN_ScriptValue* zero = NewValue();
        if (!zero) return;
        zero->SetInt(0);
        if (list->Push(zero) < 0) ReleaseScriptValue(zero);
      } else if (list->GetCount() > 0) {
        RegisterTemp(list->Take(list->GetCount() - 1));
      }
      return;
    }
    default:
      ReportError(frames, SCRIPT_ERROR_OPERATOR_NOT_SUPPORTED, up ? "++" : "--", nullptr, false);
      return;
  }
}

// ---- Compound kinds 6 to 18 ----

bool QEN_ScriptContext::CompoundAssign(QEN_Array* frames, int32_t kind, QEN_ScriptValue* slot,
                                       QEN_ScriptValue* value, bool fresh) {
  uint8_t t = slot->GetType();
  const char* symbol = SymbolOf(kind);
  switch (kind) {
    case SCRIPT_SENTENCE_ASSIGNATION_PLUSEQUAL:
    case SCRIPT_SENTENCE_ASSIGNATION_MINUSEQUAL:
    case SCRIPT_SENTENCE_ASSIGNATION_MULEQUAL:
    case SCRIPT_SENTENCE_ASSIGNATION_DIVEQUAL:
    case SCRIPT_SENTENCE_ASSIGNATION_MODEQUAL:
    case SCRIPT_SENTENCE_ASSIGNATION_POWEQUAL:
      if (IsNumberType(t)) {
        bool divides = kind == SCRIPT_SENTENCE_ASSIGNATION_DIVEQUAL || kind == SCRIPT_SENTENCE_ASSIGNATION_MODEQUAL;
        if (divides && IsZeroIn(t, value)) {
          // The target stays as it is; the divisor is left alone.
          ReportError(frames, SCRIPT_ERROR_DIVISION_BY_ZERO, nullptr, nullptr, true);
          return false;
        }
        if (!divides && kind != SCRIPT_SENTENCE_ASSIGNATION_POWEQUAL && AddSubMulInPlace(kind, t, slot, value))
          return true;
        ScriptNumericOperation(this, frames, ArithmeticOperator(kind), t, slot, value, slot);
        return true;
      }
      if (kind == SCRIPT_SENTENCE_ASSIGNATION_MODEQUAL || kind == SCRIPT_SENTENCE_ASSIGNATION_POWEQUAL) break;
      if (t == TYPE_STRING) return AssignText(frames, kind, slot, value);
      if (t == TYPE_LIST_VALUES) return AssignList(frames, kind, slot, value, fresh);
      break;
    case SCRIPT_SENTENCE_ASSIGNATION_BOREQUAL:
    case SCRIPT_SENTENCE_ASSIGNATION_BANDEQUAL:
    case SCRIPT_SENTENCE_ASSIGNATION_BXOREQUAL: {
      if (t != TYPE_BOOL && !IsIntegerType(t)) break;
      uint64_t a = BitsIn(t, slot), b = BitsIn(t, value);
      uint64_t bits = kind == SCRIPT_SENTENCE_ASSIGNATION_BOREQUAL    ? (a | b)
                      : kind == SCRIPT_SENTENCE_ASSIGNATION_BANDEQUAL ? (a & b)
                                                                      : (a ^ b);
      StoreBits(slot, t, bits);
      return true;
    }
    case SCRIPT_SENTENCE_ASSIGNATION_LOREQUAL:
    case SCRIPT_SENTENCE_ASSIGNATION_LANDEQUAL: {
      if (t != TYPE_BOOL && !IsIntegerType(t)) break;
      bool target = BitsIn(t, slot) != 0;
      bool outcome = kind == SCRIPT_SENTENCE_ASSIGNATION_LOREQUAL ? (target || BitsIn(t, value) != 0)
                                                                   : (target && BitsIn(t, value) != 0);
      StoreBits(slot, t, outcome ? 1 : 0);
      return true;
    }
    case SCRIPT_SENTENCE_ASSIGNATION_LSHEQUAL:
    case SCRIPT_SENTENCE_ASSIGNATION_RSHEQUAL: {
      bool left = kind == SCRIPT_SENTENCE_ASSIGNATION_LSHEQUAL;
      if (t == TYPE_STRING || t == TYPE_LIST_VALUES)
        return t == TYPE_STRING ? AssignText(frames, kind, slot, value) : AssignList(frames, kind, slot, value);
      if (!IsIntegerType(t)) break;
      if (t == TYPE_ULONG || t == TYPE_LONG) {
        uint32_t n = static_cast<uint32_t>(BitsIn(t, value) & 0xFF);
        uint64_t x = BitsIn(t, slot);
        uint64_t bits;
        if (left) {
          bits = n >= 64 ? 0 : x << n;
        } else if (t == TYPE_LONG) {
          auto sx = static_cast<int64_t>(x);
          bits = static_cast<uint64_t>(n >= 64 ? (sx < 0 ? -1 : 0) : sx >> n);
        } else {
          bits = n >= 64 ? 0 : x >> n;
        }
        StoreBits(slot, t, bits);
        return true;
      }
      uint32_t n = static_cast<uint32_t>(BitsIn(t, value)) & 31u;
      auto x = static_cast<uint32_t>(BitsIn(t, slot));
      uint32_t bits;
      if (left)
        bits = x << n;
      else if (IsSignedType(t))
        bits = static_cast<uint32_t>(static_cast<int32_t>(x) >> n);
      else
        bits = x >> n;
      StoreBits(slot, t, bits);
      return true;
    }
    default:
      return false;
  }
  ReportError(frames, SCRIPT_ERROR_OPERATOR_NOT_SUPPORTED, symbol, nullptr, false);
  return false;
}

bool QEN_ScriptContext::AssignText(QEN_Array* frames, int32_t kind, QEN_ScriptValue* slot, QEN_ScriptValue* value) {
  if (kind == SCRIPT_SENTENCE_ASSIGNATION_PLUSEQUAL && value->GetType() != TYPE_LIST_VALUES &&
      slot->GetAddresses().IsEmpty() && slot->GetRefKind() == SCRIPT_REF_NONE) {
    // Whatever is appended to a text the slot owns goes in place, with room
    // to spare, so a loop of appends stays linear.
    if (QEN_String* own = slot->GetStringPtr()) {
      AppendInPlace(own, value);
      return true;
    }
  }
  QEN_String text = TextOf(slot);
  auto length = static_cast<uint32_t>(text.GetLength());
  switch (kind) {
    case SCRIPT_SENTENCE_ASSIGNATION_PLUSEQUAL:
      if (value->GetType() == TYPE_STRING) {
        text += TextOf(value);
      } else if (value->GetType() == TYPE_LIST_VALUES) {
        // [n] empties the text and makes room for n characters.
        QEN_ScriptList* list = value->GetList();
        if (!list || list->GetCount() == 0) return false;
        uint32_t n = list->GetUInt(0);
        text = QEN_String();
        text.AssignReserve("", static_cast<int>((n < kMaxFill ? n : kMaxFill) + 1));
      } else {
        uint32_t n = value->GetUInt();
        text += Spaces(n);
      }
      break;
    case SCRIPT_SENTENCE_ASSIGNATION_MINUSEQUAL:
      if (value->GetType() == TYPE_STRING) {
        QEN_String removed = TextOf(value);
        if (!removed.IsEmpty()) text = text.Replace(removed, QEN_String());
      } else {
        uint32_t n = value->GetUInt();
        text = n < length ? text.Left(static_cast<int>(length - n)) : QEN_String();
      }
      break;
    case SCRIPT_SENTENCE_ASSIGNATION_MULEQUAL:
    case SCRIPT_SENTENCE_ASSIGNATION_DIVEQUAL: {
      auto n = static_cast<uint32_t>(value->GetInt());
      if (n >= length) {
        ReportError(frames, SCRIPT_ERROR_INDEX_OUT_OF_BOUNDS, "String", BoundsText(n, length).CStr(), true);
        return false;
      }
      text = kind == SCRIPT_SENTENCE_ASSIGNATION_MULEQUAL ? text.Insert(static_cast<int>(n), QEN_String(" "))
                                                          : text.Delete(static_cast<int>(n), 1);
      break;
    }
    case SCRIPT_SENTENCE_ASSIGNATION_LSHEQUAL:
      // One step whatever the count.
      if (length) text = text.Mid(1);
      text += ' ';
      break;
    case SCRIPT_SENTENCE_ASSIGNATION_RSHEQUAL:
      text = QEN_String(" ") + text;
      text = text.Mid(0, text.GetLength() - 1);
      break;
    default:
      return false;
  }
  slot->SetString(text);
  return true;
}

bool QEN_ScriptContext::AssignList(QEN_Array* frames, int32_t kind, QEN_ScriptValue* slot, QEN_ScriptValue* value,
                                   bool fresh) {
  auto new_zero = [&]() -> QEN_ScriptValue* {
    QEN_ScriptValue* zero = NewValue();
    if (zero) zero->SetInt(0);
    return zero;
  };
  auto remove_at = [&](QEN_ScriptList* list, uint32_t i) { RegisterTemp(list->Take(i)); };
  if ((kind == SCRIPT_SENTENCE_ASSIGNATION_LSHEQUAL || kind == SCRIPT_SENTENCE_ASSIGNATION_RSHEQUAL) &&
      !slot->GetList()) {
    ReportError(frames, SCRIPT_ERROR_INDEX_OUT_OF_BOUNDS, "List", BoundsText(static_cast<uint32_t>(value->GetInt()), 0).CStr(),
                true);
    return false;
  }
  QEN_ScriptList* list = ListOf(slot);
  if (!list) return false;
  uint32_t count = list->GetCount();
  switch (kind) {
    case SCRIPT_SENTENCE_ASSIGNATION_PLUSEQUAL:
      if (value->GetType() == TYPE_LIST_VALUES) {
        QEN_ScriptList* other = value->GetList();
        if (!other) return false;
        if ((slot->GetFlags2() & SCRIPT_FLAG2_TYPED) &&
            !ListElementTypesAccepted(list->element_type, other->element_type)) {
          QEN_String xt, yt;
          ReportError(frames, SCRIPT_ERROR_TYPE_MISMATCH, list->element_type.ToText(xt).CStr(),
                      other->element_type.ToText(yt).CStr(), false);
          return false;
        }
        if (fresh && other != list) {
          for (uint32_t i = 0; i < other->GetCount(); ++i) {
            QEN_ScriptValue* item = other->GetValue(i);
            if (item) item->SetContext(slot->GetContext());
            if (list->Push(item) < 0) ReleaseScriptValue(item);
          }
          other->Forget();
        } else {
          slot->AppendListValues(*other);
        }
      } else {
        int32_t n = value->GetInt();
        for (int32_t i = 0; i < n && static_cast<uint32_t>(i) < kMaxFill; ++i) {
          QEN_ScriptValue* zero = new_zero();
          if (zero && list->Push(zero) < 0) ReleaseScriptValue(zero);
        }
      }
      return true;
    case SCRIPT_SENTENCE_ASSIGNATION_MINUSEQUAL:
      if (value->GetType() == TYPE_LIST_VALUES) {
        QEN_ScriptList* other = value->GetList();
        for (uint32_t i = 0; other && i < other->GetCount(); ++i) {
          int32_t found = IndexOfValue(list, other->GetValue(i));
          if (found >= 0) remove_at(list, static_cast<uint32_t>(found));
        }
      } else {
        int32_t n = value->GetInt();
        for (int32_t i = 0; i < n && list->GetCount() > 0; ++i) remove_at(list, list->GetCount() - 1);
      }
      return true;
    case SCRIPT_SENTENCE_ASSIGNATION_MULEQUAL: {
      auto n = static_cast<uint32_t>(value->GetInt());
      if (n != 0 && n >= count) {
        ReportError(frames, SCRIPT_ERROR_INDEX_OUT_OF_BOUNDS, "List", BoundsText(n, count).CStr(), true);
        return false;
      }
      QEN_ScriptValue* zero = new_zero();
      if (zero && list->Insert(zero, n) < 0) ReleaseScriptValue(zero);
      return true;
    }
    case SCRIPT_SENTENCE_ASSIGNATION_DIVEQUAL: {
      auto n = static_cast<uint32_t>(value->GetInt());
      if (n >= count) {
        ReportError(frames, SCRIPT_ERROR_INDEX_OUT_OF_BOUNDS, "List", BoundsText(n, count).CStr(), true);
        return false;
      }
      remove_at(list, n);
      return true;
    }
    case SCRIPT_SENTENCE_ASSIGNATION_LSHEQUAL:
    case SCRIPT_SENTENCE_ASSIGNATION_RSHEQUAL: {
      // Each round drops an item at one end and adds a 0 at the other; once
      // every item has been replaced more rounds change nothing. A negative
      // count has no end and does nothing.
      int32_t n = value->GetInt();
      if (n <= 0) return false;
      uint32_t rounds = static_cast<uint32_t>(n);
      uint32_t useful = count ? count : 1;
      if (rounds > useful) rounds = useful;
      bool left = kind == SCRIPT_SENTENCE_ASSIGNATION_LSHEQUAL;
      for (uint32_t r = 0; r < rounds; ++r) {
        if (list->GetCount() > 0) remove_at(list, left ? 0 : list->GetCount() - 1);
        QEN_ScriptValue* zero = new_zero();
        if (!zero) break;
        int32_t at = left ? static_cast<int32_t>(list->GetCount()) : 0;
        if (list->Insert(zero, static_cast<uint32_t>(at)) < 0) ReleaseScriptValue(zero);
      }
      return true;
    }
    default:
      return false;
  }
}
