// What pagora-cli says when no reader answers: the plugin then lists one
// entry, "Pagora Disconnected", in place of the titles.
#pragma once

#include <string>
#include <vector>

#include "tools/cli/session.h"

namespace pagora_cli {

// Whether `entries` is the plugin's listing for a reader it cannot reach.
bool IsNoReader(const std::vector<FolderEntry>& entries);

// Reads an environment variable: nullptr when it is not set.
using EnvLookup = const char* (*)(const char* name);

// The folder where the plugin's socket substitute looks for the reader's
// socket; the same rule as platform/socket_substitute.cpp: PAGORA_READER_DIR,
// else $XDG_RUNTIME_DIR/pagora-readers, else /tmp/pagora-readers-<uid>.
std::string ReaderSocketFolder(EnvLookup env, unsigned uid);

// The lines that say no reader answered, where it was looked for and what to
// do. `socket_folder` is empty on Windows, where the reader's driver finds it.
std::string NoReaderMessage(const std::string& socket_folder, bool folder_from_variable);

// NoReaderMessage for this system and this process's environment.
std::string NoReaderMessageHere();

}  // namespace pagora_cli
