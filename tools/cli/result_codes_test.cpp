/*
 * Checks the exit status mapping, the help table, the chosen failure causes and the no-reader
 * messages. Environment lookups go through a map-backed EnvLookup, so the folder rule is checked
 * without touching the process environment.
 */
#include "tools/cli/result_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "plugin/fs_api.h"
#include "testing/run_process.h"
#include "tools/cli/failure_causes.h"
#include "tools/cli/no_reader.h"

namespace pagora_cli {
namespace {

TEST(ResultCodes, EachResultHasItsOwnStatus) {
  struct Case {
    int code;
    int exit_status;
    const char* name;
  };
  // 7, -1 and 1000 lie outside the interface's codes.
  const Case cases[] = {
      {FS_FILE_OK, 0, "FS_FILE_OK"},
      {FS_FILE_EXISTS, 11, "FS_FILE_EXISTS"},
      {FS_FILE_NOTFOUND, 12, "FS_FILE_NOTFOUND"},
      {FS_FILE_READERROR, 13, "FS_FILE_READERROR"},
      {FS_FILE_WRITEERROR, 14, "FS_FILE_WRITEERROR"},
      {FS_FILE_USERABORT, 15, "FS_FILE_USERABORT"},
      {FS_FILE_NOTSUPPORTED, 16, "FS_FILE_NOTSUPPORTED"},
      {7, kExitUnknownResult, "unknown result"},
      {-1, kExitUnknownResult, "unknown result"},
      {1000, kExitUnknownResult, "unknown result"},
  };
  // Seeded with the fixed statuses, so a result status that repeats one of them, or another
  // result's, fails its insert.
  std::set<int> statuses = {kExitDeleteRefused, kExitUsage, kExitModule, kExitLocalFile,
                            kExitNoReader, kExitInterrupted};
  for (const Case& c : cases) {
    const ResultInfo info = DescribeResult(c.code);
    EXPECT_EQ(info.exit_status, c.exit_status) << c.code;
    EXPECT_STREQ(info.name, c.name) << c.code;
    EXPECT_GT(std::string(info.message).size(), 3u) << c.code;
    // Unknown codes all share 19, so only codes inside the interface are checked for uniqueness.
    if (c.code >= 0 && c.code <= FS_FILE_NOTSUPPORTED) {
      EXPECT_TRUE(statuses.insert(info.exit_status).second)
          << "status " << info.exit_status << " is shared";
    }
  }
}

TEST(ResultCodes, AWriteErrorNamesItsSide) {
  const std::string download = DescribeResult(FS_FILE_WRITEERROR, Direction::kDownload).message;
  const std::string upload = DescribeResult(FS_FILE_WRITEERROR, Direction::kUpload).message;
  EXPECT_NE(download.find("local file"), std::string::npos) << download;
  EXPECT_NE(upload.find("reader"), std::string::npos) << upload;
  // The upload's message differs, but its status is the same 14.
  EXPECT_EQ(DescribeResult(FS_FILE_WRITEERROR, Direction::kUpload).exit_status, 14);
  const std::string table = ExitStatusTable();
  EXPECT_NE(table.find("get: " + download), std::string::npos) << table;
  EXPECT_NE(table.find("put: " + upload), std::string::npos) << table;
}

TEST(ResultCodes, HelpTableListsEveryStatus) {
  const std::string table = ExitStatusTable();
  // Rebuilds each row as ExitStatusTable prints it, including the "get:" prefix on the write error
  // row.
  for (int code = FS_FILE_EXISTS; code <= FS_FILE_NOTSUPPORTED; ++code) {
    const ResultInfo info = DescribeResult(code);
    const std::string row = "  " + std::to_string(info.exit_status) + "  " +
                            (code == FS_FILE_WRITEERROR ? "get: " : "") + info.message + "\n";
    EXPECT_NE(table.find(row), std::string::npos) << row;
  }
  EXPECT_EQ(table.find("FS_FILE"), std::string::npos) << "no internal names: " << table;
  for (int status : {kExitDeleteRefused, kExitUsage, kExitModule, kExitLocalFile, kExitNoReader,
                     kExitUnknownResult, kExitInterrupted}) {
    // The gap before a status depends on its digits: three spaces for one digit, two for two and
    // one for three, matching the table's right-aligned column.
    EXPECT_NE(table.find("\n" + std::string(status < 10 ? "   " : status < 100 ? "  " : " ") +
                         std::to_string(status) + "  "),
              std::string::npos)
        << status;
  }
}

TEST(ResultCodes, TheCauseThatHappenedAndTheNextStep) {
  // A real folder with a .rb and a .txt file lets causes that look at the local source tell these
  // apart from the missing Gone.rb.
  const std::string folder = pagora_test::MakeTempDir("pagora-causes");
  ASSERT_FALSE(folder.empty());
  const std::string book = folder + "/Book.rb";
  std::ofstream(book) << "a book";
  const std::string notes = folder + "/notes.txt";
  std::ofstream(notes) << "notes";
  using D = Direction;
  struct Case {
    const char* label;
    int code;
    TransferFacts facts;
    std::string says;
  } cases[] = {
      {"resumed download", FS_FILE_NOTSUPPORTED, {D::kDownload, true, true, "B.rb", "b.rb"},
       "--resume is not supported: run the command without it"},
      {"resumed upload", FS_FILE_NOTSUPPORTED, {D::kUpload, true, false, "Book.rb", book},
       "--resume is not supported"},
      {"no .rb book", FS_FILE_NOTSUPPORTED, {D::kUpload, false, false, "notes.txt", notes},
       "is no .rb book: the reader takes .rb files only"},
      {"a name outside Windows-1252", FS_FILE_NOTSUPPORTED,
       {D::kUpload, false, false, "\xE6\x9D\xB1\xE4\xBA\xAC.rb", book},
       "Windows-1252 characters only"},
      {"an unreadable source", FS_FILE_NOTSUPPORTED,
       {D::kUpload, false, false, "Gone.rb", folder + "/Gone.rb"}, "cannot be read"},
      {"none of those", FS_FILE_NOTSUPPORTED, {D::kUpload, false, false, "Book.rb", book},
       "(is the name too long?)"},
      {"a title not listed", FS_FILE_NOTFOUND, {D::kDownload, false, false, "X.rb", "X.rb"},
       "no title is listed as 'X.rb'; run 'pagora-cli ls' to see the names"},
      {"a target folder missing", FS_FILE_NOTFOUND,
       {D::kDownload, false, true, "X.rb", folder + "/none/X.rb"},
       "the folder '" + folder + "/none' does not exist"},
      {"an existing target", FS_FILE_EXISTS, {D::kDownload, false, true, "X.rb", "mine.rb"},
       "'mine.rb' already exists (--overwrite replaces it)"},
      {"an existing book", FS_FILE_EXISTS, {D::kUpload, false, false, "Book.rb", book},
       "the reader already holds a book named 'Book.rb'"},
      {"a reader gone quiet", FS_FILE_READERROR, {D::kUpload, false, false, "Book.rb", book},
       "the reader stopped answering during the transfer; run 'pagora-cli ls'"},
      {"a full reader", FS_FILE_WRITEERROR, {D::kUpload, false, false, "Book.rb", book},
       "the reader has no room for the book"},
      {"a full disk", FS_FILE_WRITEERROR, {D::kDownload, false, true, "X.rb", "x.rb"},
       "'x.rb' could not be written"},
  };
  for (const Case& c : cases) {
    // The cause text depends on the result code and the transfer's facts. FailureLine without
    // verbose must not show the internal code name.
    const std::string cause = TransferFailure(c.code, c.facts);
    EXPECT_NE(cause.find(c.says), std::string::npos) << c.label << ": " << cause;
    const std::string line = FailureLine("put", cause, c.code, c.facts.direction, false);
    EXPECT_EQ(line.find("FS_FILE"), std::string::npos) << c.label << ": " << line;
  }
  // With verbose set, the line ends with the code's name and number.
  EXPECT_EQ(FailureLine("put 'x'", "why", FS_FILE_NOTSUPPORTED, D::kUpload, true),
            "pagora-cli: put 'x': why (FS_FILE_NOTSUPPORTED 6)\n")
      << "--verbose adds the plugin's code";
  std::filesystem::remove_all(folder);
}

// The table FromTable reads. Each case replaces it whole, so one case's variables never reach the
// next.
std::map<std::string, std::string> g_environment;

const char* FromTable(const char* name) {
  const auto found = g_environment.find(name);
  // Missing names give nullptr, as EnvLookup expects. The returned pointer stays valid until the
  // table is next replaced.
  return found == g_environment.end() ? nullptr : found->second.c_str();
}

TEST(ResultCodes, NoReaderSaysWhereItLookedAndWhatToDo) {
  struct Case {
    const char* label;
    std::map<std::string, std::string> env;
    const char* folder;
  } cases[] = {
      {"the variable", {{"PAGORA_READER_DIR", "/srv/r"}, {"XDG_RUNTIME_DIR", "/run/u"}}, "/srv/r"},
      {"an empty variable", {{"PAGORA_READER_DIR", ""}, {"XDG_RUNTIME_DIR", "/run/u"}},
       "/run/u/pagora-readers"},
      {"the runtime folder", {{"XDG_RUNTIME_DIR", "/run/u"}}, "/run/u/pagora-readers"},
      {"neither", {}, "/tmp/pagora-readers-1234"},
  };
  for (const Case& c : cases) {
    g_environment = c.env;
    // The uid matters only in the last case, the /tmp fallback.
    EXPECT_EQ(ReaderSocketFolder(FromTable, 1234), c.folder) << c.label;
  }
  const std::string unset = NoReaderMessage("/run/u/pagora-readers", false);
  for (const char* part : {"no reader answered", "another program", "/run/u/pagora-readers",
                           "set PAGORA_READER_DIR", "Start pagora-readersim", "plug the reader in",
                           "close the"}) {
    EXPECT_NE(unset.find(part), std::string::npos) << part << " in " << unset;
  }
  EXPECT_NE(NoReaderMessage("/srv/r", true).find("/srv/r (from PAGORA_READER_DIR)"),
            std::string::npos);
  // An empty folder selects the Windows wording, which names the USB driver and not the simulator.
  const std::string windows = NoReaderMessage("", false);
  EXPECT_NE(windows.find("USB driver"), std::string::npos) << windows;
  EXPECT_EQ(windows.find("pagora-readersim"), std::string::npos) << windows;

  std::vector<FolderEntry> entries(1);
  entries[0].name = "Pagora Disconnected";
  EXPECT_TRUE(IsNoReader(entries));
  entries.push_back(entries[0]);
  EXPECT_FALSE(IsNoReader(entries)) << "a reader may hold a title of that name among others";
  entries.resize(1);
  // The name must match exactly; a title with a suffix is a real title.
  entries[0].name = "Pagora Disconnected.rb";
  EXPECT_FALSE(IsNoReader(entries));
}

}  // namespace
}  // namespace pagora_cli
