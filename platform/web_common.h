// What the web and FTP transfers share: libcurl's one-time start, the settings
// and the options every transfer gets (verification, time-outs, trust store).
//
// libcurl and the TLS, Kerberos and LDAP libraries it brings take a good part
// of the program's start, so they live in a module of their own
// (kolven_curl.so beside the program), loaded by the first transfer; the
// transfers reach libcurl through the module's table of calls.
#pragma once
#include <curl/curl.h>

namespace plat {

// libcurl's calls the transfers use, as the module hands them out.
struct CurlCalls {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL* easy, CURLoption option, ...);
  CURLcode (*easy_getinfo)(CURL* easy, CURLINFO info, ...);
  CURLcode (*easy_perform)(CURL* easy);
  void (*easy_reset)(CURL* easy);
  void (*easy_cleanup)(CURL* easy);
  const char* (*easy_strerror)(CURLcode code);
  CURLM* (*multi_init)();
  CURLMcode (*multi_add_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_perform)(CURLM* multi, int* running);
  CURLMcode (*multi_poll)(CURLM* multi, curl_waitfd* extra, unsigned count, int timeout_ms, int* ready);
  CURLMsg* (*multi_info_read)(CURLM* multi, int* left);
  CURLMcode (*multi_cleanup)(CURLM* multi);
  curl_slist* (*slist_append)(curl_slist* list, const char* text);
  void (*slist_free_all)(curl_slist* list);
};

// Loads the module and starts libcurl once per process; false when either
// fails (the module missing or unloadable, libcurl not starting).
bool WebGlobalInit();
// The module's calls; only valid once WebGlobalInit has returned true.
const CurlCalls& Curl();
// Certificate checks on, no signals (transfers run on worker threads), the
// time-outs and trust file of the current settings.
void WebApplyCommonOptions(CURL* easy);

}  // namespace plat

// The module's one export: its table of calls.
extern "C" const plat::CurlCalls* kolven_curl_calls();
