// A whole listing as the host runs it, through the module's exports:
// FsFindFirst on the root, then FsFindNext until the end.
#pragma once

#include <string>
#include <vector>

namespace pagora {

// The names listed (reader text, as the ANSI exports give them), each with
// the host's separator in front, as the host passes a name back. Empty when
// the folder is disconnected or empty.
std::vector<std::string> ListRoot();

}  // namespace pagora
