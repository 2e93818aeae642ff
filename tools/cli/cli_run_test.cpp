// Runs the pagora-cli executable against the stand-in plugin and checks what
// a user sees (output, exit status, files) and what the plugin was called with.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/fs_api.h"
#include "tools/cli/result_codes.h"
#include "testing/run_process.h"

namespace pagora_cli {
namespace {

namespace fs = std::filesystem;

using Outcome = pagora_test::ProcessResult;

// Reads the file as raw bytes; a missing file gives an empty string, which is what Calls relies on
// after a run that made no plugin call.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Binary mode keeps bytes such as '\0' and '\n' unchanged, which the standard-output test depends
// on.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Each test gets a fresh temporary root holding a "reader" folder that the module serves as the
// reader's titles, a "work" folder used as the CLI's working directory, and a call log. Removing
// FAKE_READER_DIR from env_ makes the module list no reader.
class CliRun : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = pagora_test::MakeTempDir("pagora-cli-test");
    // Stops the test if no temporary folder was made, before the paths below are built from an
    // empty root.
    ASSERT_FALSE(root_.empty());
    reader_ = root_ / "reader";
    work_ = root_ / "work";
    fs::create_directories(reader_);
    fs::create_directories(work_);
    env_["FAKE_READER_DIR"] = reader_.string();
    env_["FAKE_READER_LOG"] = (root_ / "calls.log").string();
  }
  // Removes the reader, work folder and log together, so no test sees another's files.
  void TearDown() override { fs::remove_all(root_); }

  // Runs pagora-cli in the work directory with the stand-in plugin (unless
  // the arguments name a module) and the environment in env_.
  Outcome Cli(std::vector<std::string> args, bool with_fake_module = true) {
    // Because the module is put in front of the arguments, a test naming its own module must pass
    // false; otherwise the CLI would see --module twice and refuse.
    if (with_fake_module) args.insert(args.begin(), {"--module", FAKE_READER_MODULE});
    // The log is removed before each run, so Calls shows only this run and is empty when the
    // plugin was never called.
    fs::remove(root_ / "calls.log");
    return pagora_test::RunProcess(PAGORA_CLI_PATH, args, env_, work_.string(), root_.string());
  }

