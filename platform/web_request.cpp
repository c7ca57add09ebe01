#include "platform/web_request.h"


#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/net_socket.h"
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
  WebFailure failure = WebFailure::kNone;
  std::string failure_text;
  char error_text[CURL_ERROR_SIZE] = {};
  // The transfer is given up when no byte has moved either way for this long.
  std::chrono::milliseconds stall_limit{30000};
  int32_t connect_limit_ms = 0, total_limit_ms = 0;
  std::chrono::steady_clock::time_point last_progress = std::chrono::steady_clock::now();
  curl_off_t moved = 0;
  uint64_t body_bytes = 0;  // delivered by the transfer so far

  size_t Ready() const { return pending.size() - read_at; }

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* r = static_cast<Impl*>(self);
    size_t n = size * count;
    if (r->read_at == r->pending.size()) {
      r->pending.clear();
      r->read_at = 0;
    }
    r->pending.insert(r->pending.end(), data, data + n);
    r->body_bytes += n;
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
      Curl().easy_getinfo(r->easy, CURLINFO_RESPONSE_CODE, &code);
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

  // Ends the transfer here with a failure of our own finding.
  void End(CURLcode code, WebFailure why, const std::string& text) {
    done = true;
    result = code;
    failure = why;
    failure_text = text;
  }

  void CollectEnd() {
    int left = 0;
    while (CURLMsg* message = Curl().multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      done = true;
      result = message->data.result;
      long code = 0;
      Curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
      if (code > 0) status = static_cast<int32_t>(code);
      if (result != CURLE_OK) Classify();
    }
  }

  // Puts the transfer's error into one of the causes a caller reports.
  void Classify() {
    std::string detail = error_text[0] ? error_text : Curl().easy_strerror(result);
    switch (result) {
      case CURLE_UNSUPPORTED_PROTOCOL:
      case CURLE_URL_MALFORMAT:
        failure = WebFailure::kBadUrl;
        failure_text = "bad URL: " + detail;
        break;
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
        failure = WebFailure::kHostNotFound;
        failure_text = "host not found";
        break;
      case CURLE_COULDNT_CONNECT: {
        long os_error = 0;
        Curl().easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_error);
        failure = WebFailure::kRefused;
        failure_text = os_error == ECONNREFUSED ? "connection refused" : "could not connect: " + detail;
        break;
      }
      case CURLE_OPERATION_TIMEDOUT: {
        curl_off_t connected = 0;
        Curl().easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
        if (connected == 0) {
          failure = WebFailure::kConnectTimeout;
          failure_text = "connect timed out after " + std::to_string(connect_limit_ms) + " ms";
        } else if (moved == 0 || std::chrono::steady_clock::now() - last_progress >= stall_limit) {
          failure = WebFailure::kStalled;
          failure_text = "no data for " + std::to_string(stall_limit.count()) + " ms";
        } else {
          failure = WebFailure::kTimeout;
          failure_text = "not over after " + std::to_string(total_limit_ms) + " ms";
        }
        break;
      }
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CACERT_BADFILE:
      case CURLE_SSL_ISSUER_ERROR:
      case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        failure = WebFailure::kTls;
        failure_text = "TLS verification failed: " + detail;
        break;
      case CURLE_SSL_CONNECT_ERROR:
        failure = WebFailure::kTls;
        failure_text = "TLS handshake failed: " + detail;
        break;
      case CURLE_FILESIZE_EXCEEDED:
        failure = WebFailure::kTooLarge;
        failure_text = "body too large: " + detail;
        break;
      case CURLE_ABORTED_BY_CALLBACK:
        failure = WebFailure::kCancelled;
        failure_text = "cancelled";
        break;
      case CURLE_PARTIAL_FILE:
      case CURLE_RECV_ERROR:
      case CURLE_GOT_NOTHING:
      case CURLE_BAD_CONTENT_ENCODING:
      case CURLE_HTTP2:
      case CURLE_HTTP2_STREAM:
      case CURLE_WEIRD_SERVER_REPLY: {
        curl_off_t announced = -1;
        Curl().easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        failure = WebFailure::kTruncated;
        failure_text = "transfer cut short after " + std::to_string(body_bytes) +
                       (announced >= 0 ? " of " + std::to_string(announced) : std::string()) + " bytes: " + detail;
        break;
      }
      default:
        failure = WebFailure::kOther;
        failure_text = detail;
        break;
    }
  }

  // Runs the transfer until it ends, the cancel check says stop, or enough()
  // holds. Returns false when cancelled.
  template <class Enough>
  bool Drive(Enough enough) {
    while (!done && !enough()) {
      int running = 0;
      if (Curl().multi_perform(multi, &running) != CURLM_OK) {
        End(CURLE_FAILED_INIT, WebFailure::kOther, "the transfer could not run");
        break;
      }
      CollectEnd();
      if (done || enough()) break;
      if (keep_going && !keep_going(user)) return false;
      if (NetCancelRequested()) {
        End(CURLE_ABORTED_BY_CALLBACK, WebFailure::kCancelled, "cancelled");
        break;
      }
      if (Stalled()) {
        End(CURLE_OPERATION_TIMEDOUT, WebFailure::kStalled,
            "no data for " + std::to_string(stall_limit.count()) + " ms");
        break;
      }
      Curl().multi_poll(multi, nullptr, 0, 50, nullptr);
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
  r.multi = Curl().multi_init();
  r.easy = Curl().easy_init();
  if (!r.multi || !r.easy) {
    Close();
    return false;
  }
  r.keep_going = spec.keep_going;
  r.user = spec.user;
  WebSettings settings = WebGetSettings();
  r.stall_limit = std::chrono::milliseconds(settings.stall_timeout_ms);
  r.connect_limit_ms = settings.connect_timeout_ms;
  r.total_limit_ms = settings.total_timeout_ms;
  CURL* e = r.easy;
  WebApplyCommonOptions(e);
  Curl().easy_setopt(e, CURLOPT_ERRORBUFFER, r.error_text);
  if (settings.total_timeout_ms > 0)
    Curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.total_timeout_ms));
  if (spec.max_bytes > 0) Curl().easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(spec.max_bytes));
  Curl().easy_setopt(e, CURLOPT_URL, spec.url.c_str());
  Curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  Curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  Curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  Curl().easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  if (!spec.agent.empty()) Curl().easy_setopt(e, CURLOPT_USERAGENT, spec.agent.c_str());
  for (const std::string& line : spec.headers) r.headers = Curl().slist_append(r.headers, line.c_str());
  if (spec.post) {
    // The body goes at once: no waiting for a "100 Continue" some servers never send.
    r.headers = Curl().slist_append(r.headers, "Expect:");
    Curl().easy_setopt(e, CURLOPT_POST, 1L);
    Curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body_size));
    Curl().easy_setopt(e, CURLOPT_COPYPOSTFIELDS, spec.body ? reinterpret_cast<const char*>(spec.body) : "");
  }
  if (r.headers) Curl().easy_setopt(e, CURLOPT_HTTPHEADER, r.headers);
  Curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
  Curl().easy_setopt(e, CURLOPT_WRITEDATA, impl_);
  Curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
  Curl().easy_setopt(e, CURLOPT_HEADERDATA, impl_);
  Curl().easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  Curl().easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
  Curl().easy_setopt(e, CURLOPT_XFERINFODATA, impl_);
  if (Curl().multi_add_handle(r.multi, e) != CURLM_OK) {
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

WebFailure WebRequest::GetFailure() const {
  if (!impl_ || !impl_->done || impl_->result == CURLE_OK) return WebFailure::kNone;
  return impl_->failure == WebFailure::kNone ? WebFailure::kOther : impl_->failure;
}

std::string WebRequest::GetFailureText() const {
  if (GetFailure() == WebFailure::kNone) return std::string();
  return impl_->failure_text.empty() ? std::string(Curl().easy_strerror(impl_->result)) : impl_->failure_text;
}

void WebRequest::Close() {
  if (!impl_) return;
  Impl& r = *impl_;
  if (r.multi && r.easy) Curl().multi_remove_handle(r.multi, r.easy);
  if (r.easy) Curl().easy_cleanup(r.easy);
  if (r.multi) Curl().multi_cleanup(r.multi);
  Curl().slist_free_all(r.headers);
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
