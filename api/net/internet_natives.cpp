// The Internet family: HTTP and HTTPS queries into script buffers and
// downloads into files, stepped by the script or served by the shared worker
// once the service runs asynchronously. Internet and buffer handles resolve
// through the handle table; a wrong one reports "<Kind> is Bad Pointer".
#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/core/script_containers.h"
#include "api/net/internet_host.h"
#include "foundation/containers/buffer.h"
#include "foundation/core/log.h"
#include "foundation/net/internet.h"
#include "script/runtime/qen_script_value.h"

namespace {

using native_args::Int;
using native_args::ReturnBool;
using native_args::ReturnInt;
using native_args::Text;

Internet* InternetArg(QEN_Array* arguments, QEN_ScriptContext* context) {
  return Native_GetObjectAs<Internet>(context, native_args::Handle(arguments, 0), Internet::kTypeMask, "Internet");
}

// A buffer value gives its own record; a handle must be one of the script buffers.
Buffer* LiveScriptBuffer(QEN_ScriptValue* v) {
  if (!v) return nullptr;
  if (v->GetType() == TYPE_BUFFER) return v->GetBuffer();
  if (v->GetType() != TYPE_POINTER) return nullptr;
  Buffer* buffer = v->GetBuffer();
  return buffer && IsScriptBuffer(buffer) ? buffer : nullptr;
}

Buffer* QueryBufferArg(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context) {
  Buffer* buffer = LiveScriptBuffer(native_args::Value(arguments, i));
  if (!buffer) Native_ReportBadPointer(context, "Buffer");
  return buffer;
}

// The optional post data: missing, or a null value, means none; *bad after a report.
Buffer* QueryPostArg(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context, bool* bad) {
  QEN_ScriptValue* v = native_args::Value(arguments, i);
  if (!v || v->GetType() == TYPE_UNDEFINED || (v->GetType() != TYPE_BUFFER && v->GetUInt() == 0)) return nullptr;
  Buffer* buffer = QueryBufferArg(arguments, i, context);
  *bad = buffer == nullptr;
  return buffer;
}

QEN_ScriptValue* Internet_Init(QEN_Array* arguments, QEN_ScriptContext* context) {
  return ReturnBool(context, Internet::Startup(Int(arguments, 0)));
}

QEN_ScriptValue* Internet_Exit(QEN_Array*, QEN_ScriptContext*) {
  Internet::Shutdown(false);
  return nullptr;
}

QEN_ScriptValue* Internet_Open(QEN_Array* arguments, QEN_ScriptContext* context) {
  InternetHost* host = GetInternetHost();
  Internet* internet = host ? host->NewInternet(context) : nullptr;
  if (internet) internet->Open(Text(arguments, 0));
  return native_args::ReturnHandle(context, internet ? internet->GetHandle() : 0);
}

QEN_ScriptValue* Internet_Close(QEN_Array* arguments, QEN_ScriptContext*) {
  auto* internet = static_cast<Internet*>(HandleLookup(native_args::Handle(arguments, 0), Internet::kTypeMask));
  if (InternetHost* host = GetInternetHost())
    host->DeleteInternet(internet);
  else if (!internet)
    Log("Internet_Delete :: handle it was deleted!");
  return nullptr;
}

// The query's arguments: the object, the result buffer, and the optional
// headers and post data. False (after the report) when one is wrong.
struct QueryArgs {
  Internet* internet = nullptr;
  Buffer* result = nullptr;
  Buffer* post = nullptr;
};

bool ReadQueryArgs(QEN_Array* arguments, QEN_ScriptContext* context, QueryArgs* out) {
  out->internet = InternetArg(arguments, context);
  if (!out->internet) return false;
  out->result = QueryBufferArg(arguments, 2, context);
  if (!out->result) return false;
  bool bad = false;
  out->post = QueryPostArg(arguments, 4, context, &bad);
  return !bad;
}

QEN_ScriptValue* Internet_StartQuery(QEN_Array* arguments, QEN_ScriptContext* context) {
  QueryArgs a;
  if (!ReadQueryArgs(arguments, context, &a)) return ReturnInt(context, 0);
  bool ok = a.internet->StartQuery(Text(arguments, 1), a.result, Text(arguments, 3), a.post);
  return ReturnInt(context, ok ? 1 : 0);
}

QEN_ScriptValue* Internet_Query(QEN_Array* arguments, QEN_ScriptContext* context) {
  QueryArgs a;
  if (!ReadQueryArgs(arguments, context, &a)) return ReturnInt(context, 0);
  bool ok = a.internet->Query(Text(arguments, 1), a.result, Text(arguments, 3), a.post);
  return ReturnInt(context, ok ? 1 : 0);
}

template <int32_t (Internet::*Step)()>
QEN_ScriptValue* InternetStep(QEN_Array* arguments, QEN_ScriptContext* context) {
  Internet* internet = InternetArg(arguments, context);
  return ReturnInt(context, internet ? (internet->*Step)() : 0);
}

// Ending answers 1, or 0 when the request failed (cut short, over the limit,
// timed out); a wrong handle gives the neutral 0.
QEN_ScriptValue* Internet_EndQuery(QEN_Array* arguments, QEN_ScriptContext* context) {
  Internet* internet = InternetArg(arguments, context);
  return ReturnInt(context, internet && internet->EndQuery() ? 1 : 0);
}

QEN_ScriptValue* Internet_IsQueryInProcess(QEN_Array* arguments, QEN_ScriptContext* context) {
  Internet* internet = InternetArg(arguments, context);
  return ReturnInt(context, internet && internet->IsQueryInProcess() ? 1 : 0);
}

QEN_ScriptValue* Internet_StartDownload(QEN_Array* arguments, QEN_ScriptContext* context) {
  Internet* internet = InternetArg(arguments, context);
  return ReturnInt(context, internet && internet->StartDownload(Text(arguments, 1), Text(arguments, 2)) ? 1 : 0);
}

QEN_ScriptValue* Internet_Download(QEN_Array* arguments, QEN_ScriptContext* context) {
  Internet* internet = InternetArg(arguments, context);
  return ReturnInt(context, internet && internet->Download(Text(arguments, 1), Text(arguments, 2)) ? 1 : 0);
}

QEN_ScriptValue* Internet_GetBytesDownloaded(QEN_Array* arguments, QEN_ScriptContext* context) {
  Internet* internet = InternetArg(arguments, context);
  return native_args::ReturnUInt(context, internet ? static_cast<uint32_t>(internet->GetBytesDownloaded()) : 0);
}

QEN_ScriptValue* Internet_GetBytesToDownload(QEN_Array* arguments, QEN_ScriptContext* context) {
  Internet* internet = InternetArg(arguments, context);
  int32_t count = internet ? internet->GetBytesToDownload(Text(arguments, 1)) : -1;
  return native_args::ReturnUInt(context, static_cast<uint32_t>(count));
}

QEN_ScriptValue* Internet_GetSHA1(QEN_Array* arguments, QEN_ScriptContext* context) {
  Internet* internet = InternetArg(arguments, context);
  return native_args::ReturnText(context, internet ? internet->GetSHA1() : QEN_String());
}

constexpr native_args::NativeRow kInternetNatives[] = {
    {"Internet_Init", Internet_Init, 1, 1, TYPE_BOOL},
    {"Internet_Exit", Internet_Exit, 0, 0, TYPE_VOID},
    {"Internet_Open", Internet_Open, 1, 1, TYPE_POINTER},
    {"Internet_Close", Internet_Close, 1, 1, TYPE_VOID},
    {"Internet_StartQuery", Internet_StartQuery, 3, 5, TYPE_INT},
    {"Internet_NextQuery", InternetStep<&Internet::NextQuery>, 1, 1, TYPE_INT},
    {"Internet_EndQuery", Internet_EndQuery, 1, 1, TYPE_INT},
    {"Internet_IsQueryInProcess", Internet_IsQueryInProcess, 1, 1, TYPE_INT},
    {"Internet_StartDownload", Internet_StartDownload, 3, 3, TYPE_INT},
    {"Internet_NextDownload", InternetStep<&Internet::NextDownload>, 1, 1, TYPE_INT},
    {"Internet_EndDownload", Internet_EndQuery, 1, 1, TYPE_INT},
    {"Internet_Download", Internet_Download, 3, 3, TYPE_INT},
    {"Internet_Query", Internet_Query, 3, 5, TYPE_INT},
    {"Internet_GetBytesDownloaded", Internet_GetBytesDownloaded, 1, 1, TYPE_UINT},
    {"Internet_GetBytesToDownload", Internet_GetBytesToDownload, 2, 2, TYPE_UINT},
    {"Internet_GetSHA1", Internet_GetSHA1, 1, 1, TYPE_STRING},
};

constexpr native_args::ConstantRow kInternetConstants[] = {
    {"INTERNET_FLAG_ASYNC", INTERNET_FLAG_ASYNC},
};

}  // namespace

void RegisterInternetNatives(NativeLibrary* library) {
  native_args::RegisterRows(library, kInternetNatives);
  native_args::RegisterConstants(library, kInternetConstants);
}
