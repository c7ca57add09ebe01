// Fuzz target for HTTP responses: the input is the whole response (status
// line, head and body) that a server on 127.0.0.1 sends to every connection,
// read by the engine's HTTP client into a buffer. The proxy variables point
// at the same server, so a redirect the response asks for comes back here
// and never leaves the machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/containers/buffer.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "foundation/net/internet.h"
#include "platform/web_request.h"

namespace {

std::mutex g_lock;
std::string g_response;
int g_port = 0;

// Reads the request head (or gives up after a short wait), then answers.
void Serve(int client) {
  std::string request;
  char chunk[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < (1 << 16)) {
    pollfd ready{client, POLLIN, 0};
    if (poll(&ready, 1, 200) <= 0) break;
    ssize_t n = recv(client, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    request.append(chunk, static_cast<size_t>(n));
  }
  std::string response;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    response = g_response;
  }
  size_t sent = 0;
  while (sent < response.size()) {
    ssize_t n = send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  shutdown(client, SHUT_RDWR);
  close(client);
}

void RunServer(int listener) {
  for (;;) {
    int client = accept(listener, nullptr, nullptr);
    if (client >= 0) Serve(client);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MemInit();
  LogSetMode(LOG_MODE_FILE);
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    std::abort();
  g_port = ntohs(address.sin_port);
  std::string proxy = "http://127.0.0.1:" + std::to_string(g_port);
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
    setenv(name, proxy.c_str(), 1);
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  std::thread(RunServer, listener).detach();
  plat::WebSettings settings;
  settings.connect_timeout_ms = 1000;
  settings.stall_timeout_ms = 500;
  plat::WebSetSettings(settings);
  Internet::Startup(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_response.assign(reinterpret_cast<const char*>(data), size);
  }
  Internet web;
  web.Open("kolven-fuzz");
  Buffer body;
  std::string url = "http://127.0.0.1:" + std::to_string(g_port) + "/page";
  web.Query(url.c_str(), &body, "Accept: */*", nullptr);
  web.GetSHA1();
  web.Close();
  return 0;
}
