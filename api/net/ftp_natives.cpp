// The FTP family: FTP objects with their connection settings as properties,
// blocking commands that each report FTP_EVENT_COMMAND_FINISHED before they
// return, and the last listing as a list of six-value entries. FTP handles
// resolve through the handle table; a wrong one reports "FTP is Bad Pointer".
#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/net/internet_host.h"
#include "events/ftp_service.h"
#include "script/runtime/qen_script_value.h"

namespace {

using native_args::ReturnBool;
using native_args::Text;

FTP* FtpArg(QEN_Array* arguments, QEN_ScriptContext* context) {
  return Native_GetObjectAs<FTP>(context, native_args::Handle(arguments, 0), FTP::kTypeMask, "FTP");
}

QEN_ScriptValue* FTP_New(QEN_Array* arguments, QEN_ScriptContext* context) {
  InternetHost* host = GetInternetHost();
  const int32_t system = native_args::Value(arguments, 0) ? native_args::Int(arguments, 0) : FTP_SYSTEM_DEFAULT;
  FTP* ftp = host ? host->NewFTP(system, context) : nullptr;
  return native_args::ReturnHandle(context, ftp ? ftp->GetHandle() : 0);
}

QEN_ScriptValue* FTP_Delete(QEN_Array* arguments, QEN_ScriptContext* context) {
  InternetHost* host = GetInternetHost();
  if (FTP* ftp = FtpArg(arguments, context); ftp && host) host->DeleteFTP(ftp);
  return nullptr;
}

QEN_ScriptValue* FTP_Init(QEN_Array* arguments, QEN_ScriptContext* context) {
  FTP* ftp = FtpArg(arguments, context);
  return ReturnBool(context, ftp && ftp->Init());
}

QEN_ScriptValue* FTP_Exit(QEN_Array* arguments, QEN_ScriptContext* context) {
  if (FTP* ftp = FtpArg(arguments, context)) ftp->Exit();
  return nullptr;
}

// Commands of one text argument, and of two.
template <bool (FTP::*Command)(const QEN_String&)>
QEN_ScriptValue* FtpCommand1(QEN_Array* arguments, QEN_ScriptContext* context) {
  FTP* ftp = FtpArg(arguments, context);
  return ReturnBool(context, ftp && (ftp->*Command)(Text(arguments, 1)));
}

template <bool (FTP::*Command)(const QEN_String&, const QEN_String&)>
QEN_ScriptValue* FtpCommand2(QEN_Array* arguments, QEN_ScriptContext* context) {
  FTP* ftp = FtpArg(arguments, context);
  return ReturnBool(context, ftp && (ftp->*Command)(Text(arguments, 1), Text(arguments, 2)));
}

QEN_ScriptValue* FTP_GetDirectory(QEN_Array* arguments, QEN_ScriptContext* context) {
  FTP* ftp = FtpArg(arguments, context);
  return ReturnBool(context, ftp && ftp->GetDirectory());
}

template <uint32_t kKinds>
QEN_ScriptValue* FtpFind(QEN_Array* arguments, QEN_ScriptContext* context) {
  FTP* ftp = FtpArg(arguments, context);
  return ReturnBool(context, ftp && ftp->FindFiles(Text(arguments, 1), kKinds));
}

QEN_ScriptValue* FTP_SetProperty(QEN_Array* arguments, QEN_ScriptContext* context) {
  FTP* ftp = FtpArg(arguments, context);
  if (!ftp) return nullptr;
  const int32_t property = native_args::Int(arguments, 1);
  if (property == FTP_PORT)
    ftp->SetPort(native_args::Int(arguments, 2));
  else
    ftp->SetText(property, Text(arguments, 2));
  return nullptr;
}

QEN_ScriptValue* FileList(const FTP& ftp, QEN_ScriptContext* context) {
  QEN_ScriptList* list = nullptr;
  QEN_ScriptValue* result = native_args::ReturnList(context, &list);
  auto add_time = [&](uint64_t t, QEN_ScriptList* entry) {
    ScriptList_AddULong(static_cast<uint32_t>(t), static_cast<uint32_t>(t >> 32), entry, context);
  };
  for (const FTPFileInfo& file : ftp.Files()) {
    QEN_ScriptList* entry = ScriptList_AddList(list, context);
    ScriptList_AddString(file.name, entry, context);
    ScriptList_AddUInt(file.flags, entry, context);
    add_time(file.size, entry);
    add_time(file.creationTime, entry);
    add_time(file.lastWriteTime, entry);
    add_time(file.lastAccessTime, entry);
  }
  return result;
}

QEN_ScriptValue* FTP_GetProperty(QEN_Array* arguments, QEN_ScriptContext* context) {
  FTP* ftp = FtpArg(arguments, context);
  FTPClient* client = ftp ? ftp->Client() : nullptr;
  if (!client) return NewScriptValueFor(context);
  switch (native_args::Int(arguments, 1)) {
    case FTP_USER:
      return native_args::ReturnText(context, client->user);
    case FTP_PASSWORD:
      return native_args::ReturnText(context, client->password);
    case FTP_SERVER:
      return native_args::ReturnText(context, client->host);
    case FTP_PORT:
      return native_args::ReturnInt(context, client->port);
    case FTP_FILES:
      return FileList(*ftp, context);
    case FTP_DIRECTORY:
      return native_args::ReturnText(context, ftp->Directory());
    default:
      return NewScriptValueFor(context);
  }
}

// The object's event table when the event exists and argument 2 carries a
// script context; null otherwise.
EventManager* FtpEvents(QEN_Array* arguments, QEN_ScriptContext* context, int32_t* event,
                        QEN_ScriptContext** instance) {
  FTP* ftp = FtpArg(arguments, context);
  *event = native_args::Int(arguments, 1);
  QEN_ScriptValue* owner = native_args::Value(arguments, 2);
  *instance = owner ? owner->GetPointerContext() : nullptr;
  if (!ftp || !*instance || *event != FTP_EVENT_COMMAND_FINISHED) return nullptr;
  return &ftp->Events();
}

QEN_ScriptValue* FTP_AddEvent(QEN_Array* arguments, QEN_ScriptContext* context) {
  int32_t event = 0;
  QEN_ScriptContext* instance = nullptr;
  if (EventManager* events = FtpEvents(arguments, context, &event, &instance))
    events->AddEvent(event, instance, Text(arguments, 3));
  return nullptr;
}

QEN_ScriptValue* FTP_RemoveEvent(QEN_Array* arguments, QEN_ScriptContext* context) {
  int32_t event = 0;
  QEN_ScriptContext* instance = nullptr;
  if (EventManager* events = FtpEvents(arguments, context, &event, &instance)) events->RemoveEvent(event, instance);
  return nullptr;
}

constexpr native_args::NativeRow kFtpNatives[] = {
    {"FTP_New", FTP_New, 0, 1, TYPE_POINTER},
    {"FTP_Delete", FTP_Delete, 1, 1, TYPE_VOID},
    {"FTP_Init", FTP_Init, 1, 1, TYPE_BOOL},
    {"FTP_Exit", FTP_Exit, 1, 1, TYPE_VOID},
    {"FTP_PutFile", FtpCommand2<&FTP::PutFile>, 3, 3, TYPE_BOOL},
    {"FTP_GetFile", FtpCommand2<&FTP::GetFile>, 3, 3, TYPE_BOOL},
    {"FTP_DeleteFile", FtpCommand1<&FTP::DeleteFile>, 2, 2, TYPE_BOOL},
    {"FTP_RenameFile", FtpCommand2<&FTP::RenameFile>, 3, 3, TYPE_BOOL},
    {"FTP_CreateDirectory", FtpCommand1<&FTP::CreateDirectory>, 2, 2, TYPE_BOOL},
    {"FTP_RemoveDirectory", FtpCommand1<&FTP::RemoveDirectory>, 2, 2, TYPE_BOOL},
    {"FTP_SetDirectory", FtpCommand1<&FTP::SetDirectory>, 2, 2, TYPE_BOOL},
    {"FTP_GetDirectory", FTP_GetDirectory, 1, 1, TYPE_BOOL},
    {"FTP_FindFiles", FtpFind<FTP_FILE_NORMAL>, 2, 2, TYPE_LIST},
    {"FTP_FindFolders", FtpFind<FTP_FILE_DIRECTORY>, 2, 2, TYPE_LIST},
    {"FTP_SetProperty", FTP_SetProperty, 3, 3, TYPE_VOID},
    {"FTP_GetProperty", FTP_GetProperty, 2, 2, TYPE_VALUE},
    {"FTP_AddEvent", FTP_AddEvent, 4, 4, TYPE_VOID},
    {"FTP_RemoveEvent", FTP_RemoveEvent, 3, 3, TYPE_VOID},
};

// Left column of the table first, then the right one.
constexpr native_args::ConstantRow kFtpConstants[] = {
    {"FTP_EVENT_COMMAND_FINISHED", FTP_EVENT_COMMAND_FINISHED},
    {"FTP_SYSTEM_DEFAULT", FTP_SYSTEM_DEFAULT},
    {"FTP_SYSTEM_DROPBOX", FTP_SYSTEM_DROPBOX},
    {"FTP_SYSTEM_FTP", FTP_SYSTEM_FTP},
    {"FTP_USER", FTP_USER},
    {"FTP_PASSWORD", FTP_PASSWORD},
    {"FTP_SERVER", FTP_SERVER},
    {"FTP_PORT", FTP_PORT},
    {"FTP_FILES", FTP_FILES},
    {"FTP_DIRECTORY", FTP_DIRECTORY},
    {"FTP_COMMAND_INIT", FTP_COMMAND_INIT},
    {"FTP_COMMAND_EXIT", FTP_COMMAND_EXIT},
    {"FTP_COMMAND_PUT_FILE", FTP_COMMAND_PUT_FILE},
    {"FTP_COMMAND_GET_FILE", FTP_COMMAND_GET_FILE},
    {"FTP_COMMAND_DELETE_FILE", FTP_COMMAND_DELETE_FILE},
    {"FTP_COMMAND_RENAME_FILE", FTP_COMMAND_RENAME_FILE},
    {"FTP_COMMAND_CREATE_DIRECTORY", FTP_COMMAND_CREATE_DIRECTORY},
    {"FTP_COMMAND_REMOVE_DIRECTORY", FTP_COMMAND_REMOVE_DIRECTORY},
    {"FTP_COMMAND_SET_DIRECTORY", FTP_COMMAND_SET_DIRECTORY},
    {"FTP_COMMAND_GET_DIRECTORY", FTP_COMMAND_GET_DIRECTORY},
    {"FTP_COMMAND_FIND_FILES", FTP_COMMAND_FIND_FILES},
};

}  // namespace

void RegisterFTPNatives(NativeLibrary* library) {
  native_args::RegisterRows(library, kFtpNatives);
  native_args::RegisterConstants(library, kFtpConstants);
}
