#include "script/runtime/qen_script_object_body.h"

#include <new>

#include "foundation/files/file.h"
#include "script/runtime/program_handles.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/script_record_io.h"

namespace {
// A property record's value record (7), name (4), annotation (4), index (4) and two flags.
constexpr uint32_t kMinPropertyRecord = 21;
}  // namespace

QEN_ScriptObjectBody::QEN_ScriptObjectBody() { locals.SetCaseSensitive(false); }

QEN_ScriptObjectBody::~QEN_ScriptObjectBody() {
  ForgetProgramHandle(this);
  sentences.Free(DeleteSentenceCallback);
}

bool QEN_ScriptObjectBody::AddLocal(QEN_ScriptObjectProperty* local) {
  if (!local) return false;
  if (!locals.Add(local->GetName(), local)) return false;
  return ordered_locals.Push(local) >= 0;
}

QEN_ScriptObjectProperty* QEN_ScriptObjectBody::FindLocal(const QEN_String& local_name) const {
  return static_cast<QEN_ScriptObjectProperty*>(locals.Find(local_name));
}

void QEN_ScriptObjectBody::Save(File& stream, QEN_ScriptObject& owner) const {
  stream.WriteSizedString(name);
  stream.WriteByte(body_kind);
  stream.WriteInt(static_cast<int32_t>(locals.GetCount()));
  for (uint32_t i = 0; i < locals.GetCount(); ++i)
    static_cast<const QEN_ScriptObjectProperty*>(locals.GetValueAt(i))->SaveProperty(stream, &owner);
  stream.WriteInt(static_cast<int32_t>(ordered_locals.GetCount()));
  for (uint32_t i = 0; i < ordered_locals.GetCount(); ++i)
    stream.WriteSizedString(
        static_cast<const QEN_ScriptObjectProperty*>(ordered_locals.Get(static_cast<int32_t>(i)))->GetName());
  SaveSentenceList(stream, sentences, &owner);
}

bool QEN_ScriptObjectBody::Load(File& stream, QEN_ScriptObject& owner) {
  uint8_t kind;
  uint32_t count;
  if (!ScriptReadSizedString(stream, name) || !ScriptReadByte(stream, kind) ||
      !ScriptReadCount(stream, count, kMinPropertyRecord)) {
    ScriptLogBadRecord("body");
    return false;
  }
  body_kind = kind;
  // Values read inside the body resolve their references against its locals.
  owner.SetLoadingBody(this);
  for (uint32_t i = 0; i < count; ++i) {
    auto* local = new (std::nothrow) QEN_ScriptObjectProperty();
    if (!local) return false;
    if (!owner.AddLocal(local)) {
      delete local;
      return false;
    }
    if (!local->LoadProperty(stream, &owner)) return false;
    if (!locals.Add(local->GetName(), local)) return false;
  }
  if (!ScriptReadCount(stream, count, 4)) {
    ScriptLogBadRecord("body");
    return false;
  }
  ordered_locals.Clear();
  for (uint32_t i = 0; i < count; ++i) {
    QEN_String local_name;
    if (!ScriptReadSizedString(stream, local_name)) {
      ScriptLogBadRecord("body");
      return false;
    }
    QEN_ScriptObjectProperty* local = FindLocal(local_name);
    if (local && ordered_locals.Push(local) < 0) return false;
  }
  return ReadSentenceList(stream, sentences, &owner);
}

QEN_ScriptObjectState::QEN_ScriptObjectState(QEN_Script*) { body_kind = SCRIPT_BODY_STATE; }
