/*
 * Table-driven unit tests of the argument parser. They check accepted command lines for their
 * command, module, operands and copy-flag mask, and rejected ones by a fragment of the error.
 * Further tests cover the quiet, verbose and version switches and show that help takes precedence
 * over everything, along with phrases the usage text must contain. Every case calls ParseArgs
 * again in the same process, which relies on the parser resetting getopt's state each time.
 */
#include "tools/cli/cli_args.h"

#include <gtest/gtest.h>

#include "plugin/fs_api.h"

namespace pagora_cli {
namespace {

// Each accepted line is checked for its command, module path, operands, copy mask and an unset
// help flag.
TEST(CliArgs, AcceptedCommandLines) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    Command command;
    std::string module;
    std::vector<std::string> operands;
    int copy_flags;
  };
  // "dash dash" shows that "--" turns a following "--move" into an operand, and "lone dash is a
  // word" shows that "-" is never taken as an option. Flags placed before, between and after the
  // operands all count, as in "put all flags".
  const Case cases[] = {
      {"ls", {"ls"}, Command::kList, "", {}, 0},
      {"module before", {"--module", "/m.wfx", "ls"}, Command::kList, "/m.wfx", {}, 0},
      {"module with =", {"--module=/m.wfx", "ls"}, Command::kList, "/m.wfx", {}, 0},
      {"get one", {"get", "A [B].rb"}, Command::kGet, "", {"A [B].rb"}, 0},
      {"get dest", {"get", "A [B].rb", "out.rb"}, Command::kGet, "", {"A [B].rb", "out.rb"}, 0},
      {"get overwrite", {"--overwrite", "get", "x"}, Command::kGet, "", {"x"},
       FS_COPYFLAGS_OVERWRITE},
      {"flags after", {"get", "x", "--move", "--resume"}, Command::kGet, "", {"x"},
       FS_COPYFLAGS_MOVE | FS_COPYFLAGS_RESUME},
      {"put all flags", {"put", "--overwrite", "f.rb", "--move", "n.rb", "--resume"},
       Command::kPut, "", {"f.rb", "n.rb"}, 7},
      {"dash dash", {"rm", "--", "--move"}, Command::kRemove, "", {"--move"}, 0},
      {"lone dash is a word", {"rm", "-"}, Command::kRemove, "", {"-"}, 0},
      {"ls long", {"ls", "-l"}, Command::kList, "", {}, 0},
      {"info", {"info", "A [B].rb"}, Command::kInfo, "", {"A [B].rb"}, 0},
      {"open", {"open", "A [B].rb"}, Command::kOpen, "", {"A [B].rb"}, 0},
      {"get to standard output", {"get", "A.rb", "-"}, Command::kGet, "", {"A.rb", "-"}, 0},
      {"quiet and verbose", {"-q", "ls", "--verbose"}, Command::kList, "", {}, 0},
  };
  for (const Case& c : cases) {
    const ParseResult result = ParseArgs(c.args);
    // ASSERT stops the test here, so the checks below never read the default options of a failed
    // parse.
    ASSERT_TRUE(result.ok) << c.label << ": " << result.error;
    EXPECT_EQ(result.options.command, c.command) << c.label;
    EXPECT_EQ(result.options.module, c.module) << c.label;
    EXPECT_EQ(result.options.operands, c.operands) << c.label;
    EXPECT_EQ(CopyFlags(result.options), c.copy_flags) << c.label;
    EXPECT_FALSE(result.options.help) << c.label;
  }
}

// Rejections are matched by a fragment of the message, so the wording around it may change without
// breaking the test.
TEST(CliArgs, RejectedCommandLines) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    const char* error_part;
  };
  // "module without path" reaches the parser's ':' case, and "module empty" reaches the empty
  // --module= check. The two standard-output cases put the flag on either side of the operands.
  const Case cases[] = {
      {"nothing", {}, "no command"},
      {"only options", {"--move"}, "no command"},
      {"unknown command", {"cp", "a"}, "unknown command 'cp'"},
      {"unknown option", {"--force", "ls"}, "unknown option '--force'"},
      {"ls with operand", {"ls", "x"}, "too many"},
      {"get without name", {"get"}, "missing argument"},
      {"get three", {"get", "a", "b", "c"}, "too many"},
      {"put without file", {"put"}, "missing argument"},
      {"rm two", {"rm", "a", "b"}, "too many"},
      {"rm with copy flag", {"rm", "a", "--move"}, "takes no"},
      {"ls with copy flag", {"--overwrite", "ls"}, "takes no"},
      {"module without path", {"ls", "--module"}, "needs a path"},
      {"module empty", {"--module=", "ls"}, "needs a path"},
      {"module twice", {"--module", "a", "--module", "b", "ls"}, "twice"},
      {"long get", {"get", "-l", "a"}, "get takes no -l"},
      {"info without name", {"info"}, "missing argument"},
      {"open two", {"open", "a", "b"}, "too many"},
      {"open with copy flag", {"open", "a", "--overwrite"}, "takes no"},
      {"moved to standard output", {"get", "a", "-", "--move"}, "get NAME - takes no --move"},
      {"resumed to standard output", {"get", "--resume", "a", "-"}, "takes no --move or --resume"},
  };
  for (const Case& c : cases) {
    const ParseResult result = ParseArgs(c.args);
    EXPECT_FALSE(result.ok) << c.label;
    EXPECT_NE(result.error.find(c.error_part), std::string::npos)
        << c.label << ": got '" << result.error << "'";
  }
}

// "--version wins" passes because version returns before the unknown command word is looked up.
TEST(CliArgs, QuietVerboseAndVersion) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    bool quiet;
    bool verbose;
    bool version;
  } cases[] = {
      {"plain", {"ls"}, false, false, false},
      {"-q", {"-q", "ls"}, true, false, false},
      {"--quiet", {"get", "a", "--quiet"}, true, false, false},
      {"--verbose", {"put", "--verbose", "a.rb"}, false, true, false},
      {"--version alone", {"--version"}, false, false, true},
      {"--version wins", {"--version", "frobnicate"}, false, false, true},
  };
  for (const Case& c : cases) {
    const ParseResult result = ParseArgs(c.args);
    ASSERT_TRUE(result.ok) << c.label << ": " << result.error;
    EXPECT_EQ(result.options.quiet, c.quiet) << c.label;
    EXPECT_EQ(result.options.verbose, c.verbose) << c.label;
    EXPECT_EQ(result.options.version, c.version) << c.label;
  }
  // The test build must define PAGORA_TEST_VERSION to the same text as PAGORA_VERSION.
  EXPECT_EQ(VersionText(), std::string("pagora-cli ") + PAGORA_TEST_VERSION);
}

TEST(CliArgs, HelpWinsOverAnythingElse) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h", "get"}, {"frobnicate", "--help"}}) {
    const ParseResult result = ParseArgs(args);
    EXPECT_TRUE(result.ok && result.options.help) << args[0];
  }
  const std::string usage = UsageText();
  // "Exit status" and the status numbers are not in UsageText's own prose, so they must come from
  // the appended exit status table.
  for (const char* word : {"ls [-l]", "get NAME [DEST]", "put FILE [NAME]", "rm NAME",
                           "info NAME", "standard error", "open NAME", "--overwrite", "--move",
                           "--resume", "--module PATH", "Exit status", "DEST '-'",
                           "writes the book to standard output", "properties of entry NAME on "
                           "standard output", "-q, --quiet", "--verbose", "--version",
                           "status 5", "upload can be cancelled only before it starts",
                           "status 130", "may or may not have reached the reader"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
}

}  // namespace
}  // namespace pagora_cli
