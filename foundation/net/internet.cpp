#include "foundation/net/internet.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/core/engine_time.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "foundation/containers/qen_array.h"
#include "foundation/core/qen_thread.h"
#include "platform/web_request.h"

namespace {

// The request of an object that waits in the queue; never dereferenced.
plat::WebRequest* const kQueuedRequest = reinterpret_cast<plat::WebRequest*>(~uintptr_t{0});
constexpr uint32_t kPollMicroseconds = 10000;
// No query body grows past this, whatever the server sends.
constexpr uint32_t kMaxQueryBody = 256u << 20;

struct InternetService {
  int32_t start_count = 0;
  int32_t start_flags = 0;
  std::atomic<bool> asynchronous{false};
  QEN_ArrayCS queue;
  QEN_Thread worker;
  // Held while the worker finds the queue empty and suspends itself, and while
  // a request is queued and the worker woken, so no wake-up falls in between.
  CriticalSection wake_lock;

  InternetService() { wake_lock.Create(); }
};

// Built on first use and never destroyed: the worker may outlive static
// destruction order.
InternetService& Service() {
  static InternetService* service = new InternetService();
  return *service;
}

thread_local bool t_on_worker = false;

std::string NarrowText(const QEN_String& text) {
  if (!text.IsWide()) return std::string(text.CStr(), static_cast<size_t>(text.GetLength()));
  QEN_String copy(text);
  copy.ToNarrow();
  return std::string(copy.CStr(), static_cast<size_t>(copy.GetLength()));
}

// One header per line of the caller's text. For a POST the transport sends the
// body's true length itself, so a caller's Content-Length line is dropped.
std::vector<std::string> HeaderLines(const std::string& text, bool post) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    if (post && TextStartsWithNoCase(line.c_str(), "content-length")) continue;
    lines.push_back(line);
  }
  if (post && lines.empty()) lines.push_back("Content-Type: application/x-www-form-urlencoded");
  return lines;
}

int32_t SaturatingAdd(int32_t total, uint32_t n) {
  int64_t sum = int64_t{total} + n;
  return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

}  // namespace

// ---------------------------------------------------------------------------
// Service

bool Internet::Startup(int32_t flags) {
  InternetService& s = Service();
  // An Exit without its start left the count below 0: this start only pays it back.
  if (s.start_count < 0) {
    s.start_count++;
    return false;
  }
  if (s.start_count == 0) {
    s.start_flags = flags;
    if (flags & INTERNET_FLAG_ASYNC) {
      EnableMutitheading(true);
      if (!s.worker.HasThread()) {
        s.asynchronous = true;
        s.queue.EnableLock(true);
        if (s.worker.Start(&Internet::WorkerThread, nullptr)) {
          while (!s.worker.IsStarted()) USleep(100);
        } else {
          s.asynchronous = false;  // no thread: requests stay on the caller's thread
          s.queue.EnableLock(false);
        }
      }
    }
  }
  s.start_count++;
  return true;
}

void Internet::Shutdown(bool force) {
  InternetService& s = Service();
  s.start_count--;
  if (s.start_count != 0 && !force) return;
  if (s.worker.HasThread()) {
    // Asked under the wake lock, the stop cannot fall between the worker's
    // empty-queue test and its suspension; then wait for it outside the lock,
    // which the worker may still need.
    {
      CriticalSectionLock hold(s.wake_lock);
      s.worker.Stop(false);
    }
    s.worker.Stop(true);
    s.worker.Release();
  }
  s.queue.EnableLock(false);
  // What is still queued was never sent: end it unsent.
  for (uint32_t i = 0; i < s.queue.GetCount(); ++i) {
    auto* web = static_cast<Internet*>(s.queue.Get(static_cast<int32_t>(i)));
    web->SetRunning(false);
    web->FinishRequest();
    if (web->session_open_) {
      web->session_open_ = false;
      web->request_ = nullptr;
    }
  }
  s.queue.Free();
  bool counted_on = (s.start_flags & INTERNET_FLAG_ASYNC) != 0;
  s.asynchronous = false;
  s.start_count = 0;
  s.start_flags = 0;
  if (counted_on) EnableMutitheading(false);
}

