// The HTTP client: transfer objects that GET or POST a URL into a Buffer or
// download it into a file, driven step by step by the caller or served by one
// worker thread shared by every object (chosen for the whole program when the
// service starts). The file system downloads web names through it.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/codecs/sha1.h"
#include "foundation/containers/buffer.h"
#include "foundation/core/critical_section.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"

class File;

namespace plat {
class WebRequest;
}

// Script constant: serve requests on the worker thread.
constexpr int32_t INTERNET_FLAG_ASYNC = 1;

class Internet {
 public:
  static constexpr uint64_t kTypeMask = 0x400;

  // Counted start and stop of the service; only the first start acts. A start
  // that only brings a count below 0 back up answers false.
  static bool Startup(int32_t flags);
  static void Shutdown(bool force);
  static bool IsAsynchronous();

  Internet();
  ~Internet();
  Internet(const Internet&) = delete;
  Internet& operator=(const Internet&) = delete;

  void Open(const QEN_String& agent);
  void Close();

  // result is required; header_text may be empty (lines separated by CR/LF)
  // and post_data null. A non-empty post_data makes the request a POST. The
  // body is gathered in the object's own buffer and reaches result on the
  // caller's thread (each portion in step-by-step mode, the whole body once the
  // worker is done otherwise), and only while result is still a live buffer;
  // post_data is copied at the start.
  bool StartQuery(const QEN_String& url, Buffer* result, const QEN_String& header_text, Buffer* post_data);
  int32_t NextQuery();
  // False when the request it ends (or the one that ended before) failed: not
  // sent, cut short, over the size limit, timed out or cancelled. A request
  // the caller ends early has not failed.
  bool EndQuery();
  // False once the request is over (its body then reaches the caller's buffer).
  bool IsQueryInProcess();
  bool StartDownload(const QEN_String& url, const QEN_String& file_name);
  int32_t NextDownload() { return NextQuery(); }
  bool EndDownload() { return EndQuery(); }
  // False when the request failed (see EndQuery); the bytes that arrived stay
  // in result or in the file.
  bool Query(const QEN_String& url, Buffer* result, const QEN_String& header_text, Buffer* post_data);
  bool Download(const QEN_String& url, const QEN_String& file_name);

  int32_t GetBytesDownloaded() const;
  // -1 when the URL cannot be read, the body breaks off or passes the download
  // limit, or while the object has a request of its own.
  int32_t GetBytesToDownload(const QEN_String& url);
  QEN_String GetSHA1() const;
  // True when the last finished request brought its whole body with a status
  // below 400 (and, for a download, all of it reached the file).
  bool LastRequestComplete() const { return last_complete_; }
  // Whether the last request failed, and why (the text of its log line
  // "Internet: <url> -> <cause>"); an error page is no failure.
  bool LastRequestFailed() const { return failed_; }
  const std::string& LastFailure() const { return failure_; }

  bool IsRunning();
  void SetRunning(bool running);

  // Request steps, shared by the caller-driven mode and the worker.
  bool SendRequest();
  uint32_t ReadAvailable();
  bool FinishRequest();
  static uint32_t WorkerThread(void* argument);

  EngineHandle GetHandle() const { return handle_; }

  uint64_t typeMask = kTypeMask;

 private:
  bool HasRequest() const { return request_.load() != nullptr; }
  void WaitForRequestEnd(uint32_t sleep_microseconds) const;
  bool BeginRequest(const QEN_String& url, Buffer* result, const QEN_String& header_text, Buffer* post_data);
  // Caller's thread: hands what the transfer gathered to the caller's buffer.
  void DeliverPortion(uint32_t count);
  void DeliverBody();
  Buffer* LiveTarget() const;
  static bool KeepGoing(void* self);
  // Records the first cause of the request's failure and logs it.
  void Fail(const std::string& cause);
  void LogOutcome(const char* what);

  // Spare room of a buffer this object grows, known by its block.
  struct Room {
    uint8_t* block = nullptr;
    uint32_t capacity = 0;
  };

  CriticalSection lock_;
  bool session_open_ = false;
  // Null, a live request, or the queued mark of a request the worker has not sent.
  std::atomic<plat::WebRequest*> request_{nullptr};
  bool running_ = false;
  int32_t available_ = 0;
  int32_t last_read_ = 0;
  std::atomic<int32_t> total_{0};
  // The transfer's own buffer, the caller's buffer by handle (0 for a
  // download), and whether the gathered body still waits for delivery.
  Buffer* result_ = nullptr;
  Buffer transfer_;
  EngineHandle target_ = 0;
  bool per_portion_ = false;
  bool deliver_pending_ = false;
  QEN_String url_;
  QEN_String header_text_;
  Buffer post_copy_;
  Buffer* post_data_ = nullptr;
  File* download_file_ = nullptr;
  bool write_failed_ = false;
  SHA1 digest_;
  QEN_String digest_text_;
  QEN_String agent_;
  bool last_complete_ = false;
  bool failed_ = false;
  std::string failure_;
  // Set by the caller's early end (EndQuery, Close), read by the worker.
  std::atomic<bool> caller_ended_{false};
  // Body bytes of this request, and the most it may bring.
  uint64_t received_ = 0;
  uint32_t cap_ = 0;
  Room transfer_room_, target_room_;
  EngineHandle handle_ = 0;
};

// The file system's download step (FileSystemSetWebFetch): a status of 400 or
// more, or a transfer cut short, counts as not found.
bool InternetFetchToFile(const char* url, const char* local_path);
