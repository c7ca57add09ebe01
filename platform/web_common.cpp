#include "platform/web_common.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/shared_library.h"
#include "platform/web_request.h"

namespace plat {

namespace {

std::mutex g_settings_lock;

// Script tests run the program against servers with a certificate made at
// test time; this test switch names the file that trusts it.
WebSettings InitialSettings() {
  WebSettings settings;
  if (const char* ca = std::getenv("KOLVEN_TEST_CA_FILE"); ca && *ca) settings.ca_file = ca;
  // Script tests of failing servers wait briefly and cap bodies low.
  if (const char* ms = std::getenv("KOLVEN_TEST_NET_TIMEOUT_MS"); ms && std::atoi(ms) > 0) {
    settings.connect_timeout_ms = settings.stall_timeout_ms = std::atoi(ms);
    settings.total_timeout_ms = 10 * settings.stall_timeout_ms;
  }
  if (const char* cap = std::getenv("KOLVEN_TEST_WEB_MAX_BYTES"); cap && std::atoi(cap) > 0)
    settings.max_body_bytes = settings.max_download_bytes = static_cast<uint32_t>(std::atoi(cap));
  return settings;
}

const CurlCalls* g_curl = nullptr;

std::string FindCurlModule() {
#ifdef KOLVEN_CURL_MODULE
  return FindEngineModule("kolven_curl.so", KOLVEN_CURL_MODULE);
#else
  return FindEngineModule("kolven_curl.so", nullptr);
#endif
}

// Loaded once and kept: the libraries it brings are not unloaded.
const CurlCalls* LoadCurl() {
  const std::string path = FindCurlModule();
  if (path.empty()) return nullptr;
  void* module = OpenSharedLibrary(path.c_str(), nullptr);
  auto calls = module ? reinterpret_cast<const CurlCalls* (*)()>(SharedLibrarySymbol(module, "kolven_curl_calls"))
                      : nullptr;
  return calls ? calls() : nullptr;
}

WebSettings& Settings() {
  static WebSettings settings = InitialSettings();
  return settings;
}

}  // namespace

void WebSetSettings(const WebSettings& settings) {
  std::lock_guard<std::mutex> hold(g_settings_lock);
  Settings() = settings;
}

WebSettings WebGetSettings() {
  std::lock_guard<std::mutex> hold(g_settings_lock);
  return Settings();
}

bool WebGlobalInit() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    const CurlCalls* calls = LoadCurl();
    started = calls && calls->global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (started) g_curl = calls;
  });
  return started;
}

const CurlCalls& Curl() { return *g_curl; }

void WebApplyCommonOptions(CURL* easy) {
  WebSettings settings = WebGetSettings();
  Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.ca_file.empty()) {
    Curl().easy_setopt(easy, CURLOPT_CAINFO, settings.ca_file.c_str());
    Curl().easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  }
  Curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout_ms));
  // A transfer that moves no byte for the whole stall time is given up.
  long stall_seconds = (settings.stall_timeout_ms + 999) / 1000;
  Curl().easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  Curl().easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stall_seconds < 1 ? 1L : stall_seconds);
}

}  // namespace plat
