/*
 * Formats and writes transfer progress for the plugin's progress callback. HostProgress forwards
 * the sanitized names to whichever ProgressDisplay SetProgressDisplay stored in the single global
 * pointer. It then answers abort if Ctrl-C was requested, and moves a pending upload into its
 * sending phase. ProgressDisplay decides whether a report is worth showing. On a terminal it draws
 * SendingLine for an upload's 0% report and ProgressBar otherwise; on a log it writes
 * ProgressLine. Widths are counted in display columns through DisplayWidth, never in bytes.
 */
#include "tools/cli/progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "tools/cli/host_messages.h"
#include "tools/cli/interrupt.h"
#include "tools/cli/text_width.h"

namespace pagora_cli {

namespace {

constexpr std::size_t kBarCells = 20;
constexpr std::size_t kFewestBarCells = 10;
constexpr std::size_t kFewestNameColumns = 8;
// Rates over less time than this say more about timing than about the link.
constexpr double kShortestRateTime = 0.5;

// The one display HostProgress reports to; null means reports are still answered but not shown.
ProgressDisplay* g_display = nullptr;

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string Percent(int percent) {
  std::string number = std::to_string(percent) + "%";
  // Pads to four columns, e.g. "5%" becomes "  5%", so the number keeps its place as digits are
  // added; "100%" and "250%" are left as they are.
  if (number.size() < 4) number.insert(0, 4 - number.size(), ' ');
  return number;
}

std::string Bar(int percent, std::size_t cells) {
  const int clamped = std::min(100, std::max(0, percent));
  // Uses the clamped value, so -5 shows an empty bar and 250 a full one; 35% of 20 cells is 700 /
  // 100 = 7.
  const std::size_t filled = cells * static_cast<std::size_t>(clamped) / 100;
  return "[" + std::string(filled, '#') + std::string(cells - filled, '.') + "]";
}

std::string TimeText(double seconds) {
  // Rounds to whole seconds, then splits: 3725 s gives "1:02:05", 185 s gives "3:05", 3 s gives
  // "0:03"; minutes are zero-padded only after an hour part.
  const auto whole = static_cast<unsigned long long>(std::llround(seconds));
  const unsigned long long hours = whole / 3600;
  const unsigned long long minutes = whole / 60 % 60;
  const unsigned long long rest = whole % 60;
  std::string text = hours > 0 ? std::to_string(hours) + ":" : "";
  text += (hours > 0 && minutes < 10 ? "0" : "") + std::to_string(minutes) + ":";
  return text + (rest < 10 ? "0" : "") + std::to_string(rest);
}

// `names` shortened from the left to `room` columns; its end, the target,
// stays readable.
std::string FitNames(const std::string& names, std::size_t room) {
  if (DisplayWidth(names) <= room) return names;
  // A room of three columns or fewer returns nothing, since the ellipsis alone would fill it.
  return room > 3 ? "..." + TailWithin(names, room - 3) : std::string();
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string line;
  for (const std::string& part : parts) {
    // Dropped parts are empty, and skipping them keeps the two-space gap single.
    if (part.empty()) continue;
    line += (line.empty() ? "" : "  ") + part;
  }
  return line;
}

}  // namespace

std::string ByteText(std::uint64_t bytes) {
  // Below 1000, whole bytes with no decimal.
  if (bytes < 1000) return std::to_string(bytes) + " B";
  const char* units[] = {"kB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1000;
  std::size_t unit = 0;
  // The 999.95 bound moves to the next unit any value that "%.1f" would print as 1000.0: 999,960
  // bytes is 999.96 kB and becomes "1.0 MB". The unit stops rising at TB.
  while (value >= 999.95 && unit + 1 < 4) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

std::string ProgressLine(const std::string& source, const std::string& target, int percent) {
  return source + " -> " + target + ": " + std::to_string(percent) + "%";
}

std::string ProgressBar(const TransferView& view, std::size_t width) {
  const int clamped = std::min(100, std::max(0, view.percent));
  // Divides before multiplying so a total near the top of uint64 cannot overflow. For example,
  // 3,000,000 bytes at 40% is 30,000 * 40 + 0 = 1,200,000.
  const std::uint64_t done = view.total / 100 * static_cast<std::uint64_t>(clamped) +
                             view.total % 100 * static_cast<std::uint64_t>(clamped) / 100;
  const std::string percent = Percent(view.percent);
  std::string bytes = view.total > 0 ? ByteText(done) + "/" + ByteText(view.total) : "";
  std::string rate;
  std::string left;
  // Needs a known total, some bytes done and half a second. For example, 1.2 MB in 2 s is 600
  // kB/s, and the remaining 1.8 MB at that rate is "0:03 left".
  if (view.total > 0 && done > 0 && view.elapsed >= kShortestRateTime) {
    const double per_second = static_cast<double>(done) / view.elapsed;
    rate = ByteText(static_cast<std::uint64_t>(per_second)) + "/s";
    // No time left is shown once done has reached the total.
    if (done < view.total) {
      left = TimeText(static_cast<double>(view.total - done) / per_second) + " left";
    }
  }
  // The bar starts at 20 cells and may shrink to 10 before anything else is dropped.
  std::size_t cells = kBarCells;
  bool bar = true;
  const auto fixed = [&] {
    return DisplayWidth(Joined({bar ? Bar(view.percent, cells) : "", percent, bytes, rate, left}));
  };
  // What gives way, in order, until the fixed parts fit.
  while (fixed() > width) {
    if (bar && cells > kFewestBarCells) {
      --cells;
    } else if (!left.empty()) {
      left.clear();
    } else if (!rate.empty()) {
      rate.clear();
    } else if (bar) {
      bar = false;
    } else if (!bytes.empty()) {
      bytes.clear();
    } else {
      // Once only the percentage is left, the loop stops even if it is still wider than `width`.
      break;
    }
  }
  std::string line = Joined({bar ? Bar(view.percent, cells) : "", percent, bytes, rate, left});
  const std::size_t used = DisplayWidth(line);
  // Names are added only if at least eight columns remain after their two-space gap. They get
  // exactly the rest of the width, so a long name fills the line to `width`.
  if (used + 2 + kFewestNameColumns <= width) {
    line += "  " + FitNames(view.source + " -> " + view.target, width - used - 2);
  }
  return line;
}

std::string SendingLine(const std::string& target, std::uint64_t total, std::size_t width) {
  const std::string size = total > 0 ? " (" + ByteText(total) + ")" : "";
  const std::string fixed = "sending '' to the reader...";
  // The template with empty quotes measures everything but the name. Example: at width 50, 27 + 9
  // columns leave 14 for the name. The eight-column minimum keeps room - 3 from going below zero.
  if (DisplayWidth(fixed) + DisplayWidth(size) + kFewestNameColumns <= width) {
    const std::size_t room = width - DisplayWidth(fixed) - DisplayWidth(size);
    std::string name = target;
    if (DisplayWidth(name) > room) name = "..." + TailWithin(name, room - 3);
    return "sending '" + name + "'" + size + " to the reader...";
  }
  const std::string shorter = "sending" + size + "...";
  // At 19 columns "sending (3.0 MB)..." just fits; narrower gets "sending...".
  return DisplayWidth(shorter) <= width ? shorter : "sending...";
}

ProgressDisplay::ProgressDisplay(std::FILE* out, bool terminal, std::size_t width, Clock clock)
    : out_(out), terminal_(terminal), width_(width), clock_(clock != nullptr ? clock : SteadySeconds) {}

void ProgressDisplay::Begin(std::uint64_t total, bool upload) {
  // Ending first finishes a bar line still on screen, so a new transfer starts on its own line.
  End();
  last_names_.clear();
  last_percent_ = 0;
  total_ = total;
  upload_ = upload;
  started_ = clock_();
}

void ProgressDisplay::End() {
  if (out_ == nullptr) return;
  // Only a terminal line lacks its newline; log lines already end with one.
  if (shown_ && terminal_) std::fputc('\n', out_);
  shown_ = false;
  std::fflush(out_);
}

void ProgressDisplay::Report(const std::string& source, const std::string& target, int percent) {
  if (out_ == nullptr) return;
  const std::string names = source + '\n' + target;
  // A different source/target pair counts as a new transfer and is shown even at a percentage
  // already seen.
  const bool same_transfer = shown_ && names == last_names_;
  // Transfers report once per block. A terminal line is redrawn when its
  // number changes; a log gets a line per tenth, so a big file stays readable.
  if (same_transfer && (terminal_ ? percent == last_percent_ : percent / 10 == last_percent_ / 10)) {
    return;
  }
  last_names_ = names;
  last_percent_ = percent;
  if (terminal_) {
    // Carriage return and clear-to-end-of-line redraw the line in place; the
    // last column stays free, since filling it makes a console wrap.
    const std::size_t room = width_ > 1 ? width_ - 1 : 1;
    const std::string line =
        upload_ && percent == 0
            ? SendingLine(target, total_, room)
            : ProgressBar({source, target, percent, total_, clock_() - started_}, room);
    std::fprintf(out_, "\r%s\x1b[K", line.c_str());
  } else {
    std::fprintf(out_, "%s\n", ProgressLine(source, target, percent).c_str());
  }
  shown_ = true;
  std::fflush(out_);
}

void SetProgressDisplay(ProgressDisplay* display) { g_display = display; }

int WFX_CALL HostProgress(int, char* source_name, char* target_name, int percent_done) {
  if (g_display != nullptr) {
    g_display->Report(Printable(source_name != nullptr ? source_name : ""),
                      Printable(target_name != nullptr ? target_name : ""), percent_done);
  }
  // 1 asks the plugin to abort; 0 lets it go on.
  const int answer = InterruptRequested() ? 1 : 0;
  // Once the plugin hears "go on" at an upload's first report, it hands the
  // reader the whole book: from then on nothing stops it.
  if (answer == 0 && CurrentTransferPhase() == TransferPhase::kUploadPending) {
    SetTransferPhase(TransferPhase::kUploadSending);
  }
  return answer;
}

}  // namespace pagora_cli
