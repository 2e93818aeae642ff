/*
 * Runs one host command against a loaded plugin. RunCommand initialises the plugin, reads its root
 * name, lists the folder through ListFolder, and then hands off to the list, get, put, rm, info or
 * open path. Each get and put brackets the plugin call with progress Begin/End and a transfer
 * phase. A failure code goes through ReportFailure to an exit status. A move is finished by the
 * host, deleting the source, only after the copy succeeded and no interrupt was requested.
 * RunCommand sets the message stream and progress display before the command runs and clears both
 * before it returns.
 */
#include "tools/cli/session.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "tools/cli/execute_commands.h"
#include "tools/cli/failure_causes.h"
#include "tools/cli/host_messages.h"
#include "tools/cli/host_path.h"
#include "tools/cli/interrupt.h"
#include "tools/cli/no_reader.h"
#include "tools/cli/result_codes.h"
#include "tools/cli/temporary_folder.h"
#include "tools/cli/utf8_path.h"

namespace pagora_cli {

namespace {

namespace fs = std::filesystem;

// A plugin that never ends its listing must not hang the host.
constexpr std::size_t kMaxEntries = 100000;

// strnlen is bounded by the array's size, so a name the plugin left without a terminator is cut at
// the array's end. The size joins the two 32-bit halves: high 1 and low 5 give 4294967301.
FolderEntry EntryOf(const WIN32_FIND_DATAA& data) {
  FolderEntry entry;
  entry.name.assign(data.cFileName, strnlen(data.cFileName, sizeof(data.cFileName)));
  entry.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  entry.attributes = data.dwFileAttributes;
  return entry;
}

// A transfer the plugin finished although Ctrl-C was pressed stays a copy:
// the user asked to stop, so the source is not deleted.
bool MoveStillWanted(const std::string& source, std::FILE* err) {
  // Asked only after a successful copy. True means no interrupt is pending. False means the caller
  // must skip the delete and end with the user-abort status.
  if (!InterruptRequested()) return true;
  std::fprintf(err, "pagora-cli: interrupted: '%s' was copied, not moved\n", source.c_str());
  return false;
}

// An interrupted move ends with the status of an aborted transfer, although the copy itself
// succeeded.
int InterruptedMoveStatus() { return DescribeResult(FS_FILE_USERABORT).exit_status; }

// Sizes are right-aligned in 12 columns. An empty listing still prints a placeholder line. The
// result is always kExitOk.
int List(const std::vector<FolderEntry>& entries, std::FILE* out) {
  if (entries.empty()) std::fprintf(out, "  (empty folder)\n");
  for (const FolderEntry& entry : entries) {
    std::fprintf(out, "%12llu  %s\n", static_cast<unsigned long long>(entry.size),
                 Printable(entry.name).c_str());
  }
  return kExitOk;
}

// Says why a transfer failed and gives its exit status.
int ReportFailure(int code, const std::string& what, const TransferFacts& facts,
                  const Options& options, std::FILE* err) {
  const Direction direction = facts.direction;
  // The cause text comes from TransferFailure on the code and facts. The exit status also depends
  // on the direction, so the same code can map differently for get and put.
  std::fputs(FailureLine(what, TransferFailure(code, facts), code, direction, options.verbose).c_str(),
             err);
  return DescribeResult(code, direction).exit_status;
}

// Copies the file at `path` to `out`; false when a byte could not be moved.
bool Stream(const std::string& path, std::FILE* out) {
  // Reads in 64 KiB blocks. The last read is usually short and ends the loop. A short fwrite fails
  // at once.
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  if (!in) return false;
  char block[64 * 1024];
  while (in) {
    in.read(block, sizeof block);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > 0 && std::fwrite(block, 1, got, out) != got) return false;
  }
  // Success needs a flushed output and a stream that stopped at end of file, so a read error
  // partway counts as failure.
  return std::fflush(out) == 0 && in.eof();
}

// get NAME -: the plugin writes a file of its own, never a pipe, so the book
// goes to a private folder first and then to standard output.
int GetToStandardOutput(const PluginExports& plugin, const Options& options,
                        const Request& request, const std::vector<FolderEntry>& entries,
                        ProgressDisplay* progress, std::FILE* out, std::FILE* err) {
  const std::string folder = MakeTemporaryFolder("pagora-get-");
  // No temporary folder means nothing was downloaded, so there is nothing to clean up.
  if (folder.empty()) {
    std::fprintf(err, "pagora-cli: get: cannot make a temporary folder\n");
    return kExitLocalFile;
  }
  // The plugin writes the book under its own name inside the private folder, and that file is then
  // streamed.
  const std::string target = Utf8FromPath(PathFromUtf8(folder) / PathFromUtf8(request.name));
  std::vector<char> remote = Writable(request.remote);
  std::vector<char> local = Writable(target);
  progress->Begin(ListedSize(entries, request.name));
  SetTransferPhase(TransferPhase::kDownload);
  const int code = plugin.get_file(remote.data(), local.data(), CopyFlags(options), nullptr);
  progress->End();
  SetTransferPhase(TransferPhase::kIdle);
  int status = kExitOk;
  // The facts name the temporary target, because that is the path the plugin was given.
  if (code != FS_FILE_OK) {
    const TransferFacts facts{Direction::kDownload, options.resume, Listed(entries, request.name),
                              request.name, target};
    status = ReportFailure(code, "get '" + request.name + "'", facts, options, err);
  } else if (!Stream(target, out)) {
    std::fprintf(err, "pagora-cli: get '%s': standard output took not the whole book\n",
                 request.name.c_str());
    status = kExitLocalFile;
  }
  // Cleanup runs on the success and failure paths alike. Its errors are ignored so that they
  // cannot change the command's status.
  std::error_code ignored;
  fs::remove_all(PathFromUtf8(folder), ignored);
  return status;
}

int Get(const PluginExports& plugin, const Options& options, const Request& request,
        const std::vector<FolderEntry>& entries, ProgressDisplay* progress, std::FILE* out,
        std::FILE* err) {
  // A standard-output target skips the move step entirely.
  if (IsStandardOutput(request.local)) {
    return GetToStandardOutput(plugin, options, request, entries, progress, out, err);
  }
  // The plugin refuses an existing target unless --overwrite, as it does
  // for a file manager, which then asks the user.
  std::vector<char> remote = Writable(request.remote);
  std::vector<char> local = Writable(request.local);
  progress->Begin(ListedSize(entries, request.name));
  SetTransferPhase(TransferPhase::kDownload);
  const int code = plugin.get_file(remote.data(), local.data(), CopyFlags(options), nullptr);
  progress->End();
  SetTransferPhase(TransferPhase::kIdle);
  if (code != FS_FILE_OK) {
    const TransferFacts facts{Direction::kDownload, options.resume, Listed(entries, request.name),
                              request.name, request.local};
    return ReportFailure(code, "get '" + request.name + "'", facts, options, err);
  }
  std::fprintf(out, "downloaded '%s' to '%s'\n", request.name.c_str(), request.local.c_str());
  // The check comes after the "downloaded" line, so the user sees the copy reported before the
  // interrupt note.
  if (options.move && !MoveStillWanted(request.name, err)) return InterruptedMoveStatus();
  if (options.move) {
    // The plugin only copies; completing a move is the host's part.
    std::vector<char> doomed = Writable(request.remote);
    if (!plugin.delete_file(doomed.data())) {
      std::fprintf(err, "pagora-cli: get: downloaded, but the reader refused to delete '%s'\n",
                   request.name.c_str());
      return kExitDeleteRefused;
    }
    std::fprintf(out, "deleted '%s'\n", request.name.c_str());
  }
  return kExitOk;
}

int Put(const PluginExports& plugin, const Options& options, const Request& request,
        ProgressDisplay* progress, std::FILE* out, std::FILE* err) {
  std::error_code ec;
  const fs::path source = PathFromUtf8(request.local);
  // Errors from exists and is_regular_file in `ec` are ignored; they report as "does not exist" or
  // "not a regular file".
  if (!fs::exists(source, ec)) {
    std::fprintf(err, "pagora-cli: put: '%s' does not exist\n", request.local.c_str());
    return kExitLocalFile;
  }
  if (!fs::is_regular_file(source, ec)) {
    std::fprintf(err, "pagora-cli: put: '%s' is not a regular file\n", request.local.c_str());
    return kExitLocalFile;
  }
  // When the size cannot be read, `ec` is set and the progress total below is 0 rather than a
  // wrong number.
  const std::uintmax_t size = fs::file_size(source, ec);
  std::vector<char> local = Writable(request.local);
  std::vector<char> remote = Writable(request.remote);
  progress->Begin(ec ? 0 : size, true);
  SetTransferPhase(TransferPhase::kUploadPending);
  const int code = plugin.put_file(local.data(), remote.data(), CopyFlags(options));
  progress->End();
  SetTransferPhase(TransferPhase::kIdle);
  if (code != FS_FILE_OK) {
    // An upload never counts as listed, since the target is not looked up in the listing.
    const TransferFacts facts{Direction::kUpload, options.resume, false, request.name,
                              request.local};
    return ReportFailure(code, "put '" + request.local + "'", facts, options, err);
  }
  std::fprintf(out, "uploaded '%s' as '%s'\n", request.local.c_str(), request.name.c_str());
  if (options.move && !MoveStillWanted(request.local, err)) return InterruptedMoveStatus();
  if (options.move) {
    // Only a confirmed upload may cost the user the local copy. The path is
    // the request's own: the plugin may have changed its copy of the name.
    if (!fs::remove(source, ec)) {
      std::fprintf(err, "pagora-cli: put: uploaded, but '%s' could not be removed: %s\n",
                   request.local.c_str(), ec ? ec.message().c_str() : "it is gone");
      return kExitLocalFile;
    }
    std::fprintf(out, "removed '%s'\n", request.local.c_str());
  }
  return kExitOk;
}

int Remove(const PluginExports& plugin, const Request& request,
           const std::vector<FolderEntry>& entries, std::FILE* out, std::FILE* err) {
  std::vector<char> remote = Writable(request.remote);
  // If the name was in the listing, the reader refused the delete. If it was not, NotListed
  // explains the likelier cause.
  if (!plugin.delete_file(remote.data())) {
    const std::string cause = Listed(entries, request.name)
                                  ? "the reader refused to delete '" + request.name + "'"
                                  : NotListed(request.name);
    std::fprintf(err, "pagora-cli: rm: %s\n", cause.c_str());
    return kExitDeleteRefused;
  }
  std::fprintf(out, "deleted '%s'\n", request.name.c_str());
  return kExitOk;
}

}  // namespace

