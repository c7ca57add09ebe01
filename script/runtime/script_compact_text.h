// Texts in the compact form: a loop appends a text constant or a text
// variable to a text variable (`t += "ab"`, `t += s`) in place, as the tree
// walker's own in-place append does, without leaving the form. A target
// holding anything but a text of its own (a number, a list, null, a
// reference), or an operand that is no text, is left to the tree walker,
// which runs the whole sentence.
#pragma once
#include <cstdint>

#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_compact_form.h"
#include "script/runtime/script_text_append.h"

namespace script_compact {

// The text constant on the right of a `+=`, or null.
const QEN_ScriptValue* TextAppendConstant(const QEN_ScriptSentenceAssignation* assign);

class TextAccess {
 public:
  // The operand's text appended to the target's own text, with room to
  // spare; false, with nothing touched, when the tree walker must do it.
  static bool Append(QEN_ScriptValue* target, const QEN_ScriptValue* operand) {
    if (target->type_ != TYPE_STRING || target->GetRefKind() != SCRIPT_REF_NONE || target->addresses_ ||
        operand->type_ != TYPE_STRING || operand->GetRefKind() != SCRIPT_REF_NONE)
      return false;
    auto* own = static_cast<QEN_String*>(target->data_);
    const auto* added = static_cast<const QEN_String*>(operand->data_);
    if (!own || !added || own == added) return false;
    AppendJoined(*own, *added);
    return true;
  }
};

// The translation of a text append, for the compact form's translator (a
// friend: it uses the translator's own emitters).
struct TextTranslation {
  // t += "ab" in a loop, a sentence of its own: one step that sets the
  // position and appends, or hands the sentence over.
  template <typename T>
  static bool Append(T& t, QEN_ScriptSentence* sentence, QEN_ScriptSentenceAssignation* assign,
                     const QEN_ScriptValue* constant, const Site& site) {
    const QEN_ScriptObjectProperty* target = t.PlainVariable(assign->target);
    if (t.function_ || !target) return false;
    Step step;
    step.kind = kTextAppend;
    step.subject = sentence;
    step.whole = constant;
    step.site = t.AddSite(site);
    // A text slot may hold anything when the run starts: the step checks.
    step.dst = static_cast<uint16_t>(t.SlotAt(target->GetPropertyIndex(), 1));
    t.Mention(target->GetPropertyIndex());
    t.Emit(step);
    return true;
  }

  // A one-step `+=` of one variable onto another (not a function's local):
  // when the check finds texts there, the step appends them itself.
  static bool Appends(const Step& step) {
    return step.kind == kCompound && step.checked && !step.local && step.op == SCRIPT_OP_ADD &&
           (step.a & kModeMask) == kSlot;
  }
  template <typename T>
  static void Operands(T& t, const Step& step) {
    if (t.function_ || !Appends(step)) return;
    t.out_.slot_text[step.dst] = 1;
    t.out_.slot_text[step.a & kIndexMask] = 1;
  }
  // A store is not checked: its target must hold a number when a run starts.
  static void KeepStored(ScriptCompactLoop& form) {
    for (const Step& step : form.steps) {
      if (step.kind == kStore && !step.local) form.slot_text[step.dst] = 0;
    }
  }
};

}  // namespace script_compact
