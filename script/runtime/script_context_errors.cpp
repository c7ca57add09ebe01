// QEN_ScriptContext: runtime errors. Every failure while a script runs is
// reported here by code: recorded in the script's error record, composed into
// one line with the state and program counter, and handed to the message
// hook. An error also drops the state frames and stops the frame loop.
#include <cstdio>

#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/script_frame.h"
#include "script/runtime/script_settings.h"

namespace {

// Texts by code; index 0 stands for the free text of code -1.
const char* const kErrorTexts[kScriptErrorLastCode + 1] = {
    nullptr,
    "The state to change not exists <%s>",
    "Index only on Lists and Strings",
    "Index out of bounds in <%s> with index <%s>",
    "Operation with an empty List",
    "Impossible writting in object property <%s>",
    "Function <%s> not exists with args number <%s>",
    "Impossible access from object property <%s>",
    "Attempt to call with null pointer class function <%s>",
    "The event to execute not exists <%s>",
    "Attempting for use a garbage value!",
    "Calling to function <%s> with bad argument number in obj <%s>",
    "IN Operation. Second value must be a list",
    "It's not a dictionary",
    "It's not a dictionary key",
    "Key <%s> not found in the dictionary",
    "Some function has returned a void value or you are reading from an unknown property",
    "Get of unknown property <%s>",
    "Division by zero",
    "function <%s> argument <%s> is null",
    "You can not access to this private value <%s>",
    "You can not access to this protected value <%s>",
    "You can not access to this private function <%s>",
    "You can not access to this protected function <%s>",
    "Type mismatch accesing to value - Type1:<%s> Type2:<%s>",
    "Attempt to call <%s> with arguments not in list",
    "State <%s> not found!",
    "Impossible to read from object localvar <%s>",
    "Function returns a value and declaration type is void",
    "Impossible to read from external <%s>",
    "Attempting to call the function <%s> with less arguments than needed <%s>",
    "Type mismatch accesing to a variable <%s>",
    "Operator <%s> not supported",
    "Function recursive level warning in <%s>",
    "Value should be a list in the expression",
    "Stack Overbound",
    "Constant declared <%s>",
    "Get of unknown param <%s>",
    "Access to global property <%s> should be done without reference",
    "Calling function <%s> with incorrect param number: <%s>",
};

// Fills up to two "%s" of a fixed text. Script texts are only ever arguments,
// never formats, and the result is cut to the buffer.
int32_t FillText(char* buffer, int32_t size, const char* text, const char* text1, const char* text2) {
  const char* fills[2] = {text1 ? text1 : "(null)", text2 ? text2 : "(null)"};
  int32_t used = 0;
  int fill = 0;
  for (const char* p = text; *p && used < size - 1; ++p) {
    if (p[0] == '%' && p[1] == 's' && fill < 2) {
      int n = std::snprintf(buffer + used, static_cast<size_t>(size - used), "%s", fills[fill++]);
      used = n < 0 ? used : (used + n >= size - 1 ? size - 1 : used + n);
      ++p;
      continue;
    }
    buffer[used++] = *p;
  }
  buffer[used] = 0;
  return used;
}

ScriptFrame* TopFrame(QEN_Array* frames) {
  if (!frames || frames->IsEmpty()) return nullptr;
  return static_cast<ScriptFrame*>(frames->Get(static_cast<int32_t>(frames->GetCount() - 1)));
}

}  // namespace

int32_t QEN_ScriptContext::FormatErrorText(char* buffer, int32_t size, int32_t code, const char* text1,
                                           const char* text2) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  if (code == SCRIPT_ERROR_TEXT) {
    if (!text2) return FillText(buffer, size, "%s", text1 ? text1 : "", nullptr);
    return FillText(buffer, size, "%s %s", text1 ? text1 : "", text2);
  }
  if (code < 1 || code > kScriptErrorLastCode) return 0;
  return FillText(buffer, size, kErrorTexts[code], text1, text2);
}

