/*
 * Checks progress formatting, the display's thinning and line control, the HostProgress callback,
 * column widths and the sanitizing of plugin text. Displays write to tmpfile streams that Contents
 * reads back. Fixed-clock lambdas keep rates and times predictable.
 */
#include "tools/cli/progress.h"

#include "tools/cli/host_messages.h"
#include "tools/cli/text_width.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <string>
#include <vector>

namespace pagora_cli {
namespace {

// Flushes and rewinds first, since the display wrote through the same FILE and left the position
// at its end.
std::string Contents(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text.push_back(static_cast<char>(c));
  return text;
}

TEST(Progress, BarShowsClampedFillAndFitsWidth) {
  struct Case {
    const char* label;
    int percent;
    std::size_t hashes;
    const char* number;
  };
  // Twenty cells: 35% fills 7, and -5 and 250 clamp to 0 and 20, while the number is printed as
  // given.
  const Case cases[] = {
      {"start", 0, 0, "   0%"},   {"a third", 35, 7, "  35%"}, {"done", 100, 20, " 100%"},
      {"below", -5, 0, "  -5%"},  {"above", 250, 20, " 250%"},
  };
  for (const Case& c : cases) {
    const std::string bar = ProgressBar({"/a.rb", "out.rb", c.percent, 0, 0}, 79);
    EXPECT_EQ(bar.find('['), 0u) << c.label;
    // '[' plus 20 cells puts ']' at index 21.
    EXPECT_EQ(bar.find(']'), 21u) << c.label;
    EXPECT_EQ(static_cast<std::size_t>(std::count(bar.begin(), bar.end(), '#')), c.hashes)
        << c.label;
    EXPECT_NE(bar.find(c.number), std::string::npos) << c.label << ": " << bar;
    EXPECT_NE(bar.find("/a.rb -> out.rb"), std::string::npos) << c.label;
  }
  const std::string long_name(200, 'n');
  const std::string bar = ProgressBar({"/" + long_name, "/tmp/target.rb", 50, 0, 0}, 79);
  // The 200-column source forces the names to be shortened, and they then fill the line to exactly
  // 79 columns.
  EXPECT_EQ(bar.size(), 79u);
  EXPECT_EQ(bar.substr(bar.size() - 14), "/tmp/target.rb") << "the target's end stays visible";
  EXPECT_NE(bar.find("..."), std::string::npos);
}

TEST(Progress, ALineGivesWayInOrderAndKeepsThePercentage) {
  // 3 MB, 40 % done after 2 s: 600 kB/s, 3 s left.
  const TransferView view{"/Night Ferry [].rb", "Night Ferry.rb", 40, 3000000, 2.0};
  struct Case {
    const char* label;
    std::size_t width;
    std::vector<std::string> shown;
    std::vector<std::string> gone;
  };
  // With every part and a 20-cell bar the line is 66 columns, so names fit at 100 but not at 66.
  // At 50 the bar shrinks to 10 cells, which is still 56, so time left goes (45). At 40 the rate
  // goes (33). At 30 the bar goes (19). At 12 the bytes go, leaving " 40%".
  const Case cases[] = {
      {"all of it", 100, {"[########", " 40%", "1.2 MB/3.0 MB", "600.0 kB/s", "0:03 left",
                          "Night Ferry.rb"}, {}},
      {"names go first", 66, {"[", " 40%", "1.2 MB/3.0 MB", "600.0 kB/s", "0:03 left"},
       {"Night Ferry.rb"}},
      {"then time left", 50, {"[", " 40%", "1.2 MB/3.0 MB", "600.0 kB/s"}, {"left"}},
      {"then the rate", 40, {"[", " 40%", "1.2 MB/3.0 MB"}, {"kB/s", "left"}},
      {"then the bar", 30, {" 40%", "1.2 MB/3.0 MB"}, {"[", "kB/s"}},
      {"fits 19 columns", 19, {" 40%", "1.2 MB/3.0 MB"}, {"["}},
      {"the percentage stays", 12, {" 40%"}, {"MB", "["}},
  };
  for (const Case& c : cases) {
    const std::string line = ProgressBar(view, c.width);
    EXPECT_LE(line.size(), c.width) << c.label << ": " << line;
    for (const std::string& part : c.shown) {
      EXPECT_NE(line.find(part), std::string::npos) << c.label << ": " << part << " in " << line;
    }
    for (const std::string& part : c.gone) {
      EXPECT_EQ(line.find(part), std::string::npos) << c.label << ": " << part << " in " << line;
    }
  }
  // 0.1 s is under the half-second minimum, so no rate is shown.
  EXPECT_EQ(ProgressBar({"/a.rb", "b.rb", 40, 3000000, 0.1}, 100).find("/s"), std::string::npos)
      << "no rate from a tenth of a second";
  EXPECT_EQ(ByteText(999), "999 B");
  EXPECT_EQ(ByteText(1500), "1.5 kB");
  // 2,500,000,000 bytes is 2,500,000 kB, then 2500 MB, then 2.5 GB.
  EXPECT_EQ(ByteText(2500000000ull), "2.5 GB");
}

TEST(Progress, AnUploadSaysItIsSendingInsteadOfAFrozenBar) {
  const std::string wide = SendingLine("Night Ferry.rb", 3000000, 79);
  EXPECT_EQ(wide, "sending 'Night Ferry.rb' (3.0 MB) to the reader...");
  // At width 50 the name gets 14 columns: an ellipsis and the last 11, which keep the ".rb" end.
  const std::string narrow = SendingLine("/books/" + std::string(80, 'x') + ".rb", 3000000, 50);
  EXPECT_LE(narrow.size(), 50u) << narrow;
  EXPECT_NE(narrow.find("xx.rb' (3.0 MB) to the reader..."), std::string::npos) << narrow;
  EXPECT_LE(SendingLine("Night Ferry.rb", 3000000, 19).size(), 19u);

  std::FILE* terminal = std::tmpfile();
  ASSERT_NE(terminal, nullptr);
  // The clock returns 0 at Begin and at each report, so elapsed stays 0 and no rate is computed.
  ProgressDisplay display(terminal, true, 80, [] { return 0.0; });
  display.Begin(3000000, true);
  // The upload's 0% report draws the sending line; the 100% report redraws as a bar with its
  // bytes.
  display.Report("Night Ferry.rb", "/Night Ferry.rb", 0);
  display.Report("Night Ferry.rb", "/Night Ferry.rb", 100);
  display.End();
  const std::string text = Contents(terminal);
  EXPECT_NE(text.find("\rsending '/Night Ferry.rb' (3.0 MB) to the reader...\x1b[K"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("100%  3.0 MB/3.0 MB"), std::string::npos) << text;
  std::fclose(terminal);
}

TEST(Progress, PlainLinesThinOutAndBarsEndTheirLine) {
  std::FILE* plain = std::tmpfile();
  ASSERT_NE(plain, nullptr);
  ProgressDisplay lines(plain, false);
  lines.Begin();
  // Repeated 0, and 4 and 9, stay in tenth 0; 45 and 49 stay in tenth 4; the rest each open a new
  // tenth.
  for (int percent : {0, 0, 4, 9, 40, 40, 45, 49, 50, 99, 100}) {
    lines.Report("/a.rb", "a.rb", percent);
  }
  lines.Report("/b.rb", "b.rb", 100);  // another name pair is another transfer
  lines.End();
  lines.Begin();
  // Begin cleared the last names, so the same pair at the same 100% is written again.
  lines.Report("/a.rb", "a.rb", 100);  // a new transfer shows its first report
  lines.End();
  EXPECT_EQ(Contents(plain),
            "/a.rb -> a.rb: 0%\n/a.rb -> a.rb: 40%\n/a.rb -> a.rb: 50%\n/a.rb -> a.rb: 99%\n"
            "/a.rb -> a.rb: 100%\n/b.rb -> b.rb: 100%\n/a.rb -> a.rb: 100%\n");
  std::fclose(plain);

  std::FILE* terminal = std::tmpfile();
  ASSERT_NE(terminal, nullptr);
  ProgressDisplay bar(terminal, true, 40);
  bar.Begin();
  const std::string target = "/home/user/books/" + std::string(60, 'b') + ".rb";
  // The repeated 0 is skipped, giving three redraws, and only the first End adds a newline.
  for (int percent : {0, 0, 1, 100}) bar.Report("/a.rb", target, percent);
  bar.End();
  bar.End();  // a second end adds nothing
  const std::string text = Contents(terminal);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 3) << "each new number redraws";
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  EXPECT_EQ(text.back(), '\n');
  for (std::size_t start = text.find('\r'); start != std::string::npos;
       start = text.find('\r', start + 1)) {
    const std::size_t end = text.find("\x1b[K", start);
    ASSERT_NE(end, std::string::npos);
    // Width 40 leaves 39 columns, and the 60-column target makes the names fill them exactly.
    EXPECT_EQ(end - start - 1, 39u) << "a bar leaves the terminal's last column free";
  }
  std::fclose(terminal);

  // However narrow the terminal, a line never reaches its last column, so
  // it never wraps onto a new line.
  for (std::size_t width : {20u, 30u, 38u, 39u}) {
    std::FILE* narrow = std::tmpfile();
    ASSERT_NE(narrow, nullptr);
    // A constant clock keeps elapsed at 0. The 123,456,789-byte total adds "123.5 MB" bytes that
    // must give way on narrow widths.
    ProgressDisplay small(narrow, true, width, [] { return 5.0; });
    small.Begin(123456789);
    for (int percent : {0, 7, 50, 100}) small.Report("/" + std::string(50, 'a') + ".rb", "a.rb", percent);
    small.End();
    const std::string shown = Contents(narrow);
    for (std::size_t start = shown.find('\r'); start != std::string::npos;
         start = shown.find('\r', start + 1)) {
      const std::size_t end = shown.find("\x1b[K", start);
      ASSERT_NE(end, std::string::npos);
      EXPECT_LE(end - start - 1, width - 1) << width << ": " << shown.substr(start + 1, end - start - 1);
      // The percentage survives every width.
      EXPECT_NE(shown.substr(start, end - start).find('%'), std::string::npos) << width;
    }
    std::fclose(narrow);
  }
}

TEST(Progress, CallbackFeedsTheDisplayInUse) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ProgressDisplay display(file, false);
  char source[] = "/t [a].rb";
  char target[] = "t.rb";
  SetProgressDisplay(&display);
  // No Ctrl-C was requested here, so the answer is 0, "go on".
  EXPECT_EQ(HostProgress(1, source, target, 60), 0);
  SetProgressDisplay(nullptr);
  EXPECT_EQ(HostProgress(1, source, target, 70), 0);  // nobody shows it, nothing breaks
  SetProgressDisplay(&display);
  // Null names become empty strings, which gives " -> : 80%"; the 70% report never appears because
  // no display was set.
  EXPECT_EQ(HostProgress(1, nullptr, nullptr, 80), 0);
  SetProgressDisplay(nullptr);
  EXPECT_EQ(Contents(file), "/t [a].rb -> t.rb: 60%\n -> : 80%\n");
  std::fclose(file);
}

TEST(Progress, WidthsCountColumnsNotBytes) {
  struct Case {
    const char* label;
    std::string text;
    std::size_t columns;
  } cases[] = {
      {"ASCII", "Salt Road", 9},
      {"accented", "\xC3\x89l\xC3\xA9gie \xC3\xA0 No\xC3\xABl", 13},
      {"a combining accent", "e\xCC\x81t\xC3\xA9", 3},
      {"wide ideographs", "\xE6\x9D\xB1\xE4\xBA\xAC", 4},
      {"euro and quotes", "\xE2\x80\x9E" "5 \xE2\x82\xAC\xE2\x80\x9C", 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayWidth(c.text), c.columns) << c.label;
    EXPECT_EQ(DisplayWidth(PadTo(c.text, 20)), 20u) << c.label;
  }
  // Five columns hold ".rb" and one two-column ideograph. At four, the remaining single column
  // cannot hold a wide character, so the character is left out.
  EXPECT_EQ(TailWithin("\xE6\x9D\xB1\xE4\xBA\xAC.rb", 5), "\xE4\xBA\xAC.rb");
  EXPECT_EQ(TailWithin("\xE6\x9D\xB1\xE4\xBA\xAC.rb", 4), ".rb") << "no half of a wide character";
}

TEST(HostMessages, TextsFromThePluginCannotSteerTheTerminal) {
  struct Case {
    const char* label;
    std::string text;
    bool keep_lines;
    std::string shown;
  } cases[] = {
      {"plain UTF-8 stays", "Caf\xC3\xA9 \xE2\x82\xAC [Zo\xC3\xAB].rb", false,
       "Caf\xC3\xA9 \xE2\x82\xAC [Zo\xC3\xAB].rb"},
      {"escape sequence", "a\x1b[2Jb", false, "a?[2Jb"},
      {"carriage return and DEL", "x\ry\x7F", false, "x?y?"},
      {"a C1 control (CSI)", "p\xC2\x9B" "2Jq", false, "p?2Jq"},
      {"line feeds of a message", "one\ntwo", true, "one\ntwo"},
      {"line feeds of a name", "one\ntwo", false, "one?two"},
  };
  // ESC, CR, DEL and the C1 byte each become '?'. A line feed is kept only when keep_lines is set,
  // as for message text.
  for (const Case& c : cases) EXPECT_EQ(Printable(c.text, c.keep_lines), c.shown) << c.label;

  std::FILE* out = std::tmpfile();
  SetMessageStream(out);
  char title[] = "Error!";
  char text[] = "Insufficiently memory!\n\x1b]0;x\x07";
  char answer[4] = {};
  // An RT_MsgOK request is printed as "title: text" and answered kTrue. The escape and BEL in the
  // text become '?', while its line feed stays.
  EXPECT_EQ(HostRequest(1, RT_MsgOK, title, text, answer, sizeof answer), kTrue);
  // Any other request type is answered kFalse and prints nothing.
  EXPECT_EQ(HostRequest(1, 1, title, text, answer, sizeof answer), kFalse) << "not a message box";
  SetMessageStream(nullptr);
  EXPECT_EQ(Contents(out), "Error!: Insufficiently memory!\n?]0;x?\n");
  std::fclose(out);
}

}  // namespace
}  // namespace pagora_cli
