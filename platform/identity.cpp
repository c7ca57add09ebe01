#include "platform/identity.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace plat {

std::string UserName() {
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  const char* user = std::getenv("USER");
  return user ? user : "";
}

std::string ComputerName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

std::string MachineId() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    // The identifier is 32 hex digits; a longer first line is cut.
    std::ifstream file(path);
    std::string id(256, '\0');
    file.read(id.data(), static_cast<std::streamsize>(id.size()));
    id.resize(static_cast<size_t>(file.gcount()));
    id.resize(std::min(id.size(), id.find('\n')));
    while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back()))) id.pop_back();
    if (!id.empty()) return id;
  }
  return "";
}

bool FirstAdapter(std::string* mac, std::string* ip) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  std::string name;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK)) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
    if (link->sll_halen != 6) continue;
    bool zero = true;
    for (int i = 0; i < 6; ++i) zero = zero && link->sll_addr[i] == 0;
    if (zero) continue;
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", link->sll_addr[0], link->sll_addr[1],
                  link->sll_addr[2], link->sll_addr[3], link->sll_addr[4], link->sll_addr[5]);
    if (mac) *mac = text;
    name = a->ifa_name ? a->ifa_name : "";
    break;
  }
  if (ip) ip->clear();
  for (ifaddrs* a = list; a && !name.empty(); a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name || name != a->ifa_name) continue;
    char text[INET_ADDRSTRLEN];
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (ip && inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) *ip = text;
    break;
  }
  freeifaddrs(list);
  return !name.empty();
}

bool ParseLocaleName(const std::string& name, std::string* language, std::string* country) {
  if (name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0) {
    *language = "en";
    *country = "US";
    return true;
  }
  size_t i = 0;
  std::string lang, land;
  while (i < name.size() && std::isalpha(static_cast<unsigned char>(name[i])))
    lang += static_cast<char>(std::tolower(static_cast<unsigned char>(name[i++])));
  if (lang.empty()) return false;
  if (i < name.size() && name[i] == '_') {
    ++i;
    while (i < name.size() && std::isalpha(static_cast<unsigned char>(name[i])))
      land += static_cast<char>(std::toupper(static_cast<unsigned char>(name[i++])));
  }
  *language = lang;
  *country = land;
  return true;
}

void UserLocale(std::string* language, std::string* country) {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value && ParseLocaleName(value, language, country)) return;
  }
  *language = "en";
  *country = "US";
}

}  // namespace plat
