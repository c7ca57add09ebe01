// One FTP connection over libcurl, kept open between commands: log in, upload,
// download, list, and the one-line commands (delete, rename, folders). The
// session tracks the remote current folder itself and sends absolute paths,
// so every command sees the folder the last change of folder set.
//
// TLS is used whenever the server offers it (AUTH TLS), with the certificate
// checked; credentials go only to the server, never into a message.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Failure numbers in the Windows internet layer's numbering (the engine's log
// lines print them).
enum FtpError : uint32_t {
  kFtpErrorNone = 0,
  kFtpErrorFileNotFound = 2,  // the local file to upload is missing
  kFtpErrorWriteFault = 29,   // the local file could not be written
  kFtpErrorTimeout = 12002,
  kFtpErrorExtended = 12003,  // the server refused: see the reply
  kFtpErrorInternal = 12004,
  kFtpErrorNameNotResolved = 12007,
  kFtpErrorIncorrectPassword = 12014,
  kFtpErrorCannotConnect = 12029,
  kFtpErrorConnectionAborted = 12030,
  kFtpErrorInvalidCertificate = 12045,
  kFtpErrorNotConnected = 12111,
  kFtpErrorSecureChannel = 12157,
};

struct FtpEntry {
  std::string name;
  bool directory = false;
  uint64_t size = 0;
  // Windows file times (100 ns units since 1601, UTC); 0 when the listing has none.
  uint64_t write_time = 0;
  uint64_t creation_time = 0;
};

class FtpSession {
 public:
  FtpSession() = default;
  ~FtpSession();
  FtpSession(const FtpSession&) = delete;
  FtpSession& operator=(const FtpSession&) = delete;

  // Logs in (port 0 means 21) and keeps the connection. Replaces any earlier one.
  bool Connect(const std::string& host, int port, const std::string& user, const std::string& password);
  void Disconnect();
  bool IsConnected() const { return easy_ != nullptr; }

  bool PutFile(const std::string& local_path, const std::string& remote_name);
  // Replaces the local file only once the whole file has arrived.
  bool GetFile(const std::string& remote_name, const std::string& local_path);
  bool DeleteFile(const std::string& name);
  bool RenameFile(const std::string& old_name, const std::string& new_name);
  bool MakeDirectory(const std::string& name);
  bool RemoveDirectory(const std::string& name);
  bool ChangeDirectory(const std::string& name);
  // Asks the server for its current folder.
  bool GetCurrentDirectory(std::string* folder);
  // Entries of a remote folder ("" for the current one), without "." and "..".
  bool List(const std::string& folder, std::vector<FtpEntry>* entries);

  // Of the last failed operation.
  uint32_t LastError() const { return last_error_; }
  int32_t LastReplyCode() const { return reply_code_; }
  const std::string& LastReplyText() const { return reply_text_; }

  struct Transfer;

 private:
  bool Begin(const std::string& path);
  bool Run(Transfer& transfer);
  bool Quote(const std::vector<std::string>& commands);
  std::string AbsolutePath(const std::string& name) const;
  bool Fail(uint32_t error);

  void* easy_ = nullptr;
  std::string base_url_;
  std::string user_;
  std::string password_;
  std::string cwd_ = "/";
  std::string last_pwd_;  // folder named by the latest "257" reply
  uint32_t last_error_ = kFtpErrorNone;
  int32_t reply_code_ = 0;
  std::string reply_text_;
};

// Listing lines, as servers send them: an MLSD fact line, and the Unix "ls -l"
// line of LIST. False for lines that are not entries (totals, "." and "..",
// malformed text).
bool FtpParseMlsdLine(const std::string& line, FtpEntry* entry);
bool FtpParseListLine(const std::string& line, int current_year, FtpEntry* entry);
// Seconds since 1970 (UTC) as a Windows file time.
uint64_t FtpUnixToFileTime(int64_t seconds);

}  // namespace plat
