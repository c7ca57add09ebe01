// Who and where the engine runs: user and machine names, the machine's
// identifier, the first network adapter and the user's locale.
#pragma once
#include <string>

namespace plat {

std::string UserName();
std::string ComputerName();
// /etc/machine-id (or D-Bus's copy), without its line end; empty when neither
// exists. Never hand this out as it is: derive an application-specific value.
std::string MachineId();

// The first network adapter with a hardware address (loopback left out):
// "XX:XX:XX:XX:XX:XX" and its IPv4 address ("" without one). False when there
// is none.
bool FirstAdapter(std::string* mac, std::string* ip);

// Language ("de") and country ("AT") of a locale name such as "de_AT.UTF-8@euro";
// "C" and "POSIX" read as "en" and "US". False when the name gives no language.
bool ParseLocaleName(const std::string& name, std::string* language, std::string* country);
// The user's locale as the environment names it (LC_ALL, LC_MESSAGES, LANG,
// the first set one); "en", "US" when none is set.
void UserLocale(std::string* language, std::string* country);

}  // namespace plat