  // The plugin calls of the last run, one per line.
  std::vector<std::string> Calls() {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(root_ / "calls.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The calls of the last run from the first one starting with `prefix`.
  std::vector<std::string> CallsFrom(const std::string& prefix) {
    std::vector<std::string> calls = Calls();
    // rfind with position 0 tests for a prefix. When no call matches, first is the end iterator
    // and the result is empty, which tests use to assert that a call never happened.
    auto first = std::find_if(calls.begin(), calls.end(), [&](const std::string& call) {
      return call.rfind(prefix, 0) == 0;
    });
    return std::vector<std::string>(first, calls.end());
  }

  fs::path root_;
  fs::path reader_;
  fs::path work_;
  // Environment for every run; tests add, change or erase entries between runs.
  std::map<std::string, std::string> env_;
};

using Lines = std::vector<std::string>;

// Off a terminal each entry is the size right-aligned in 12 columns, two spaces and the name. With
// two files the module is asked FsFindFirst and then FsFindNext twice, the second ending the
// listing.
TEST_F(CliRun, ListsTheFolderLikeAHost) {
  WriteFile(reader_ / "A [X].rb", std::string(10, 'a'));
  WriteFile(reader_ / "B [Y].rb", std::string(12345, 'b'));
  Outcome run = Cli({"ls"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Not on a terminal: no heading, only the entries, for a program to read.
  EXPECT_EQ(run.out, "          10  A [X].rb\n       12345  B [Y].rb\n");
  EXPECT_EQ(Calls(), (Lines{"FsInit 1 progress no-log request", "FsGetDefRootName 260",
                            "FsFindFirst /", "FsFindNext", "FsFindNext", "FsFindClose"}));

  // An empty folder shows "(empty folder)", and FsFindFirst is the only find call, with no close.
  fs::remove_all(reader_ / "A [X].rb");
  fs::remove_all(reader_ / "B [Y].rb");
  run = Cli({"ls"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "  (empty folder)\n");
  EXPECT_EQ(CallsFrom("FsFindFirst"), (Lines{"FsFindFirst /"})) << "no close of an invalid handle";

  // Without a reader the module lists its single "Pagora Disconnected" entry of size 0, and the
  // CLI prints it, warns and exits with kExitNoReader.
  env_.erase("FAKE_READER_DIR");
  run = Cli({"ls"});
  EXPECT_EQ(run.status, kExitNoReader);
  EXPECT_EQ(run.out, "           0  Pagora Disconnected\n") << "the folder as the plugin lists it";
  EXPECT_NE(run.err.find("no reader answered"), std::string::npos) << run.err;
  EXPECT_EQ(CallsFrom("FsFindFirst"), (Lines{"FsFindFirst /", "FsFindNext", "FsFindClose foreign"}));
}

// Every command, even one that would upload or download, stops after the listing with the same
// message. That message names the folder from PAGORA_READER_DIR, so the last plugin call is always
// "FsFindClose foreign".
TEST_F(CliRun, NoReaderIsSaidOnceByEveryCommand) {
  env_.erase("FAKE_READER_DIR");
  env_["PAGORA_READER_DIR"] = "/srv/readers";
  WriteFile(work_ / "up.rb", "u");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"ls"}, {"ls", "-l"}, {"get", "A.rb"}, {"get", "A.rb", "-"},
        {"put", "up.rb"}, {"rm", "A.rb"}, {"info", "A.rb"}, {"open", "A.rb"}}) {
    const Outcome run = Cli(args);
    const std::string label = args[0] + (args.size() > 1 ? " " + args[1] : "");
    EXPECT_EQ(run.status, kExitNoReader) << label;
    EXPECT_EQ(run.err,
              "pagora-cli: no reader answered: none is attached, or another program is using it.\n"
              "  Looked for the reader's socket in /srv/readers (from PAGORA_READER_DIR).\n"
              "  Start pagora-readersim (it makes its socket there), plug the reader in, or close "
              "the\n  program that uses it.\n")
        << label;
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(calls.back(), "FsFindClose foreign") << label << ": nothing asked of a reader not there";
  }
  EXPECT_TRUE(fs::exists(work_ / "up.rb"));
}

// In the logged FsGetFile line the last number is the copy mask: 0 plain, 1 with --overwrite, 2
// with --resume and 4 with --move.
TEST_F(CliRun, DownloadsAndHonoursCopyFlags) {
  const std::string book(5000, 'k');
  WriteFile(reader_ / "T [A].rb", book);

  Outcome run = Cli({"get", "T [A].rb"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(work_ / "T [A].rb"), book);
  // The folder is listed first: the plugin finds titles in its last listing.
  EXPECT_EQ(CallsFrom("FsFindFirst").front(), "FsFindFirst /");
  EXPECT_EQ(Calls().back(), "FsGetFile /T [A].rb T [A].rb 0");
  EXPECT_NE(run.err.find("/T [A].rb -> T [A].rb: 100%"), std::string::npos) << run.err;

  // An existing target stays untouched: the plugin refuses it, as it does
  // for a file manager that then asks the user.
  WriteFile(work_ / "mine.rb", "precious");
  // The refusal exits with status 11 and points the user to --overwrite, while mine.rb keeps its
  // bytes.
  run = Cli({"get", "T [A].rb", "mine.rb"});
  EXPECT_EQ(run.status, 11) << "FS_FILE_EXISTS";
  EXPECT_NE(run.err.find("--overwrite"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(work_ / "mine.rb"), "precious");
  EXPECT_EQ(Calls().back(), "FsGetFile /T [A].rb mine.rb 0");

  run = Cli({"get", "--overwrite", "T [A].rb", "mine.rb"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(work_ / "mine.rb"), book);
  EXPECT_EQ(Calls().back(), "FsGetFile /T [A].rb mine.rb 1");

  // Only the flags passed are checked here; the status of a resumed download is not.
  run = Cli({"get", "--resume", "T [A].rb", "mine.rb"});
  EXPECT_EQ(Calls().back(), "FsGetFile /T [A].rb mine.rb 2") << "resume may continue a file";

  // A directory receives the entry under its own name.
  fs::create_directories(work_ / "sub");
  run = Cli({"get", "T [A].rb", "sub"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(work_ / "sub" / "T [A].rb"), book);

  // A failed moved download keeps the title; a good one deletes it after.
  env_["FAKE_READER_RESULT"] = "3";
  run = Cli({"get", "--move", "T [A].rb", "moved.rb"});
  EXPECT_EQ(run.status, 13);
  EXPECT_EQ(Calls().back(), "FsGetFile /T [A].rb moved.rb 4");
  env_.erase("FAKE_READER_RESULT");
  // A successful move runs FsDeleteFile on the reader's title only after FsGetFile, and the title
  // then leaves the reader folder.
  run = Cli({"get", "--move", "T [A].rb", "moved.rb"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(CallsFrom("FsGetFile"),
            (Lines{"FsGetFile /T [A].rb moved.rb 4", "FsDeleteFile /T [A].rb"}));
  EXPECT_EQ(ReadFile(work_ / "moved.rb"), book);
  EXPECT_FALSE(fs::exists(reader_ / "T [A].rb"));
}

TEST_F(CliRun, UploadsAndRemovesAMovedSourceOnlyAfterSuccess) {
  const std::string book(3000, 'u');
  WriteFile(work_ / "New.RB", book);

  // Result 4 on an upload gives status 14 and the "no room" message, and the local source is kept
  // despite --move.
  env_["FAKE_READER_RESULT"] = "4";
  Outcome run = Cli({"put", "--move", "New.RB"});
  EXPECT_EQ(run.status, 14);
  EXPECT_NE(run.err.find("the reader has no room for the book"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::exists(work_ / "New.RB")) << "a failed move keeps the source";

  env_.erase("FAKE_READER_RESULT");
  // The second operand names the title on the reader; without it the local file's own name is
  // used, as in "/New.RB" below.
  run = Cli({"put", "New.RB", "Other.rb"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Calls().back(), "FsPutFile New.RB /Other.rb 0");
  EXPECT_EQ(ReadFile(reader_ / "Other.rb"), book);

  // A second upload to the same name exits with 11 unless --overwrite is given, which puts mask 1
  // in the logged FsPutFile.
  run = Cli({"put", "New.RB", "Other.rb"});
  EXPECT_EQ(run.status, 11) << "the plugin says it exists";
  run = Cli({"put", "--overwrite", "New.RB", "Other.rb"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Calls().back(), "FsPutFile New.RB /Other.rb 1");

  // The stand-in plugin writes into its buffer (it lowers the local name's
  // case); the source removed is still the one the user named.
  run = Cli({"put", "--move", "New.RB"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Calls().back(), "FsPutFile New.RB /New.RB 4");
  EXPECT_EQ(ReadFile(reader_ / "New.RB"), book);
  EXPECT_FALSE(fs::exists(work_ / "New.RB"));
  EXPECT_NE(run.err.find("new.rb -> /New.RB: 100%"), std::string::npos) << run.err;

  // A missing local file or a directory is refused with kExitLocalFile before any FsPutFile call.
  run = Cli({"put", "gone.rb"});
  EXPECT_EQ(run.status, kExitLocalFile);
  EXPECT_NE(run.err.find("'gone.rb' does not exist"), std::string::npos) << run.err;
  EXPECT_TRUE(CallsFrom("FsPutFile").empty());
  fs::create_directories(work_ / "folder.rb");
  run = Cli({"put", "folder.rb"});
  EXPECT_EQ(run.status, kExitLocalFile);
  EXPECT_NE(run.err.find("'folder.rb' is not a regular file"), std::string::npos) << run.err;
  EXPECT_TRUE(CallsFrom("FsPutFile").empty());
}

// The delete is preceded by a listing. A second rm of the same name finds no listed title and
// exits with kExitDeleteRefused and a hint to run ls.
TEST_F(CliRun, DeletesThroughThePlugin) {
  WriteFile(reader_ / "D [A].rb", "d");
  Outcome run = Cli({"rm", "D [A].rb"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(CallsFrom("FsFindFirst").front(), "FsFindFirst /");
  EXPECT_EQ(Calls().back(), "FsDeleteFile /D [A].rb");
  EXPECT_FALSE(fs::exists(reader_ / "D [A].rb"));

  run = Cli({"rm", "D [A].rb"});
  EXPECT_EQ(run.status, kExitDeleteRefused);
  EXPECT_EQ(run.err, "pagora-cli: rm: no title is listed as 'D [A].rb'; run 'pagora-cli ls' to "
                     "see the names\n");
}

// For each forced result code, DescribeResult gives the expected exit status and result name for
// the transfer's direction. Success must print no "pagora-cli:" line. A failure names the command
// and keeps the plugin's result names out of the message.
TEST_F(CliRun, EveryTransferResultHasAMessageAndStatus) {
  WriteFile(reader_ / "R [A].rb", "r");
  WriteFile(work_ / "up.rb", "u");
  for (int code : {0, 1, 2, 3, 4, 5, 6, 7, -3}) {
    env_["FAKE_READER_RESULT"] = std::to_string(code);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"get", "--overwrite", "R [A].rb", "down.rb"},
          {"put", "up.rb"}}) {
      // A write error is the local disk's in a download, the reader's in an upload.
      const ResultInfo info =
          DescribeResult(code, args[0] == "get" ? Direction::kDownload : Direction::kUpload);
      const std::string label = args[0] + " result " + std::to_string(code);
      const Outcome run = Cli(args);
      EXPECT_EQ(run.status, info.exit_status) << label;
      if (code == FS_FILE_OK) {
        EXPECT_EQ(run.err.find("pagora-cli:"), std::string::npos) << label << ": " << run.err;
      } else {
        EXPECT_NE(run.err.find("pagora-cli: " + args[0]), std::string::npos) << label << ": " << run.err;
        EXPECT_EQ(run.err.find("FS_FILE"), std::string::npos) << label << ": " << run.err;
      }
      // Apart from success, 7 and -3, a rerun with --verbose must add "(name code)" to the failure
      // message, with the name taken from DescribeResult.
      if (code != FS_FILE_OK && code != 7 && code != -3) {
        std::vector<std::string> verbose = args;
        verbose.push_back("--verbose");
        const Outcome named = Cli(verbose);
        EXPECT_NE(named.err.find("(" + std::string(info.name) + " " + std::to_string(code) + ")"),
                  std::string::npos)
            << label << ": " << named.err;
      }
    }
  }
}

TEST_F(CliRun, CtrlCAnswersAbortAtTheNextReport) {
  WriteFile(reader_ / "I [A].rb", std::string(100, 'i'));
  WriteFile(work_ / "up.rb", "u");
  // FAKE_READER_INTERRUPT makes the module deliver the signal named by FAKE_READER_SIGNAL during
  // the transfer. The CLI must answer with the user-abort result, status 10 + FS_FILE_USERABORT.
  env_["FAKE_READER_INTERRUPT"] = "1";
  for (const char* signal_name : {"INT", "TERM", "HUP"}) {
    env_["FAKE_READER_SIGNAL"] = signal_name;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"get", "I [A].rb"}, {"put", "up.rb"}}) {
      const Outcome run = Cli(args);
      EXPECT_EQ(run.status, 10 + FS_FILE_USERABORT) << signal_name << " " << args[0] << ": "
                                                    << run.err;
      EXPECT_NE(run.err.find("aborted"), std::string::npos) << run.err;
      // An upload past its first report is in the reader's hands: said at once.
      EXPECT_EQ(run.err.find("an upload cannot be stopped once started") != std::string::npos,
                args[0] == "put")
          << signal_name << " " << args[0] << ": " << run.err;
    }
  }
  // A second signal ends the host at once, and says what may be left.
  env_["FAKE_READER_INTERRUPT"] = "twice";
  env_["FAKE_READER_SIGNAL"] = "TERM";
  Outcome twice = Cli({"get", "I [A].rb", "twice.rb"});
  EXPECT_EQ(twice.status, -1) << "ended by the signal";
  EXPECT_NE(twice.err.find("~pgr"), std::string::npos) << twice.err;
  twice = Cli({"put", "up.rb", "twice.rb"});
  EXPECT_EQ(twice.status, -1) << "ended by the signal";
  EXPECT_NE(twice.err.find("the reader may or may not hold the book: run 'pagora-cli ls'"),
            std::string::npos)
      << twice.err;
  EXPECT_EQ(twice.err.find("~pgr"), std::string::npos) << twice.err;
  env_.erase("FAKE_READER_SIGNAL");

  // A plugin that finishes anyway leaves a copy: the move is not completed.
  env_["FAKE_READER_INTERRUPT"] = "ignore";
  Outcome run = Cli({"get", "--move", "I [A].rb", "kept.rb"});
  EXPECT_EQ(run.status, 10 + FS_FILE_USERABORT) << run.err;
  EXPECT_NE(run.err.find("copied, not moved"), std::string::npos) << run.err;
  EXPECT_EQ(Calls().back(), "FsGetFile /I [A].rb kept.rb 4") << "no FsDeleteFile";
  EXPECT_TRUE(fs::exists(reader_ / "I [A].rb"));
  run = Cli({"put", "--move", "up.rb"});
  EXPECT_EQ(run.status, 10 + FS_FILE_USERABORT) << run.err;
  EXPECT_TRUE(fs::exists(reader_ / "up.rb"));
  EXPECT_TRUE(fs::exists(work_ / "up.rb")) << "the source stays";
}

TEST_F(CliRun, DetailsPropertiesAndOpening) {
  WriteFile(reader_ / "A [X].rb", std::string(10, 'a'));
  WriteFile(reader_ / "notes", "abc");
  Outcome run = Cli({"ls", "-l"});
  EXPECT_EQ(run.status, 0) << run.err;
  // With -l there is one column per content field the module offers, here Extension and Book. A
  // field with no value shows "-", and FsContentGetValue is asked field 0 then field 1 for each
  // entry in listing order.
  EXPECT_EQ(run.out,
            "        SIZE  NAME      Extension  Book\n"
            "          10  A [X].rb  rb         yes\n"
            "           3  notes     -          no\n");
  EXPECT_EQ(CallsFrom("FsContentGetValue"),
            (Lines{"FsContentGetValue /A [X].rb 0", "FsContentGetValue /A [X].rb 1",
                   "FsContentGetValue /notes 0", "FsContentGetValue /notes 1"}));

  // Columns line up by what the terminal shows, not by bytes.
  WriteFile(reader_ / "\xC3\x89l\xC3\xA9gie.rb", "e");
  run = Cli({"ls", "-l"});
  EXPECT_NE(run.out.find("           1  \xC3\x89l\xC3\xA9gie.rb  rb         yes\n"),
            std::string::npos)
      << run.out;
  fs::remove(reader_ / "\xC3\x89l\xC3\xA9gie.rb");

  // info prints what the module returns for the "properties" verb of FsExecuteFile.
  run = Cli({"info", "A [X].rb"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Fake Reader: A [X].rb\n") << "the properties are the result";
  EXPECT_EQ(Calls().back(), "FsExecuteFile /A [X].rb properties");

  // open calls FsExecuteFile with "open" and then downloads into a new pagora-open-* folder. It
  // prints the copy's path followed by a newline, which substr strips. The CLI leaves the copy, so
  // the test removes its folder.
  run = Cli({"open", "A [X].rb"});
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path copy = run.out.substr(0, run.out.size() - 1);
  EXPECT_EQ(copy.filename(), "A [X].rb");
  EXPECT_EQ(copy.parent_path().filename().string().rfind("pagora-open-", 0), 0u) << copy;
  EXPECT_EQ(ReadFile(copy), std::string(10, 'a'));
  EXPECT_EQ(CallsFrom("FsExecuteFile"),
            (Lines{"FsExecuteFile /A [X].rb open", "FsGetFile /A [X].rb " + copy.string() + " 0"}));
  fs::remove_all(copy.parent_path());

  // A name not in the listing fails with 10 + FS_FILE_NOTFOUND before anything is downloaded.
  for (const char* command : {"info", "open"}) {
    run = Cli({command, "missing.rb"});
    EXPECT_EQ(run.status, 10 + FS_FILE_NOTFOUND) << command;
    EXPECT_NE(run.err.find("no title is listed as 'missing.rb'; run 'pagora-cli ls'"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(CallsFrom("FsGetFile"), Lines{}) << command << ": nothing downloaded";
  }
}

TEST_F(CliRun, RefusesBadInputPlainly) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    bool with_fake_module;
    int status;
    std::string error_part;
  };
  // Names with a separator, empty names and names over 258 bytes (300 here) are usage errors.
  // Module problems end with kExitModule: a missing file, a non-module, absent exports (all listed
  // in one message), or a file that starts like a Windows DLL.
  const Case cases[] = {
      {"no command", {}, true, kExitUsage, "no command"},
      {"name with separator", {"get", "a/b.rb"}, true, kExitUsage, "separator"},
      {"empty name", {"rm", ""}, true, kExitUsage, "empty"},
      {"name too long", {"rm", std::string(300, 'n')}, true, kExitUsage, "at most 258"},
      {"missing module", {"--module", "/nonexistent/pagora.wfx", "ls"}, false, kExitModule,
       "cannot load module '/nonexistent/pagora.wfx'"},
      {"not a module", {"--module", "/etc/passwd", "ls"}, false, kExitModule, "cannot load"},
      {"module without exports", {"--module", PARTIAL_MODULE, "ls"}, false, kExitModule,
       "lacks FsFindFirst, FsFindNext, FsFindClose, FsGetFile, FsPutFile, FsDeleteFile, "
       "FsExecuteFile"},
      {"a Windows DLL", {"--module", "windows.wfx", "ls"}, false, kExitModule,
       "it is a Windows DLL, which pagora-cli.exe loads on Windows"},
  };
  // The relative path "windows.wfx" resolves in work_, since the CLI runs there.
  WriteFile(work_ / "windows.wfx", "MZ: the first bytes of a Windows DLL");
  for (const Case& c : cases) {
    const Outcome run = Cli(c.args, c.with_fake_module);
    EXPECT_EQ(run.status, c.status) << c.label;
    EXPECT_NE(run.err.find(c.error_part), std::string::npos) << c.label << ": " << run.err;
    // Every bad input must be refused before the module makes any call, so the log stays empty.
    EXPECT_TRUE(Calls().empty()) << c.label << ": no plugin call";
  }
  const Outcome help = Cli({"--help"}, false);
  EXPECT_EQ(help.status, 0);
  // --help needs no module, and its output includes the exit status table, with the row "15
  // aborted".
  EXPECT_NE(help.out.find("15  aborted"), std::string::npos) << help.out;
  const Outcome version = Cli({"--version"}, false);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("pagora-cli ") + PAGORA_TEST_VERSION + "\n");
}

TEST_F(CliRun, GetToStandardOutputWritesOnlyTheBook) {
  // 70000 bytes with a NUL and a newline inside, all of which must reach standard output
  // unchanged.
  std::string book(70000, 'k');
  book[100] = '\0';
  book[200] = '\n';
  WriteFile(reader_ / "S [A].rb", book);
  Outcome run = Cli({"get", "S [A].rb", "-"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out == book) << "standard output holds the book and nothing else";
  EXPECT_FALSE(fs::exists(work_ / "-")) << "no file named '-'";
  const std::vector<std::string> calls = Calls();
  const std::string get = calls.back();
  ASSERT_EQ(get.rfind("FsGetFile /S [A].rb ", 0), 0u) << get;
  // The logged call is "FsGetFile /S [A].rb " (20 characters), then the target, then " 0" (2
  // characters). Cutting both ends leaves the path of the private pagora-get-* file, which must be
  // gone after the run.
  const fs::path target = get.substr(20, get.size() - 22);
  EXPECT_EQ(target.filename(), "S [A].rb") << "a file of its own, no pipe: " << target;
  EXPECT_EQ(target.parent_path().filename().string().rfind("pagora-get-", 0), 0u) << target;
  EXPECT_FALSE(fs::exists(target.parent_path())) << "the private folder is gone";

  // -q silences progress, so standard error stays empty on success.
  run = Cli({"-q", "get", "S [A].rb", "quiet.rb"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "") << "no progress";
  // A title that is not listed fails with the not-found status and writes nothing to standard
  // output.
  run = Cli({"get", "T [B].rb", "-"});
  EXPECT_EQ(run.status, 10 + FS_FILE_NOTFOUND);
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace pagora_cli
