/*
 * Carries out `info` and `open` by passing a verb to the plugin's execute_file. ShowInfo first
 * probes the content `value` function to tell a missing entry, as execute_file's result is not
 * checked there. OpenEntry downloads the entry when the plugin answers FS_EXEC_YOURSELF. The
 * progress display and the transfer phase bracket the get_file call, so a second interrupt reports
 * what a download leaves.
 */
#include "tools/cli/execute_commands.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tools/cli/failure_causes.h"
#include "tools/cli/interrupt.h"
#include "tools/cli/result_codes.h"
#include "tools/cli/temporary_folder.h"
#include "tools/cli/utf8_path.h"

namespace pagora_cli {

namespace {

namespace fs = std::filesystem;

int NotFound(const char* command, const Request& request, std::FILE* err) {
  std::fprintf(err, "pagora-cli: %s: %s\n", command, NotListed(request.name).c_str());
  // The exit status is the one the plugin's not-found result maps to.
  return DescribeResult(FS_FILE_NOTFOUND).exit_status;
}

}  // namespace

int ShowInfo(const PluginExports& plugin, const ContentExports& content, const Request& request,
             std::FILE* err) {
  if (content.value != nullptr) {
    std::vector<char> remote = Writable(request.remote);
    // Only the answer's type is needed, so eight bytes suffice.
    char value[8];
    // Only ft_fileerror counts as not found; any other answer, an empty field included, goes on to
    // the plugin.
    if (content.value(remote.data(), 0, 0, value, static_cast<int>(sizeof value), 0) ==
        ft_fileerror) {
      return NotFound("info", request, err);
    }
  }
  std::vector<char> remote = Writable(request.remote);
  char verb[] = "properties";
  // The plugin's answer is not looked at.
  plugin.execute_file(nullptr, remote.data(), verb);
  return kExitOk;
}

int OpenEntry(const PluginExports& plugin, const Request& request,
              const std::vector<FolderEntry>& entries, bool verbose, ProgressDisplay* progress,
              std::FILE* out, std::FILE* err) {
  std::vector<char> remote = Writable(request.remote);
  char verb[] = "open";
  // Every answer other than FS_EXEC_YOURSELF is reported as not found.
  if (plugin.execute_file(nullptr, remote.data(), verb) != FS_EXEC_YOURSELF) {
    return NotFound("open", request, err);
  }
  const std::string folder = MakeTemporaryFolder("pagora-open-");
  if (folder.empty()) {
    std::fprintf(err, "pagora-cli: open: cannot make a temporary folder\n");
    return kExitLocalFile;
  }
  const std::string target = Utf8FromPath(PathFromUtf8(folder) / PathFromUtf8(request.name));
  std::vector<char> local = Writable(target);
  // A fresh buffer, since the previous one was handed to execute_file as writable.
  remote = Writable(request.remote);
  // ListedSize matches letter case exactly, so a name listed in other letters starts the progress
  // at 0.
  progress->Begin(ListedSize(entries, request.name));
  SetTransferPhase(TransferPhase::kDownload);
  const int code = plugin.get_file(remote.data(), local.data(), 0, nullptr);
  progress->End();
  // The phase goes back to idle before any report, so a second interrupt from here says nothing is
  // left.
  SetTransferPhase(TransferPhase::kIdle);
  if (code != FS_FILE_OK) {
    const TransferFacts facts{Direction::kDownload, false, Listed(entries, request.name),
                              request.name, target};
    std::fputs(FailureLine("open '" + request.name + "'", TransferFailure(code, facts), code,
                           Direction::kDownload, verbose)
                   .c_str(),
               err);
    std::error_code ignored;
    // On failure the temporary folder goes, with errors ignored; on success it stays, since its
    // path is printed.
    fs::remove_all(PathFromUtf8(folder), ignored);
    return DescribeResult(code).exit_status;
  }
  std::fprintf(out, "%s\n", target.c_str());
  return kExitOk;
}

}  // namespace pagora_cli
