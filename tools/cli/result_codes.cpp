/*
 * Maps the plugin's FS_FILE_* transfer results to exit statuses and user messages, and builds the
 * exit status table for --help. kResults is indexed directly by result code, so its rows must stay
 * in code order; DescribeResult and ExitStatusTable both rely on that.
 */
#include "tools/cli/result_codes.h"

#include "plugin/fs_api.h"

namespace pagora_cli {

namespace {

// Row n describes code n. Its status is 10 plus the code, e.g. FS_FILE_NOTFOUND gives 12.
constexpr ResultInfo kResults[] = {
    {kExitOk, "FS_FILE_OK", "done"},
    {kExitResultBase + FS_FILE_EXISTS, "FS_FILE_EXISTS", "the target already exists (--overwrite replaces it)"},
    {kExitResultBase + FS_FILE_NOTFOUND, "FS_FILE_NOTFOUND", "not found"},
    {kExitResultBase + FS_FILE_READERROR, "FS_FILE_READERROR",
     "the reader stopped answering during the transfer"},
    {kExitResultBase + FS_FILE_WRITEERROR, "FS_FILE_WRITEERROR",
     "the local file could not be written (disk full or read-only?)"},
    {kExitResultBase + FS_FILE_USERABORT, "FS_FILE_USERABORT", "aborted"},
    {kExitResultBase + FS_FILE_NOTSUPPORTED, "FS_FILE_NOTSUPPORTED", "not supported"},
};

constexpr const char* kNoRoomOnTheReader = "the reader has no room for the book";

constexpr int kResultCount = static_cast<int>(sizeof(kResults) / sizeof(kResults[0]));

}  // namespace

ResultInfo DescribeResult(int code, Direction direction) {
  // An upload's write error keeps its status, 14, but blames the reader's lack of room rather than
  // the local disk.
  if (code == FS_FILE_WRITEERROR && direction == Direction::kUpload) {
    return {kResults[code].exit_status, kResults[code].name, kNoRoomOnTheReader};
  }
  // Codes outside the table, such as 7, -1 or 1000, all get status 19.
  if (code >= 0 && code < kResultCount) return kResults[code];
  return {kExitUnknownResult, "unknown result", "the plugin gave a result code the host does not know"};
}

std::string ExitStatusTable() {
  std::string table =
      "Exit status:\n"
      "   0  success\n"
      "   1  the plugin refused to delete the title\n"
      "   2  usage error (bad option, missing argument, bad name)\n"
      "   3  the module could not be loaded or lacks an export\n"
      "   4  refused or failed on the local side (source unreadable, moved source\n"
      "      not removable)\n"
      "   5  no reader answered (none attached, or another program uses it)\n";
  // Starts at 1 because success is already in the fixed lines. The write error row gets "get:",
  // and a second "put:" line is indented by the width of its status prefix.
  for (int code = 1; code < kResultCount; ++code) {
    const ResultInfo& info = kResults[code];
    std::string line = "  " + std::to_string(info.exit_status) + "  ";
    table += line + (code == FS_FILE_WRITEERROR ? "get: " : "") + info.message + "\n";
    if (code == FS_FILE_WRITEERROR) {
      table += std::string(line.size(), ' ') + "put: " + kNoRoomOnTheReader + "\n";
    }
  }
  table += "  " + std::to_string(kExitUnknownResult) + "  any other transfer result\n";
  // One leading space, since 130 has three digits, keeps the numbers right-aligned with the
  // two-space rows.
  table += " " + std::to_string(kExitInterrupted) +
           "  a second Ctrl-C ended pagora-cli at once (SIGTERM: 143, SIGHUP: 129)\n";
  return table;
}

}  // namespace pagora_cli
