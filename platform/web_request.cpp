#include "platform/web_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/web_common.h"

namespace plat {

namespace {

bool StartsWithNoCase(const char* text, size_t length, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (length < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char a = text[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != prefix[i]) return false;
  }
  return true;
}

}  // namespace

struct WebRequest::Impl {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::vector<uint8_t> pending;
  size_t read_at = 0;
  bool head_done = false;
  bool saw_location = false;
  bool done = false;
  CURLcode result = CURLE_OK;
  int32_t status = 0;
  bool (*keep_going)(void*) = nullptr;
  void* user = nullptr;
  // The transfer is given up when no byte has moved either way for this long.
  std::chrono::milliseconds stall_limit{60000};
  std::chrono::steady_clock::time_point last_progress = std::chrono::steady_clock::now();
  curl_off_t moved = 0;

  size_t Ready() const { return pending.size() - read_at; }

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* r = static_cast<Impl*>(self);
    size_t n = size * count;
    if (r->read_at == r->pending.size()) {
      r->pending.clear();
      r->read_at = 0;
    }
    r->pending.insert(r->pending.end(), data, data + n);
    return n;
  }

  // A response head ends with an empty line; it is the final one unless it is a
  // redirect that will be followed (or an interim 1xx answer).
  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* r = static_cast<Impl*>(self);
    size_t n = size * count;
    if (StartsWithNoCase(data, n, "http/")) {
      r->saw_location = false;
    } else if (StartsWithNoCase(data, n, "location:")) {
      r->saw_location = true;
    } else if ((n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n')) {
      long code = 0;
      curl_easy_getinfo(r->easy, CURLINFO_RESPONSE_CODE, &code);
      bool redirect = code >= 300 && code < 400 && r->saw_location;
      if (code >= 200 && !redirect) {
        r->head_done = true;
        r->status = static_cast<int32_t>(code);
      }
    }
    return n;
  }

  static int OnProgress(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* r = static_cast<Impl*>(self);
    if (down + up != r->moved) {
      r->moved = down + up;
      r->last_progress = std::chrono::steady_clock::now();
    }
    return 0;
  }

  bool Stalled() const { return std::chrono::steady_clock::now() - last_progress > stall_limit; }

  void CollectEnd() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      done = true;
      result = message->data.result;
      long code = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
      if (code > 0) status = static_cast<int32_t>(code);
    }
  }

  // Runs the transfer until it ends, the cancel check says stop, or enough()
  // holds. Returns false when cancelled.
  template <class Enough>
  bool Drive(Enough enough) {
    while (!done && !enough()) {
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        done = true;
        result = CURLE_FAILED_INIT;
        break;
      }
      CollectEnd();
      if (done || enough()) break;
      if (keep_going && !keep_going(user)) return false;
      if (Stalled()) {
        done = true;
        result = CURLE_OPERATION_TIMEDOUT;
        break;
      }
      curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    }
    return true;
  }
};

WebRequest::WebRequest() = default;

WebRequest::~WebRequest() { Close(); }

bool WebRequest::Open(const WebRequestSpec& spec) {
  Close();
  if (!WebGlobalInit()) return false;
  impl_ = new Impl();
  Impl& r = *impl_;
  r.multi = curl_multi_init();
  r.easy = curl_easy_init();
  if (!r.multi || !r.easy) {
    Close();
    return false;
  }
  r.keep_going = spec.keep_going;
  r.user = spec.user;
  r.stall_limit = std::chrono::milliseconds(WebGetSettings().stall_timeout_ms);
  CURL* e = r.easy;
  WebApplyCommonOptions(e);
  curl_easy_setopt(e, CURLOPT_URL, spec.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  if (!spec.agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, spec.agent.c_str());
  for (const std::string& line : spec.headers) r.headers = curl_slist_append(r.headers, line.c_str());
  if (spec.post) {
    // The body goes at once: no waiting for a "100 Continue" some servers never send.
    r.headers = curl_slist_append(r.headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body_size));
    curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, spec.body ? reinterpret_cast<const char*>(spec.body) : "");
  }
  if (r.headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, r.headers);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, impl_);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, impl_);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, impl_);
  if (curl_multi_add_handle(r.multi, e) != CURLM_OK) {
    Close();
    return false;
  }
  r.Drive([&r] { return r.head_done || r.Ready() > 0; });
  if (r.head_done || r.Ready() > 0) return true;
  return r.done && r.result == CURLE_OK;
}

uint32_t WebRequest::QueryDataAvailable() {
  if (!impl_) return 0;
  Impl& r = *impl_;
  r.Drive([&r] { return r.Ready() > 0; });
  // Rounds stay within what the engine's 32-bit counters hold.
  return static_cast<uint32_t>(std::min<size_t>(r.Ready(), 1u << 30));
}

uint32_t WebRequest::Read(void* destination, uint32_t size) {
  if (!impl_ || !destination) return 0;
  Impl& r = *impl_;
  size_t n = std::min<size_t>(size, r.Ready());
  if (n) std::memcpy(destination, r.pending.data() + r.read_at, n);
  r.read_at += n;
  return static_cast<uint32_t>(n);
}


int32_t WebRequest::GetStatus() const { return impl_ ? impl_->status : 0; }

bool WebRequest::IsComplete() const { return impl_ && impl_->done && impl_->result == CURLE_OK; }

void WebRequest::Close() {
  if (!impl_) return;
  Impl& r = *impl_;
  if (r.multi && r.easy) curl_multi_remove_handle(r.multi, r.easy);
  if (r.easy) curl_easy_cleanup(r.easy);
  if (r.multi) curl_multi_cleanup(r.multi);
  curl_slist_free_all(r.headers);
  delete impl_;
  impl_ = nullptr;
}

std::string WebMaskCredentials(const std::string& url) {
  size_t scheme_end = url.find("://");
  size_t start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
  size_t end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string::npos || at < start || at >= end) return url;
  return url.substr(0, start) + "***" + url.substr(at);
}

}  // namespace plat
