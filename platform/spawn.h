// Starting a program with an argument vector (no shell in between, so no
// argument is ever parsed as a command line) and waiting for its end.
#pragma once
#include <string>
#include <vector>

namespace plat {

// Runs path (searched on PATH when it has no "/") with the arguments after
// it; its exit status, or -1 when it could not be started.
int SpawnAndWait(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace plat
