#include "tools/cli/interrupt.h"

#include <csignal>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>

#include <cstring>
#endif

namespace pagora_cli {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

constexpr char kLeft[] =
    "\npagora-cli: stopped at once; a temporary file ~pgr....tmp may be left beside the "
    "target\n";

#if defined(_WIN32)
// The console calls this on a thread of its own for Ctrl-C, Ctrl-Break and
// the window's closing. FALSE hands the event on to the default handler,
// which ends the process.
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  if (g_interrupted == 0) {
    g_interrupted = 1;
    return TRUE;
  }
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), kLeft, sizeof kLeft - 1, &written, nullptr);
  return FALSE;
}
#else
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnInterrupt(int signal_number) {
  if (g_interrupted == 0) {
    g_interrupted = 1;
    return;
  }
  // Only calls that are safe in a signal handler from here on.
  if (write(STDERR_FILENO, kLeft, sizeof kLeft - 1) < 0) {
    // Nothing more can be said.
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}
#endif

}  // namespace

void CatchInterrupt() {
#if defined(_WIN32)
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // The plugin is blocked in reads and writes on the reader's socket: let
  // them carry on, the abort is asked for at the next progress report.
  action.sa_flags = SA_RESTART;
  for (int signal_number : kSignals) sigaction(signal_number, &action, nullptr);
#endif
}

bool InterruptRequested() { return g_interrupted != 0; }

}  // namespace pagora_cli
