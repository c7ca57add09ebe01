#include "events/ftp_service.h"

#include <cstdio>

namespace {

// A listing larger than this is cut: the server decides how much it sends.
constexpr size_t kMaxFileEntries = 100000;

}  // namespace

FTP::FTP(int32_t system) : QEN_IUnknown(kTypeMask), system_(system) {
  events_.Init(1);
  if (system == FTP_SYSTEM_DEFAULT || system == FTP_SYSTEM_FTP) {
    client_ = std::make_unique<FTPClient>();
    client_->SetOwner(this);
  }
  handle_ = HandleRegister(this, kTypeMask);
}

FTP::~FTP() {
  // Destruction disconnects without an event.
  if (client_) {
    client_->SetEventSink(nullptr);
    client_->Disconnect();
  }
  connected_ = false;
  HandleUnregister(handle_);
}

bool FTP::Init() {
  if (!client_) {
    connected_ = false;
    return false;
  }
  // The forwarding is in place before connecting, so INIT reaches the scripts.
  client_->SetEventSink(this);
  connected_ = client_->Connect();
  return connected_;
}

void FTP::Exit() {
  if (!connected_) return;
  if (client_) {
    client_->SetEventSink(nullptr);  // EXIT never reaches the scripts
    client_->Disconnect();
  }
  connected_ = false;
}

bool FTP::PutFile(const QEN_String& local_name, const QEN_String& remote_name) {
  return client_ && client_->PutFile(local_name, remote_name);
}

bool FTP::GetFile(const QEN_String& remote_name, const QEN_String& local_name) {
  return client_ && client_->GetFile(remote_name, local_name);
}

bool FTP::DeleteFile(const QEN_String& name) { return client_ && client_->DeleteFile(name); }

bool FTP::RenameFile(const QEN_String& old_name, const QEN_String& new_name) {
  return client_ && client_->RenameFile(old_name, new_name);
}

bool FTP::CreateDirectory(const QEN_String& name) { return client_ && client_->CreateDirectory(name); }

bool FTP::RemoveDirectory(const QEN_String& name) { return client_ && client_->RemoveDirectory(name); }

bool FTP::SetDirectory(const QEN_String& name) { return client_ && client_->SetDirectory(name); }

bool FTP::GetDirectory() {
  if (!client_) return system_ == FTP_SYSTEM_DROPBOX;
  bool ok = client_->GetDirectory();
  // A failed query leaves no stale folder behind.
  directory_ = ok ? client_->GetCurrentDirectory() : QEN_String();
  return ok;
}

bool FTP::FindFiles(const QEN_String& pattern, uint32_t kinds) {
  files_.clear();
  return client_ && client_->FindFiles(pattern, kinds, &FTP::AddFileEntry);
}

void FTP::AddFileEntry(void* self, const FTPFileInfo& info) {
  auto* ftp = static_cast<FTP*>(self);
  if (ftp->files_.size() < kMaxFileEntries) ftp->files_.push_back(info);
}

bool FTP::SetText(int32_t property, const QEN_String& text) {
  if (!client_) return false;
  switch (property) {
    case FTP_USER:
      client_->user = text;
      return true;
    case FTP_PASSWORD:
      client_->password = text;
      return true;
    case FTP_SERVER:
      client_->host = text;
      return true;
    default:
      return false;
  }
}

bool FTP::SetPort(int32_t port) {
  if (!client_) return false;
  client_->port = port;
  return true;
}

void FTP::OnCommandFinished(uint32_t command, uint32_t failed) {
  QEN_String text;
  text.Format("@P%u|@I%u|@I%u", handle_, command, failed);
  events_.Fire(FTP_EVENT_COMMAND_FINISHED, text, false, 0);
}

void FTP::FireEvent(int32_t event, const QEN_String& argument_text) {
  unsigned client = 0, command = 0, failed = 0;
  if (event != FTPClient::kEventCommandFinished ||
      std::sscanf(argument_text.CStr(), "@P%u|@I%u|@I%u", &client, &command, &failed) != 3)
    return;
  OnCommandFinished(command, failed);
}
