// A new private folder under the system's temporary folder, for copies the
// host makes on the user's behalf (open, get NAME -).
#pragma once

#include <string>

namespace pagora_cli {

// Makes "<temp>/<prefix>XXXXXX" with a free suffix; gives its path in UTF-8,
// empty when none can be made.
std::string MakeTemporaryFolder(const std::string& prefix);

}  // namespace pagora_cli
