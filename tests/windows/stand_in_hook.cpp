// Linked into a test build of a Windows host: every module the host loads
// gets the reader's driver stood in (driver_stand_in.h), reaching the
// simulator at 127.0.0.1 on the port in PAGORA_READER_PORT.
#include <cstdlib>
#include <string>

#include "tests/windows/driver_stand_in.h"
#include "tools/cli/module_loader.h"

namespace {

bool StandIn(void* module, std::string* error) {
  const char* port = std::getenv("PAGORA_READER_PORT");
  const long number = port != nullptr ? std::strtol(port, nullptr, 10) : 0;
  if (number <= 0 || number > 65535) {
    *error = "PAGORA_READER_PORT names no port for the driver's stand-in";
    return false;
  }
  return wine_host::StandInDriver(module, static_cast<unsigned short>(number), error);
}

[[maybe_unused]] const bool kInstalled = (pagora_cli::SetLoadHook(StandIn), true);

}  // namespace
