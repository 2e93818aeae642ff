// The end-to-end tests against a shipped Windows DLL, unmodified, under
// Wine: the same tests drive the test build of pagora-cli.exe and a host
// process of the same build (tests/windows/e2e_host.cpp), each with only
// the reader's driver stood in, against the simulator on loopback TCP.
// scripts/wine-session.sh sets the run up through the environment:
//   PAGORA_E2E_MODULE      the DLL
//   PAGORA_E2E_WINE_RUN    the program that runs a Windows program
//                          (scripts/windows-run.sh), with
//   PAGORA_E2E_WINE_PREFIX its Wine prefix
//   PAGORA_E2E_WINE_CLI    the test build of pagora-cli.exe
//   PAGORA_E2E_WINE_HOST   the test build's host for in-process tests
// Without PAGORA_E2E_WINE_RUN the tests run natively.
#pragma once

#include <string>
#include <vector>

namespace pagora_e2e {

// Whether this run drives Windows programs under Wine.
bool UnderWine();

// The command line that runs the Windows program `exe` with `args`.
std::vector<std::string> WineCommand(const std::string& exe, const std::vector<std::string>& args);

// The test build's pagora-cli.exe and host.
std::string WineCli();
std::string WineHost();

// A path of this system as Wine names it (Z:\...), and back; a path on the
// prefix's drive C: maps into the prefix.
std::string WindowsPath(const std::string& path);
std::string HostSystemPath(const std::string& windows_path);

// Two free loopback ports in a row, the reader's and its control channel's;
// 0 when none were found.
unsigned short FreePortPair();

}  // namespace pagora_e2e