void QEN_ScriptContext::ReportError(QEN_Array* frames, int32_t code, const char* text1, const char* text2,
                                    bool warning) {
  if (GetScriptErrorsAsWarnings()) warning = true;
  // The rest of a failed sentence still evaluates: its follow-on faults are
  // not new ones.
  if (IsUnwindingError()) return;
  char message[kScriptErrorMessageSize];
  FormatErrorText(message, sizeof message, code, text1, text2);
  if (!warning) {
    leave_ = 1;
    stop_ = 1;
    SetLastErrorCode(code);
    if (run_->depth > 0) failed_ = 1;
    if (running_context_) {
      running_context_->leave_ = 1;
      running_context_->stop_ = 1;
      running_context_->SetLastErrorCode(code);
      if (running_context_->run_->depth > 0) running_context_->failed_ = 1;
    }
  }
  if (script_) {
    ScriptCompileErrorRecord& record = script_->GetErrorRecord();
    record.code = code;
    record.text = message;
    QEN_ScriptContext* running = running_context_ ? running_context_ : this;
    if (const ScriptDebugInfo* position = running->source_position_) {
      record.line = position->line;
      record.column = position->column;
      record.file = position->FileName();
      record.function = position->FunctionName();
      record.folder = position->PathName();
    }
  }
  // The line of an error on the state frames is the short one: they end with
  // it. They are dropped after the report, so its stack trace still shows
  // where the run was.
  const bool state_frames = frames && frames == frames_;
  EmitErrorMessage(!warning && state_frames ? nullptr : frames, message, warning);
  // The state stays current; without frames it runs nothing until it changes.
  if (!warning) DropStateFrames();
}

void QEN_ScriptContext::ReportErrorHere(int32_t code, const char* text1, const char* text2, bool warning) {
  ReportError(GetFrames(), code, text1, text2, warning);
}

void QEN_ScriptContext::EmitErrorMessage(QEN_Array* frames, const char* message, bool warning) {
  QEN_ScriptContext* running = running_context_ ? running_context_ : this;
  const char* state = running->current_state_ ? running->current_state_->GetName().CStr() : "";
  QEN_String line;
  if (ScriptFrame* top = TopFrame(frames)) {
    line.Format("STATE:%s - PC:%04d - REPCOUNT:%04d - REPCOND:%s - %s", state, top->program_counter,
                top->repeat_count, top->repeat_condition ? "yes" : "no", message);
  } else {
    line.Format("STATE:%s - %s", state, message);
  }
  MessageHook(line.CStr(), warning ? "Warning in " : "Error in ", true, !warning, nullptr);
}

QEN_String QEN_ScriptContext::DescribePosition(QEN_Array* frames) const {
  const char* state = current_state_ ? current_state_->GetName().CStr() : "";
  const char* object = class_ ? class_->GetResourceName().CStr() : "";
  QEN_String text;
  if (ScriptFrame* top = TopFrame(frames)) {
    text.Format("OBJ:%s - STATE:%s - PC:%04u - REPCOUNT:%04u - REPCOND:%s", object, state,
                static_cast<unsigned>(top->program_counter), static_cast<unsigned>(top->repeat_count),
                top->repeat_condition ? "Yes" : "No");
  } else if (class_) {
    text.Format("OBJ:%s - STATE:%s", object, state);
  } else {
    text.Format("STATE:%s", state);
  }
  return text;
}

// ---- Base versions of the diagnostic hooks ----

bool QEN_ScriptContext::SentenceHook(QEN_Array*, QEN_ScriptSentence*) { return true; }

void QEN_ScriptContext::MessageHook(const char*, const char*, bool, bool, QEN_String*) {}

void* QEN_ScriptContext::ProfileBegin(void*, const QEN_String&, bool) { return nullptr; }

void QEN_ScriptContext::ProfileEnd(void*) {}
