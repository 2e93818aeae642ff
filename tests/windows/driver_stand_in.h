// Stands in for the reader's USB driver inside a loaded plugin module, and
// for nothing else the module reaches: the module's import address table
// entries for SetupAPI's four discovery calls, DeviceIoControl, and
// CreateFileA and CloseHandle are pointed at stand-ins. CreateFileA of the
// stood-in device path connects to a simulated reader on 127.0.0.1, and each
// control call on that handle is one frame of the reader socket, made by the
// same frames as the socket substitute's (platform/socket_frames.h); every
// other path and handle goes to the system's own calls. The module's message
// boxes reach the system too, each also written on standard error as
// "caption: text", since a headless Wine shows none.
//
// Linked into a test build of a host (pagora-cli.exe's, the end-to-end
// tests' host), it stands in for the driver of every module the host loads,
// reaching the reader at the port in PAGORA_READER_PORT.
#pragma once

#include <string>

namespace wine_host {

// Patches `module` to reach the reader at 127.0.0.1:`port`. False, with a
// reason, when the module lacks one of the imports or a patch fails.
bool StandInDriver(void* module, unsigned short port, std::string* error);

}  // namespace wine_host
