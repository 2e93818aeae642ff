// Ctrl-C, SIGTERM or SIGHUP during a transfer (on Windows Ctrl-C, Ctrl-Break
// or closing the console, through its control handler): a request to abort,
// answered through progress, so the plugin stops at its next report and
// removes its temporary file.
#pragma once

namespace pagora_cli {

// What the running transfer is doing: what a first signal can still stop
// and what a second one leaves behind.
enum class TransferPhase {
  kIdle,           // no transfer runs: nothing is left behind
  kDownload,       // stops at the next report; a temporary file may be left
  kUploadPending,  // not begun: the plugin stops at its first report
  kUploadSending,  // the reader takes the whole book in one call: no stopping it
};

// From now on the first of those signals only sets the abort request (and,
// while an upload is being sent, says at once that it cannot be stopped); a
// second one ends the process at once, saying what the transfer leaves.
void CatchInterrupt();

// The running transfer's phase; kIdle until set.
void SetTransferPhase(TransferPhase phase);
TransferPhase CurrentTransferPhase();

bool InterruptRequested();

// The texts the signal handler writes, for the help and the tests.
const char* UploadCannotStopText();
const char* SecondInterruptText(TransferPhase phase);

}  // namespace pagora_cli