// An empty text gives a one-byte buffer holding only the terminator.
std::vector<char> Writable(const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  return buffer;
}

// Each result is the plugin's order. Entries come straight from the plugin, with no filtering or
// sorting.
std::vector<FolderEntry> ListFolder(const PluginExports& plugin) {
  std::vector<FolderEntry> entries;
  std::vector<char> path = Writable(FolderPath());
  WIN32_FIND_DATAA data;
  // The record is zeroed before every call so that fields a plugin leaves unset do not carry over
  // from the previous entry.
  std::memset(&data, 0, sizeof(data));
  HANDLE handle = plugin.find_first(path.data(), &data);
  // An invalid handle returns no entries, and find_close is not called for it.
  if (handle == InvalidHandleValue()) return entries;
  entries.push_back(EntryOf(data));
  // The first entry counts toward kMaxEntries. find_close runs both at the cap and at the end of
  // the listing.
  while (entries.size() < kMaxEntries) {
    std::memset(&data, 0, sizeof(data));
    if (!plugin.find_next(handle, &data)) break;
    entries.push_back(EntryOf(data));
  }
  plugin.find_close(handle);
  return entries;
}

// Expects at least one operand for get, put, rm, info and open; operands[0] is read unchecked.
bool MakeRequest(const Options& options, Request* request, std::string* error) {
  const std::vector<std::string>& operands = options.operands;
  switch (options.command) {
    case Command::kGet: {
      request->name = operands[0];
      // Without a second operand the book goes to a file of its own name. An existing folder as
      // target gets the name appended, so "get A dir" writes dir/A.
      request->local = operands.size() > 1 ? operands[1] : operands[0];
      std::error_code ec;
      // Names are UTF-8 on every system.
      if (!IsStandardOutput(request->local) && fs::is_directory(PathFromUtf8(request->local), ec)) {
        request->local = Utf8FromPath(PathFromUtf8(request->local) / PathFromUtf8(request->name));
      }
      break;
    }
    case Command::kPut:
      request->local = operands[0];
      // Without a second operand, put uses the base name of the local path as the entry name.
      request->name = operands.size() > 1 ? operands[1] : LocalBaseName(operands[0]);
      break;
    case Command::kRemove:
    case Command::kInfo:
    case Command::kOpen:
      request->name = operands[0];
      break;
    case Command::kList:
    case Command::kNone:
      // list and none need no remote name, so they succeed without building one.
      return true;
  }
  // The remote form is built from the entry name. A name that cannot be used fails here with
  // `error` filled in.
  return MakeRemoteName(request->name, &request->remote, error);
}

