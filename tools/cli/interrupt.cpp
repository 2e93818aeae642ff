#include "tools/cli/interrupt.h"

#include <csignal>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "tools/cli/result_codes.h"

namespace pagora_cli {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
volatile std::sig_atomic_t g_phase = static_cast<std::sig_atomic_t>(TransferPhase::kIdle);

constexpr char kUploadCannotStop[] =
    "\npagora-cli: the reader is taking the whole book in one call: an upload cannot be "
    "stopped once started.\n  It ends on its own; Ctrl-C again quits pagora-cli now.\n";

constexpr char kDownloadLeft[] =
    "\npagora-cli: stopped at once; a temporary file ~pgr....tmp may be left beside the "
    "target\n";

constexpr char kNothingLeft[] = "\npagora-cli: stopped at once\n";

constexpr char kUploadLeft[] =
    "\npagora-cli: stopped at once; the reader may or may not hold the book: run "
    "'pagora-cli ls' to see\n";

TransferPhase Phase() { return static_cast<TransferPhase>(g_phase); }

// Only calls that are safe in a signal handler: a write of a constant text.
void Say(const char* text) {
#if defined(_WIN32)
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written,
            nullptr);
#else
  if (write(STDERR_FILENO, text, std::strlen(text)) < 0) {
    // Nothing more can be said.
  }
#endif
}

// Gives whether the process is to end now: a signal after the first.
bool OnSignal() {
  if (g_interrupted == 0) {
    g_interrupted = 1;
    if (Phase() == TransferPhase::kUploadSending) Say(kUploadCannotStop);
    return false;
  }
  Say(SecondInterruptText(Phase()));
  return true;
}

#if defined(_WIN32)
// The console calls this on a thread of its own for Ctrl-C, Ctrl-Break and
// the window's closing. The process ends with the status a shell gives a
// process ended by Ctrl-C, as on Linux; closing the console is handed on.
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  if (!OnSignal()) return TRUE;
  if (event == CTRL_CLOSE_EVENT) return FALSE;
  TerminateProcess(GetCurrentProcess(), kExitInterrupted);
  return TRUE;
}
#else
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnInterrupt(int signal_number) {
  if (!OnSignal()) return;
  // Ended by the signal itself: the shell reports 128 + its number.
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

void SetTransferPhase(TransferPhase phase) { g_phase = static_cast<std::sig_atomic_t>(phase); }

TransferPhase CurrentTransferPhase() { return Phase(); }

bool InterruptRequested() { return g_interrupted != 0; }

const char* UploadCannotStopText() { return kUploadCannotStop; }

const char* SecondInterruptText(TransferPhase phase) {
  switch (phase) {
    case TransferPhase::kIdle: return kNothingLeft;
    case TransferPhase::kDownload: return kDownloadLeft;
    default: return kUploadLeft;
  }
}

}  // namespace pagora_cli
