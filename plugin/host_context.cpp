/*
 * Keeps one process-wide HostContext, reached through Host(), that the transfer exports fill with
 * their names and AskProgress reads to report progress. Each SetTransferNames overload stores one
 * pair of name pointers and clears the other pair. AskProgress prefers the host's UTF-16 callback
 * and falls back to the 8-bit one, converting names kept in the other form into stack buffers of
 * 1024 units first. EntryWriteTime takes the platform's listing time, or the no-time pair when the
 * platform gives none.
 */
#include "plugin/host_context.h"

#include "plugin/host_text.h"

#include "platform/platform.h"

namespace pagora {

HostContext& Host() {
  // A function-local static: built zeroed on the first call and shared by every caller until exit.
  static HostContext context{};
  return context;
}

void SetTransferNames(char* source, char* target) {
  HostContext& host = Host();
  host.source_name = source;
  host.target_name = target;
  host.source_name_w = nullptr;
  host.target_name_w = nullptr;
}

void SetTransferNames(char16_t* source, char16_t* target) {
  HostContext& host = Host();
  host.source_name = nullptr;
  host.target_name = nullptr;
  host.source_name_w = source;
  host.target_name_w = target;
}

int AskProgress(std::int32_t percent) {
  HostContext& host = Host();
  // A name the other form cannot hold is reported empty.
  constexpr std::size_t kRoom = 1024;
  if (host.progress_w != nullptr) {
    // Names already in UTF-16, or no 8-bit names at all, go to the callback unconverted, null
    // pointers included.
    if (host.source_name_w != nullptr || host.source_name == nullptr) {
      return host.progress_w(host.plugin_nr, host.source_name_w, host.target_name_w, percent);
    }
    char16_t source[kRoom];
    char16_t target[kRoom];
    AnsiToUtf16(host.source_name, source, kRoom);
    // A missing target is converted as an empty text, so the conversion always has a text to read.
    AnsiToUtf16(host.target_name != nullptr ? host.target_name : "", target, kRoom);
    return host.progress_w(host.plugin_nr, source, target, percent);
  }
  // With neither callback, 0 is returned, which asks for no abort.
  if (host.progress == nullptr) return 0;
  if (host.source_name != nullptr || host.source_name_w == nullptr) {
    return host.progress(host.plugin_nr, host.source_name, host.target_name, percent);
  }
  char source[kRoom];
  char target[kRoom];
  Utf16ToAnsi(host.source_name_w, source, kRoom);
  Utf16ToAnsi(host.target_name_w != nullptr ? host.target_name_w : u"", target, kRoom);
  return host.progress(host.plugin_nr, source, target, percent);
}

FILETIME EntryWriteTime() {
  FILETIME time{};
  // A zero return means the platform has no time for the listing.
  if (Os().listing_time(&time.dwLowDateTime, &time.dwHighDateTime) == 0) {
    time = {kNoTimeLow, kNoTimeHigh};
  }
  return time;
}

}  // namespace pagora
