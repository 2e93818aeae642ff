/*
 * Recognizes the plugin's listing for a reader it cannot reach and builds the message saying where
 * the reader was looked for. ReaderSocketFolder applies PAGORA_READER_DIR, then XDG_RUNTIME_DIR,
 * then a per-uid folder under /tmp. NoReaderMessageHere gives it this process's environment and
 * real uid and passes the result to NoReaderMessage. On Windows it passes an empty folder, which
 * selects the USB driver wording instead.
 */
#include "tools/cli/no_reader.h"

#include <cstdlib>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace pagora_cli {

namespace {

// The plugin's one entry for a reader it could not reach.
constexpr char kDisconnected[] = "Pagora Disconnected";

// A variable set to the empty string counts as unset, so an empty PAGORA_READER_DIR falls through
// to XDG_RUNTIME_DIR.
bool Set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

bool IsNoReader(const std::vector<FolderEntry>& entries) {
  // Exactly one entry with exactly that name: a longer listing, or a title such as "Pagora
  // Disconnected.rb", is a reachable reader's content.
  return entries.size() == 1 && entries[0].name == kDisconnected;
}

std::string ReaderSocketFolder(EnvLookup env, unsigned uid) {
  const char* dir = env("PAGORA_READER_DIR");
  if (Set(dir)) return dir;
  const char* runtime = env("XDG_RUNTIME_DIR");
  if (Set(runtime)) return std::string(runtime) + "/pagora-readers";
  // With neither variable set and uid 1234 this gives /tmp/pagora-readers-1234.
  return "/tmp/pagora-readers-" + std::to_string(uid);
}

std::string NoReaderMessage(const std::string& socket_folder, bool folder_from_variable) {
  std::string text =
      "pagora-cli: no reader answered: none is attached, or another program is using it.\n";
  // An empty folder is the Windows case, where no socket folder applies.
  if (socket_folder.empty()) {
    text +=
        "  Looked for it through the reader's USB driver.\n"
        "  Plug the reader in (its USB driver installed), or close the program that uses it.\n";
    return text;
  }
  text += "  Looked for the reader's socket in " + socket_folder +
          (folder_from_variable ? " (from PAGORA_READER_DIR).\n"
                                : " (set PAGORA_READER_DIR to look elsewhere).\n");
  text +=
      "  Start pagora-readersim (it makes its socket there), plug the reader in, or close the\n"
      "  program that uses it.\n";
  return text;
}

std::string NoReaderMessageHere() {
#if defined(_WIN32)
  return NoReaderMessage("", false);
#else
  const EnvLookup env = [](const char* name) -> const char* { return std::getenv(name); };
  // The same Set test as in ReaderSocketFolder, so "(from PAGORA_READER_DIR)" is printed only when
  // that variable actually chose the folder.
  return NoReaderMessage(ReaderSocketFolder(env, static_cast<unsigned>(getuid())),
                         Set(std::getenv("PAGORA_READER_DIR")));
#endif
}

}  // namespace pagora_cli
