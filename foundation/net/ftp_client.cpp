#include "foundation/net/ftp_client.h"

#include <string>
#include <vector>

#include "foundation/files/file_system.h"
#include "foundation/core/log.h"
#include "platform/ftp_session.h"

namespace {

// The server's reply area holds 256 bytes.
constexpr int kMaxDirectoryText = 255;

std::string Narrow(const QEN_String& text) {
  if (!text.IsWide()) return std::string(text.CStr(), static_cast<size_t>(text.GetLength()));
  QEN_String copy(text);
  copy.ToNarrow();
  return std::string(copy.CStr(), static_cast<size_t>(copy.GetLength()));
}

// Overwrites a secret before its memory goes back.
void Wipe(QEN_String& secret) {
  if (!secret.IsEmpty()) secret.Fill('\0');
  secret.Clear();
}

}  // namespace

FTPClient::FTPClient() {
  // Event arguments name the client by handle. It has no script-visible kind,
  // so its type mask is 0.
  handle_ = HandleRegister(this, 0);
}

FTPClient::~FTPClient() {
  delete connection_;
  connection_ = nullptr;
  Wipe(password);
  HandleUnregister(handle_);
}

bool FTPClient::Finish(uint32_t command, bool ok) {
  OnCommandFinished(command, ok ? 0 : 1);
  return ok;
}

void FTPClient::OnCommandFinished(uint32_t command, uint32_t failed) {
  if (!sink_) return;
  QEN_String text;
  text.Format("@P%u|@I%u|@I%u", handle_, command, failed);
  sink_->FireEvent(kEventCommandFinished, text);
}

bool FTPClient::Connect() {
  if (port == 0) port = 21;
  // A second connect replaces the first: the old connection is closed.
  delete connection_;
  connection_ = nullptr;
  auto* session = new plat::FtpSession();
  if (session->Connect(Narrow(host), port, Narrow(user), Narrow(password)))
    connection_ = session;
  else
    delete session;
  return Finish(FTP_COMMAND_INIT, connection_ != nullptr);
}

bool FTPClient::Disconnect() {
  if (!connection_) return false;
  connection_->Disconnect();
  OnCommandFinished(FTP_COMMAND_EXIT, 0);
  delete connection_;
  connection_ = nullptr;
  user.Clear();
  Wipe(password);
  host.Clear();
  port = 0;
  return true;
}

// The error number, and the server's refusal when it sent one. Only the reply
// is printed: the password never reaches the log.
void FTPClient::LogFailure() {
  uint32_t code = connection_->LastError();
  Log("FTP ERROR CODE: %x (%d)", code, static_cast<int>(code));
  if (code == plat::kFtpErrorExtended)
    Log("FTP EXTENDED ERROR CODE: %x (%s)", static_cast<unsigned>(connection_->LastReplyCode()),
        connection_->LastReplyText().c_str());
}

bool FTPClient::PutFile(const QEN_String& local_name, const QEN_String& remote_name) {
  if (!connection_) return false;
  bool ok = connection_->PutFile(Narrow(local_name), Narrow(remote_name));
  if (!ok) LogFailure();
  return Finish(FTP_COMMAND_PUT_FILE, ok);
}

bool FTPClient::GetFile(const QEN_String& remote_name, const QEN_String& local_name) {
  if (!connection_) return false;
  return Finish(FTP_COMMAND_GET_FILE, connection_->GetFile(Narrow(remote_name), Narrow(local_name)));
}

bool FTPClient::DeleteFile(const QEN_String& name) {
  if (!connection_) return false;
  return Finish(FTP_COMMAND_DELETE_FILE, connection_->DeleteFile(Narrow(name)));
}

bool FTPClient::RenameFile(const QEN_String& old_name, const QEN_String& new_name) {
  if (!connection_) return false;
  return Finish(FTP_COMMAND_RENAME_FILE, connection_->RenameFile(Narrow(old_name), Narrow(new_name)));
}

bool FTPClient::CreateDirectory(const QEN_String& name) {
  if (!connection_) return false;
  return Finish(FTP_COMMAND_CREATE_DIRECTORY, connection_->MakeDirectory(Narrow(name)));
}

bool FTPClient::RemoveDirectory(const QEN_String& name) {
  if (!connection_) return false;
  return Finish(FTP_COMMAND_REMOVE_DIRECTORY, connection_->RemoveDirectory(Narrow(name)));
}

bool FTPClient::SetDirectory(const QEN_String& name) {
  if (!connection_) return false;
  return Finish(FTP_COMMAND_SET_DIRECTORY, connection_->ChangeDirectory(Narrow(name)));
}

// The event comes first: its handlers still see the previous folder text. A
// failed query leaves that text as it was.
bool FTPClient::GetDirectory() {
  if (!connection_) return false;
  std::string folder;
  bool ok = connection_->GetCurrentDirectory(&folder) && folder.size() <= kMaxDirectoryText;
  OnCommandFinished(FTP_COMMAND_GET_DIRECTORY, ok ? 0 : 1);
  if (ok) currentDirectory_ = QEN_String(folder.c_str());
  return ok;
}

bool FTPClient::FindFiles(const QEN_String& pattern, uint32_t kinds, FTPFindCallback callback) {
  if (!connection_) return false;
  std::string text = Narrow(pattern);
  size_t slash = text.rfind('/');
  std::string folder = slash == std::string::npos ? "" : text.substr(0, slash + 1);
  std::string spec = slash == std::string::npos ? text : text.substr(slash + 1);
  if (spec.empty()) spec = "*";

  std::vector<plat::FtpEntry> entries;
  std::vector<const plat::FtpEntry*> matching;
  if (connection_->List(folder, &entries))
    for (const plat::FtpEntry& entry : entries)
      if (MatchFileSpec(entry.name.c_str(), spec.c_str())) matching.push_back(&entry);
  // Nothing that matches is a failed listing, as an empty find is.
  if (matching.empty()) return Finish(FTP_COMMAND_FIND_FILES, false);

  for (const plat::FtpEntry* entry : matching) {
    if (entry->name[0] == '.') continue;
    uint32_t flags = entry->directory ? FTP_FILE_DIRECTORY : FTP_FILE_NORMAL;
    if (!(flags & kinds)) continue;
    FTPFileInfo info;
    info.name = QEN_String(entry->name.c_str());
    info.flags = flags;
    info.size = entry->size;
    info.creationTime = entry->creation_time;
    info.lastWriteTime = entry->write_time;
    if (callback) callback(listingUserData, info);
  }
  return Finish(FTP_COMMAND_FIND_FILES, true);
}