bool Internet::IsAsynchronous() { return Service().asynchronous; }

// ---------------------------------------------------------------------------
// Object

Internet::Internet() {
  lock_.Create();
  handle_ = HandleRegister(this, kTypeMask);
}

Internet::~Internet() {
  Close();
  HandleUnregister(handle_);
  lock_.Destroy();
}

bool Internet::IsRunning() {
  CriticalSectionLock hold(lock_);
  return running_;
}

void Internet::SetRunning(bool running) {
  CriticalSectionLock hold(lock_);
  running_ = running;
}

bool Internet::KeepGoing(void* self) {
  auto* web = static_cast<Internet*>(self);
  if (!web->IsRunning()) return false;
  return !t_on_worker || Service().worker.IsActive();
}

void Internet::WaitForRequestEnd(uint32_t sleep_microseconds) const {
  while (HasRequest()) USleep(sleep_microseconds);
}

void Internet::Open(const QEN_String& agent) {
  if (IsAsynchronous()) WaitForRequestEnd(kPollMicroseconds);
  // A request still open on the caller's thread is ended rather than leaked.
  if (HasRequest() && !IsAsynchronous()) EndQuery();
  request_ = nullptr;
  agent_ = agent;
  session_open_ = true;
}

void Internet::Close() {
  if (IsAsynchronous() && HasRequest()) {
    SetRunning(false);
    WaitForRequestEnd(kPollMicroseconds);
    Service().queue.Remove(this);
  } else {
    EndQuery();
  }
  DeliverBody();
  if (session_open_) {
    session_open_ = false;
    request_ = nullptr;
  }
}

bool Internet::StartQuery(const QEN_String& url, Buffer* result, const QEN_String& header_text, Buffer* post_data) {
  if (!result) return false;
  // A request still under way ends first: its transfer buffer is about to be reused.
  if (HasRequest()) EndQuery();
  result->Allocate(0);
  return BeginRequest(url, result, header_text, post_data);
}

bool Internet::BeginRequest(const QEN_String& url, Buffer* result, const QEN_String& header_text,
                            Buffer* post_data) {
  // The caller may free its buffers while the worker runs: the transfer keeps
  // its own and finds the caller's again by handle when it delivers.
  target_ = result ? result->GetHandle() : 0;
  deliver_pending_ = result != nullptr;
  per_portion_ = !IsAsynchronous();
  transfer_.Allocate(0);
  result_ = &transfer_;
  post_data_ = nullptr;
  post_copy_.Allocate(0);
  if (post_data && post_data->size != 0) {
    if (!post_copy_.Allocate(post_data->size)) return false;
    memcpy(post_copy_.data, post_data->data, post_data->size);
    post_data_ = &post_copy_;
  }
  url_ = url;
  header_text_ = header_text;
  total_ = 0;
  available_ = 0;
  last_read_ = 0;
  digest_ = SHA1();  // each request gets its own digest
  last_complete_ = false;
  SetRunning(true);
  if (!IsAsynchronous()) return SendRequest();

  InternetService& s = Service();
  request_ = kQueuedRequest;
  CriticalSectionLock hold(s.wake_lock);
  s.queue.Push(this);
  if (s.worker.IsSuspended()) s.worker.Resume();
  return true;
}

int32_t Internet::NextQuery() {
  if (!HasRequest()) {
    DeliverBody();
    return 0;
  }
  if (IsAsynchronous()) return 1;
  return static_cast<int32_t>(ReadAvailable());
}

bool Internet::EndQuery() {
  if (HasRequest()) {
    SetRunning(false);
    if (!IsAsynchronous())
      FinishRequest();
    else
      WaitForRequestEnd(kPollMicroseconds);
  }
  DeliverBody();
  return true;
}

bool Internet::IsQueryInProcess() {
  if (HasRequest()) return true;
  DeliverBody();
  return false;
}

