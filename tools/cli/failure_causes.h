// The one cause of a failed command that the host can tell from what it
// knows without the plugin's help: the command and its flags, the listing,
// the local file and the name. The plugin's result stays as it is; only its
// explanation is narrowed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/cli/result_codes.h"
#include "tools/cli/session.h"

namespace pagora_cli {

struct TransferFacts {
  Direction direction = Direction::kDownload;
  bool resume = false;
  bool listed = false;  // the listing holds the entry's name
  std::string name;     // the entry's name on the reader
  std::string local;    // a download's target, an upload's source
};

// Whether `entries` holds `name`, letter case aside as the plugin finds it.
bool Listed(const std::vector<FolderEntry>& entries, const std::string& name);

// The size the listing gives `name`; 0 when it is not listed.
std::uint64_t ListedSize(const std::vector<FolderEntry>& entries, const std::string& name);

// The sentence for a transfer that ended with FS_FILE_* `code`, with the
// next step where one helps.
std::string TransferFailure(int code, const TransferFacts& facts);

// The sentence for a title that is not listed.
std::string NotListed(const std::string& name);

// The line "pagora-cli: WHAT: CAUSE", with the plugin's code name and
// number when `verbose`.
std::string FailureLine(const std::string& what, const std::string& cause, int code,
                        Direction direction, bool verbose);

}  // namespace pagora_cli
