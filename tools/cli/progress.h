// Shows the plugin's progress reports and answers them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "plugin/fs_api.h"

namespace pagora_cli {

// One line of the form "source -> target: 40%".
std::string ProgressLine(const std::string& source, const std::string& target, int percent);

// What one terminal line shows of a running transfer.
struct TransferView {
  std::string source;
  std::string target;
  int percent = 0;
  std::uint64_t total = 0;  // bytes; 0 when unknown
  double elapsed = 0;       // seconds since the transfer began
};

// One terminal line, without line control, of at most `width` columns:
// "[#####.....]  40%  1.2/3.0 MB  410 kB/s  0:04 left  source -> target".
// Where the width is short, the names give way first (shortened from the
// left), then time left, rate, bar and bytes; the percentage stays.
std::string ProgressBar(const TransferView& view, std::size_t width);

// The line shown while the reader takes a whole book in one call:
// "sending 'target' (3.0 MB) to the reader...", fitted to `width` columns.
std::string SendingLine(const std::string& target, std::uint64_t total, std::size_t width);

// "512 B", "1.2 kB", "3.0 MB", "1.1 GB".
std::string ByteText(std::uint64_t bytes);

// Where the progress of the running transfer goes. One at a time. On a
// terminal a line is redrawn in place; otherwise a line is written for the
// first report and for each report that enters a new tenth (0-9, 10-19, ...).
// Without a stream (-q) nothing is shown.
class ProgressDisplay {
 public:
  using Clock = double (*)();  // seconds, from any fixed point

  // `width`: the terminal's columns; a line leaves the last one free.
  ProgressDisplay(std::FILE* out, bool terminal, std::size_t width = 80, Clock clock = nullptr);

  // Called before and after each transfer: forgets the last report and ends
  // a line that is still on screen. `total` is the transfer's size in bytes
  // (0: unknown); an upload's first report comes just before the reader
  // takes the whole book.
  void Begin(std::uint64_t total = 0, bool upload = false);
  void End();

  void Report(const std::string& source, const std::string& target, int percent);

 private:
  std::FILE* out_;
  bool terminal_;
  std::size_t width_;
  Clock clock_;
  bool shown_ = false;
  int last_percent_ = 0;
  std::string last_names_;
  std::uint64_t total_ = 0;
  bool upload_ = false;
  double started_ = 0;
};

// Makes `display` receive the reports of HostProgress (nullptr: none).
void SetProgressDisplay(ProgressDisplay* display);

// The progress callback handed to FsInit: shows the report and answers
// non-zero (abort) once Ctrl-C was pressed. The first report of an upload
// answered with "go on" starts its sending (interrupt.h).
int WFX_CALL HostProgress(int plugin_nr, char* source_name, char* target_name, int percent_done);

}  // namespace pagora_cli