Buffer* Internet::LiveTarget() const {
  return target_ ? static_cast<Buffer*>(HandleLookup(target_, Buffer::kTypeMask)) : nullptr;
}

void Internet::DeliverPortion(uint32_t count) {
  if (Buffer* target = LiveTarget(); target && count != 0 && transfer_.size >= count) {
    uint32_t old_size = target->size;
    target->Grow(count);
    if (target->size == old_size + count)
      memcpy(target->data + old_size, transfer_.data + transfer_.size - count, count);
  }
  transfer_.Allocate(0);
}

void Internet::DeliverBody() {
  if (!deliver_pending_ || HasRequest()) return;
  deliver_pending_ = false;
  if (!per_portion_) {
    Buffer* target = LiveTarget();
    if (target && target->Allocate(transfer_.size) && transfer_.size != 0)
      memcpy(target->data, transfer_.data, transfer_.size);
  }
  transfer_.Allocate(0);
}

bool Internet::SendRequest() {
  std::string url = NarrowText(url_);
  bool post = post_data_ && post_data_->size != 0;
  plat::WebRequest* request = nullptr;
  if (session_open_ && FileSystemIsWebName(url.c_str())) {
    plat::WebRequestSpec spec;
    spec.url = url;
    spec.agent = NarrowText(agent_);
    spec.headers = HeaderLines(NarrowText(header_text_), post);
    spec.post = post;
    if (post) {
      spec.body = post_data_->data;
      spec.body_size = post_data_->size;
    }
    spec.keep_going = &Internet::KeepGoing;
    spec.user = this;
    request = new plat::WebRequest();
    if (!request->Open(spec)) {
      delete request;
      request = nullptr;
    }
  }
  // A queued request keeps its mark until FinishRequest, so the caller never
  // sees it end before its file and buffer are dealt with.
  if (request || request_.load() != kQueuedRequest) request_ = request;
  return request != nullptr;
}

uint32_t Internet::ReadAvailable() {
  plat::WebRequest* request = request_.load();
  if (!request || request == kQueuedRequest || !result_) return 0;
  uint32_t n = request->QueryDataAvailable();
  available_ = static_cast<int32_t>(n);
  if (n == 0) return 0;

  uint8_t* target = nullptr;
  uint32_t old_size = result_->size;
  if (download_file_) {
    if (result_->size < n && !result_->Allocate(n)) n = 0;
    target = result_->data;
  } else {
    if (n > kMaxQueryBody - old_size) {
      n = 0;
    } else {
      result_->Grow(n);
      if (result_->size != old_size + n) n = 0;  // the buffer could not grow
    }
    target = result_->data + old_size;
  }
  if (n == 0) {
    // No room for the round: the request ends here, incomplete.
    write_failed_ = true;
    SetRunning(false);
    return 0;
  }

  uint32_t remaining = n;
  uint8_t* at = target;
  while (remaining > 0 && IsRunning()) {
    uint32_t got = request->Read(at, remaining);
    if (got == 0) break;
    at += got;
    remaining -= got;
    last_read_ = static_cast<int32_t>(got);
    available_ = static_cast<int32_t>(remaining);
  }
  uint32_t read = n - remaining;
  total_ = SaturatingAdd(total_, read);
  // Only bytes that arrived count: a round cut short leaves no undefined bytes.
  digest_.Update(target, read);
  if (download_file_) {
    if (download_file_->WriteBytes(target, read) != read) {
      write_failed_ = true;
      SetRunning(false);
    }
    result_->Allocate(0);
  } else {
    if (remaining) result_->Resize(old_size + read);
    if (per_portion_) DeliverPortion(read);
  }
  return n;
}

bool Internet::FinishRequest() {
  plat::WebRequest* request = request_.load();
  if (result_) {
    digest_text_ = digest_.GetHex();
    if (download_file_) {
      FileSystemClose(download_file_);
      download_file_ = nullptr;
      transfer_.Allocate(0);
    }
    result_ = nullptr;
  }
  if (!request) return false;
  bool complete = false;
  if (request != kQueuedRequest) {
    int32_t status = request->GetStatus();
    complete = request->IsComplete() && status > 0 && status < 400 && !write_failed_;
    request->Close();
    delete request;
  }
  last_complete_ = complete;
  // The last touch of the object by the worker: the caller may free it now.
  request_ = nullptr;
  return true;
}

