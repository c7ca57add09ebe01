#include "foundation/net/internet.h"

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/containers/qen_array.h"
#include "foundation/core/engine_time.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "foundation/core/qen_thread.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "platform/web_request.h"

namespace {

// The request of an object that waits in the queue; never dereferenced.
plat::WebRequest* const kQueuedRequest = reinterpret_cast<plat::WebRequest*>(~uintptr_t{0});
constexpr uint32_t kPollMicroseconds = 10000;
// The smallest block a growing body gets.
constexpr uint32_t kFirstRoom = 4096;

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

// Makes room for needed bytes in the buffer's block, leaving its size alone.
// The block grows by doubling (never past cap, unless needed is), so a body
// that comes in many portions is copied a logarithmic number of times. The
// room is trusted only while the buffer still has the block it was given.
bool ReserveRoom(Buffer* buffer, uint8_t** room_block, uint32_t* room_capacity, uint32_t needed, uint32_t cap) {
  uint32_t have = buffer->size;
  if (buffer->data && buffer->data == *room_block && malloc_usable_size(buffer->data) >= *room_capacity)
    have = std::max(have, *room_capacity);
  if (!buffer->data) have = 0;
  if (needed <= have) return true;
  uint64_t want = std::max<uint64_t>({needed, uint64_t{have} * 2, kFirstRoom});
  if (want > cap) want = std::max(needed, cap);
  void* block = MemResize(buffer->data, static_cast<size_t>(want));
  if (!block) return false;
  buffer->data = static_cast<uint8_t*>(block);
  *room_block = buffer->data;
  *room_capacity = static_cast<uint32_t>(want);
  return true;
}

// Gives a grown block back its spare room once the body is over.
void TrimToSize(Buffer* buffer) {
  if (!buffer->data) return;
  if (buffer->size == 0) {
    MemFree(buffer->data);
    buffer->data = nullptr;
    return;
  }
  if (malloc_usable_size(buffer->data) <= buffer->size) return;
  if (void* block = MemResize(buffer->data, buffer->size)) buffer->data = static_cast<uint8_t*>(block);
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
    if (!web->caller_ended_) web->Fail("not sent: the service stopped");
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
    caller_ended_ = true;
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
  failed_ = false;
  failure_.clear();
  caller_ended_ = false;
  received_ = 0;
  plat::WebSettings settings = plat::WebGetSettings();
  cap_ = download_file_ ? settings.max_download_bytes : settings.max_body_bytes;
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
    {
      CriticalSectionLock hold(lock_);
      caller_ended_ = true;
      running_ = false;
    }
    if (!IsAsynchronous())
      FinishRequest();
    else
      WaitForRequestEnd(kPollMicroseconds);
  }
  DeliverBody();
  return !failed_;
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
    if (count <= UINT32_MAX - old_size &&
        ReserveRoom(target, &target_room_.block, &target_room_.capacity, old_size + count, cap_)) {
      memcpy(target->data + old_size, transfer_.data + transfer_.size - count, count);
      target->size = old_size + count;
    }
  }
  // The transfer's block stays for the next portion.
  transfer_.size = 0;
}

void Internet::DeliverBody() {
  if (!deliver_pending_ || HasRequest()) return;
  deliver_pending_ = false;
  Buffer* target = LiveTarget();
  if (per_portion_) {
    if (target && target->data == target_room_.block) TrimToSize(target);
  } else if (target) {
    // The gathered block itself becomes the caller's.
    TrimToSize(&transfer_);
    target->Allocate(0);
    target->data = transfer_.data;
    target->size = transfer_.size;
    transfer_.data = nullptr;
    transfer_.size = 0;
  }
  target_room_ = Room();
  transfer_.Allocate(0);
}

void Internet::Fail(const std::string& cause) {
  if (failed_) return;
  failed_ = true;
  failure_ = cause;
  LogOutcome(cause.c_str());
}

