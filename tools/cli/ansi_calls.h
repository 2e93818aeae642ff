// pagora-cli.exe with --ansi: the module's 8-bit exports speak the system's
// ANSI code page, this host UTF-8. Puts a conversion between the two behind
// the 8-bit entry points the rest of the host calls, as unicode_calls.h does
// for the Unicode exports. One module at a time; Windows only.
#pragma once

#include "tools/cli/detail_columns.h"
#include "tools/cli/module_loader.h"

namespace pagora_cli {

// Routes `exports` and `content` through the conversion.
void UseAnsiCodePage(PluginExports* exports, ContentExports* content);

}  // namespace pagora_cli
