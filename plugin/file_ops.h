// Download, upload and delete, as the host asks for them.
#pragma once

#include <cstdint>

#include "devlink/exchange.h"
#include "platform/local_path.h"
#include "plugin/fs_api.h"

namespace pagora {

struct ReaderState;
struct StorageEntry;

// The host's result code for a transfer that failed with `error` on
// `side`. The reader's codes map by the transfer's own table; a local file
// call of a download that failed is a write error, whatever its code, but
// for the final move's finding a file at the target; the plugin's own
// cancel is the user's abort. A reader answering with a local call's code
// (183, 1223) is still a read error.
int MapTransferError(std::uint32_t error, TransferSide side = TransferSide::kReader);

// The operations behind the exports. Remote names are reader text, local
// names the host's own, in the form its export set takes; the export has
// saved them for the progress reports.
int GetRemoteFile(ReaderState& state, const char* remote_name, const LocalPath& local_name,
            int copy_flags);
int PutRemoteFile(ReaderState& state, const LocalPath& local_name, const char* remote_name,
            int copy_flags);
BOOL DeleteRemoteFile(ReaderState& state, const char* remote_name);

}  // namespace pagora