int RunCommand(const PluginExports& plugin, const Options& options, const Request& request,
               ProgressDisplay* progress, std::FILE* out, std::FILE* err,
               const ContentExports& content, bool header) {
  // init comes first, before any other plugin call.
  plugin.init(kPluginNumber, HostProgress, nullptr, HostRequest);
  // The properties are info's result; every other message box is a message.
  SetMessageStream(options.command == Command::kInfo ? out : err);
  // The root name buffer is zeroed, and its last byte is forced to a terminator in case the plugin
  // fills it completely.
  char root[260];
  std::memset(root, 0, sizeof(root));
  plugin.get_def_root_name(root, static_cast<int>(sizeof(root)));
  root[sizeof(root) - 1] = '\0';
  if (header) {
    std::fprintf(out, "%s:\n", Printable(root).c_str());
    std::fflush(out);
  }

  // The plugin finds titles in its last listing, and the listing tells
  // whether a reader answers at all.
  const std::vector<FolderEntry> entries = ListFolder(plugin);
  SetProgressDisplay(progress);
  // kExitUsage remains only for kNone, which no case changes.
  int status = kExitUsage;
  if (IsNoReader(entries)) {
    // The folder as the plugin lists it, then what that means.
    if (options.command == Command::kList) List(entries, out);
    // Flushing `out` before writing to `err` keeps the listing ahead of the no-reader message when
    // both go to one terminal.
    std::fflush(out);
    std::fputs(NoReaderMessageHere().c_str(), err);
    status = kExitNoReader;
  } else {
    switch (options.command) {
      case Command::kList:
        status = options.long_listing ? ListWithDetails(entries, content, out, err)
                                      : List(entries, out);
        break;
      case Command::kGet:
        status = Get(plugin, options, request, entries, progress, out, err);
        break;
      case Command::kPut:
        status = Put(plugin, options, request, progress, out, err);
        break;
      case Command::kRemove:
        status = Remove(plugin, request, entries, out, err);
        break;
      case Command::kInfo:
        status = ShowInfo(plugin, content, request, err);
        break;
      case Command::kOpen:
        status = OpenEntry(plugin, request, entries, options.verbose, progress, out, err);
        break;
      case Command::kNone:
        break;
    }
  }
  // Cleared so that no callback after this run writes to streams or a display the caller may free.
  SetProgressDisplay(nullptr);
  SetMessageStream(nullptr);
  return status;
}

}  // namespace pagora_cli
