// HTTP and HTTPS requests over libcurl, driven step by step: Open sends the
// request and waits for the response head, QueryDataAvailable waits for the
// next bytes of the body, Read takes them. The engine's transfer objects call
// these from the game thread or from their one worker thread.
//
// TLS certificates and host names are always verified; redirects are followed
// between http and https only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Settings shared by every web and FTP transfer started after the change.
struct WebSettings {
  // PEM file of trusted certificates used instead of the system's store; empty
  // for the system's store (tests trust their own certificate this way; the
  // test switch KOLVEN_TEST_CA_FILE gives the start value).
  std::string ca_file;
  // Giving up on a connection that does not open, on a transfer that has
  // moved no byte for this long, and on a web request that is not over after
  // the total time. The test switch KOLVEN_TEST_NET_TIMEOUT_MS sets the first
  // two, and the total to ten times that.
  int32_t connect_timeout_ms = 10000;
  int32_t stall_timeout_ms = 30000;
  int32_t total_timeout_ms = 60000;
  // The most a body may bring: gathered in memory, and written to a file or
  // counted (what the engine's 32-bit byte counters hold). A body over it
  // fails. The test switch KOLVEN_TEST_WEB_MAX_BYTES sets both.
  uint32_t max_body_bytes = 256u << 20;
  uint32_t max_download_bytes = 0x7FFFFFFFu;
};
void WebSetSettings(const WebSettings& settings);
WebSettings WebGetSettings();

struct WebRequestSpec {
  std::string url;  // absolute http:// or https:// URL
  std::string agent;
  // Request header lines, one "Name: value" each.
  std::vector<std::string> headers;
  // Sent as a POST body when post is true (its true length goes with it).
  bool post = false;
  const uint8_t* body = nullptr;
  size_t body_size = 0;
  // Polled while waiting for the network; returning false ends the wait as if
  // the body had ended.
  bool (*keep_going)(void* user) = nullptr;
  void* user = nullptr;
  // A response that announces more body bytes than this fails at once; 0 for
  // no announced limit (the caller counts what arrives).
  uint64_t max_bytes = 0;
};

// Why a request failed, for the caller's log line.
enum class WebFailure {
  kNone,
  kBadUrl,
  kHostNotFound,
  kRefused,
  kConnectTimeout,
  kStalled,
  kTimeout,
  kTls,
  kTruncated,
  kTooLarge,
  kCancelled,
  kOther,
};

class WebRequest {
 public:
  WebRequest();
  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // Sends the request and waits until the final response head (or the whole
  // response) is in. False when no response came: bad URL, refused or timed-out
  // connection, failed certificate check.
  bool Open(const WebRequestSpec& spec);
  // Body bytes ready to read, waiting for some when none are; 0 once the body
  // is complete, the connection broke or the cancel check asked to stop.
  uint32_t QueryDataAvailable();
  // Copies up to size ready bytes; returns how many.
  uint32_t Read(void* destination, uint32_t size);
  // HTTP status of the final response; 0 before a response head arrived.
  int32_t GetStatus() const;
  // True once the whole response has arrived (not broken, not cut short).
  bool IsComplete() const;
  // Set once the transfer has ended in failure (or the application's cancel
  // check ended it); kNone while it runs, when complete, or when only the
  // caller's keep_going stopped it.
  WebFailure GetFailure() const;
  // The failure in words ("connection refused", "transfer cut short after 500
  // of 1000 bytes", ...); empty without a failure.
  std::string GetFailureText() const;
  void Close();

  struct Impl;

 private:
  Impl* impl_ = nullptr;
};

// The URL with any "user:password@" part replaced by "***@", for log lines.
std::string WebMaskCredentials(const std::string& url);

}  // namespace plat