void Internet::LogOutcome(const char* what) {
  std::string shown = plat::WebMaskCredentials(NarrowText(url_));
  Log("Internet: %s -> %s", shown.c_str(), what);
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
    spec.max_bytes = cap_;
    request = new plat::WebRequest();
    if (!request->Open(spec)) {
      std::string why = request->GetFailureText();
      if (!caller_ended_) Fail(why.empty() ? "the request could not be sent" : why);
      delete request;
      request = nullptr;
    }
  } else if (!caller_ended_) {
    Fail(session_open_ ? "not an http:// or https:// URL" : "the object was not opened");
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

  // Every mode has its limit: a body over it fails rather than being cut.
  if (received_ + n > cap_) {
    Fail("body over the limit of " + std::to_string(cap_) + " bytes");
    SetRunning(false);
    return 0;
  }
  // A download's portion goes to the file and the block is used again.
  uint32_t old_size = download_file_ ? 0 : result_->size;
  if (n > UINT32_MAX - old_size ||
      !ReserveRoom(result_, &transfer_room_.block, &transfer_room_.capacity, old_size + n, cap_)) {
    Fail("no memory for the body");
    SetRunning(false);
    return 0;
  }
  uint8_t* target = result_->data + old_size;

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
  received_ += read;
  result_->size = old_size + read;
  total_ = SaturatingAdd(total_, read);
  // Only bytes that arrived count: a round cut short leaves no undefined bytes.
  digest_.Update(target, read);
  if (download_file_) {
    if (download_file_->WriteBytes(target, read) != read) {
      write_failed_ = true;
      Fail("the file could not be written");
      SetRunning(false);
    }
    result_->size = 0;
  } else if (per_portion_) {
    DeliverPortion(read);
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
    bool whole = request->IsComplete();
    if (!failed_) {
      std::string why = request->GetFailureText();
      if (!why.empty())
        Fail(why);
      else if (!whole && !caller_ended_)
        Fail("ended before the body was complete");
    }
    // An error page is a body like any other; the log still says so.
    if (whole && status >= 400) LogOutcome(("HTTP status " + std::to_string(status)).c_str());
    complete = whole && status > 0 && status < 400 && !write_failed_ && !failed_;
    request->Close();
    delete request;
  }
  transfer_room_ = Room();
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
  return EndQuery();
}

bool Internet::Download(const QEN_String& url, const QEN_String& file_name) {
  if (!StartDownload(url, file_name)) return false;
  if (IsAsynchronous()) {
    WaitForRequestEnd(1000);
  } else {
    while (HasRequest() && ReadAvailable() != 0) {
    }
  }
  return EndQuery();
}

int32_t Internet::GetBytesDownloaded() const { return HasRequest() ? total_.load() : 0; }

int32_t Internet::GetBytesToDownload(const QEN_String& url) {
  // The object's request slot would be taken: its own request comes first.
  if (HasRequest()) return -1;
  std::string text = NarrowText(url);
  if (!session_open_ || !FileSystemIsWebName(text.c_str())) return -1;
  uint32_t cap = plat::WebGetSettings().max_download_bytes;
  std::string shown = plat::WebMaskCredentials(text);
  plat::WebRequestSpec spec;
  spec.url = text;
  spec.agent = NarrowText(agent_);
  spec.max_bytes = cap;
  plat::WebRequest request;
  if (!request.Open(spec)) {
    std::string why = request.GetFailureText();
    Log("Internet: %s -> %s", shown.c_str(), why.empty() ? "the request could not be sent" : why.c_str());
    return -1;
  }
  uint64_t total = 0;
  uint8_t scratch[256];
  while (uint32_t n = request.QueryDataAvailable()) {
    // An endless body ends at the limit, as a failure.
    if (total + n > cap) {
      Log("Internet: %s -> body over the limit of %u bytes", shown.c_str(), cap);
      return -1;
    }
    total += n;
    while (n > 0) {
      uint32_t got = request.Read(scratch, n < sizeof scratch ? n : sizeof scratch);
      if (got == 0) break;
      n -= got;
    }
  }
  if (!request.IsComplete()) {
    std::string why = request.GetFailureText();
    Log("Internet: %s -> %s", shown.c_str(), why.empty() ? "ended before the body was complete" : why.c_str());
    return -1;
  }
  return static_cast<int32_t>(total);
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