uint32_t Internet::WorkerThread(void*) {
  t_on_worker = true;
  InternetService& s = Service();
  while (s.worker.IsActive()) {
    Internet* web = nullptr;
    {
      CriticalSectionLock hold(s.wake_lock);
      web = static_cast<Internet*>(s.queue.Pop());  // the newest request first
      // Parks at the next IsActive; a worker already told to stop just ends.
      if (!web && s.worker.IsActive()) s.worker.Suspend();
    }
    if (!web) continue;
    web->SendRequest();  // also an ended one: it is still sent once
    while (web->IsRunning() && s.worker.IsActive() && web->ReadAvailable() != 0) {
    }
    web->FinishRequest();
  }
  s.worker.Exit(0);
  return 0;
}

bool Internet::StartDownload(const QEN_String& url, const QEN_String& file_name) {
  if (HasRequest()) EndQuery();
  File* file = FileSystemCreate("", NarrowText(file_name).c_str());
  if (!file) {
    Log("Internet::StartDownload -> Can't create filename <%s>", NarrowText(file_name).c_str());
    return false;
  }
  download_file_ = file;
  write_failed_ = false;
  if (BeginRequest(url, nullptr, QEN_String(), nullptr)) return true;
  result_ = nullptr;
  transfer_.Allocate(0);
  if (download_file_ == file) {
    FileSystemClose(file);
    download_file_ = nullptr;
  }
  return false;
}

bool Internet::Query(const QEN_String& url, Buffer* result, const QEN_String& header_text, Buffer* post_data) {
  std::string shown = plat::WebMaskCredentials(NarrowText(url));
  Log("Query %s", shown.c_str());
  if (!StartQuery(url, result, header_text, post_data)) return false;
  if (IsAsynchronous()) {
    WaitForRequestEnd(kPollMicroseconds);
  } else {
    Log("2Query %s", shown.c_str());
    while (HasRequest() && ReadAvailable() != 0) {
    }
  }
  Log("3Query %s", shown.c_str());
  EndQuery();
  return true;
}

bool Internet::Download(const QEN_String& url, const QEN_String& file_name) {
  if (!StartDownload(url, file_name)) return false;
  if (IsAsynchronous()) {
    WaitForRequestEnd(1000);
  } else {
    while (HasRequest() && ReadAvailable() != 0) {
    }
  }
  EndQuery();
  return !write_failed_;
}

int32_t Internet::GetBytesDownloaded() const { return HasRequest() ? total_.load() : 0; }

int32_t Internet::GetBytesToDownload(const QEN_String& url) {
  // The object's request slot would be taken: its own request comes first.
  if (HasRequest()) return -1;
  std::string text = NarrowText(url);
  if (!session_open_ || !FileSystemIsWebName(text.c_str())) return -1;
  plat::WebRequestSpec spec;
  spec.url = text;
  spec.agent = NarrowText(agent_);
  plat::WebRequest request;
  if (!request.Open(spec)) return -1;
  int32_t total = 0;
  uint8_t scratch[256];
  while (uint32_t n = request.QueryDataAvailable()) {
    total = SaturatingAdd(total, n);
    while (n > 0) {
      uint32_t got = request.Read(scratch, n < sizeof scratch ? n : sizeof scratch);
      if (got == 0) break;
      n -= got;
    }
  }
  return total;
}

QEN_String Internet::GetSHA1() const { return digest_text_; }

// ---------------------------------------------------------------------------
// The file system's web step

bool InternetFetchToFile(const char* url, const char* local_path) {
  if (!url || !local_path) return false;
  Internet web;
  web.Open("internet");
  bool downloaded = web.Download(url, local_path);
  bool complete = web.LastRequestComplete();
  web.Close();
  return downloaded && complete;
}
