/*
 * Turns the pagora-cli argument list into an Options record or an error message, and supplies the
 * usage text, the version line and the plugin copy-flag mask. ParseArgs first runs getopt_long
 * over the words to set the option booleans and the module path. It then looks up the first
 * remaining word in kCommands, whose row fixes the allowed operand count and whether copy flags
 * apply. --help and --version return success before any command check. CopyFlags maps the three
 * copy booleans onto the FS_COPYFLAGS_* bits that transfers pass to the plugin.
 */
#include "tools/cli/cli_args.h"

#include <getopt.h>

#include "plugin/fs_api.h"
#include "tools/cli/result_codes.h"

namespace pagora_cli {

namespace {

// One row per command word: the inclusive range of operands it accepts and whether --overwrite,
// --move and --resume are allowed with it.
struct CommandShape {
  const char* word;
  std::size_t min_operands;
  std::size_t max_operands;
  Command command;
  bool takes_copy_flags;
};

// get and put take a name plus an optional destination (1 to 2 operands), ls takes none, and the
// rest take exactly one. Lookup is linear and case-sensitive.
constexpr CommandShape kCommands[] = {
    {"ls", 0, 0, Command::kList, false},
    {"get", 1, 2, Command::kGet, true},
    {"put", 1, 2, Command::kPut, true},
    {"rm", 1, 1, Command::kRemove, false},
    {"info", 1, 1, Command::kInfo, false},
    {"open", 1, 1, Command::kOpen, false},
};

// Returns a pointer into the static table, or nullptr for a word with no row, such as "cp".
const CommandShape* FindCommand(const std::string& word) {
  for (const CommandShape& shape : kCommands) {
    if (word == shape.word) return &shape;
  }
  return nullptr;
}

// Leaves ok false and options at their defaults, so callers must read only error.
ParseResult Fail(std::string error) {
  ParseResult result;
  result.error = std::move(error);
  return result;
}

// Long options without a short form, numbered past every character.
enum LongOption { kOverwrite = 256, kMove, kResume, kAnsi, kModule, kVersion, kVerbose };

// help, long and quiet return their short letters, so each short and long form shares one switch
// case. The all-null row ends the array, as getopt_long requires.
constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},       {"long", no_argument, nullptr, 'l'},
    {"overwrite", no_argument, nullptr, kOverwrite}, {"move", no_argument, nullptr, kMove},
    {"resume", no_argument, nullptr, kResume}, {"ansi", no_argument, nullptr, kAnsi},
    {"module", required_argument, nullptr, kModule}, {"version", no_argument, nullptr, kVersion},
    {"quiet", no_argument, nullptr, 'q'},      {"verbose", no_argument, nullptr, kVerbose},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

// Options may stand anywhere among the words (getopt_long moves the words
// behind them); "--" ends them.
ParseResult ParseArgs(const std::vector<std::string>& args) {
  // getopt_long wants mutable char* and reorders the pointer array, so it works on a private copy.
  // texts must outlive argv, whose entries point into its buffers. An empty argument still yields
  // a valid pointer to its terminating NUL.
  std::vector<std::string> texts = args;
  std::vector<char*> argv;
  // getopt_long treats argv[0] as the program name and starts scanning after it, so one fixed
  // entry is put in front of the user's words.
  static char program[] = "pagora-cli";
  argv.push_back(program);
  for (std::string& text : texts) argv.push_back(&text[0]);
  argv.push_back(nullptr);
  // The trailing nullptr is not counted, so argc is the number of real entries, program name
  // included.
  const int argc = static_cast<int>(argv.size()) - 1;

  Options options;
  bool module_given = false;
  opterr = 0;  // the messages are this host's own
  optind = 0;  // start afresh: a parse may come after another
  for (;;) {
    // The leading ':' makes a missing option argument return ':' instead of '?'. Only --module
    // takes an argument, so "ls --module" lands in the "needs a path" case.
    const int c = getopt_long(argc, argv.data(), ":hlq", kLongOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'h': options.help = true; break;
      case 'l': options.long_listing = true; break;
      case 'q': options.quiet = true; break;
      case kVersion: options.version = true; break;
      case kVerbose: options.verbose = true; break;
      case kOverwrite: options.overwrite = true; break;
      case kMove: options.move = true; break;
      case kResume: options.resume = true; break;
      case kAnsi: options.ansi = true; break;
      // The duplicate check comes before the assignment, so the first path is never silently
      // replaced. "--module=" yields an empty optarg, which the check below rejects.
      case kModule:
        if (module_given) return Fail("--module given twice");
        module_given = true;
        options.module = optarg;
        if (options.module.empty()) return Fail("--module needs a path");
        break;
      case ':': return Fail("--module needs a path");
      default: {
        // For an unknown short option optopt holds its character, giving "-x". For an unknown long
        // option it is 0, so the word just scanned, argv[optind - 1], is quoted instead. "--force
        // ls" therefore gives "unknown option '--force'".
        const std::string given = optopt != 0 && optopt < 256 ? std::string("-") + static_cast<char>(optopt)
                                                              : std::string(argv[optind - 1]);
        return Fail("unknown option '" + given + "'");
      }
    }
  }
  // getopt_long has moved every non-option word behind the options, starting at optind, and has
  // consumed "--". So "rm -- --move" leaves the words {"rm", "--move"}.
  std::vector<std::string> words(argv.begin() + optind, argv.begin() + argc);
  // Help and version succeed before any command check, so "frobnicate --help" is accepted with the
  // command left at kNone and no operands.
  if (options.help || options.version) {
    ParseResult result;
    result.ok = true;
    result.options = options;
    return result;
  }
  // Reached, for example, with only options, as in "--move".
  if (words.empty()) return Fail("no command given");
  const CommandShape* shape = FindCommand(words[0]);
  if (shape == nullptr) return Fail("unknown command '" + words[0] + "'");
  options.command = shape->command;
  options.operands.assign(words.begin() + 1, words.end());
  const std::size_t count = options.operands.size();
  // The count is checked against the row's inclusive range: "get a b c" has 3 operands against a
  // maximum of 2 and fails as too many.
  if (count < shape->min_operands) return Fail(std::string(shape->word) + ": missing argument");
  if (count > shape->max_operands) return Fail(std::string(shape->word) + ": too many arguments");
  // Copy flags are parsed as global options, so whether the command accepts them can only be
  // checked here. "--overwrite ls" fails at this point.
  if (!shape->takes_copy_flags && (options.overwrite || options.move || options.resume)) {
    return Fail(std::string(shape->word) + " takes no --overwrite, --move or --resume");
  }
  if (options.long_listing && shape->command != Command::kList) {
    return Fail(std::string(shape->word) + " takes no -l");
  }
  // Only --move and --resume are refused when get writes to standard output ("-"); --overwrite
  // still passes.
  if (shape->command == Command::kGet && count > 1 && IsStandardOutput(options.operands[1]) &&
      (options.move || options.resume)) {
    return Fail("get NAME - takes no --move or --resume: the book only passes through");
  }
  ParseResult result;
  result.ok = true;
  result.options = options;
  return result;
}

// The three flags are OR-ed independently and none set gives 0. With all three set the mask is 7,
// as the argument tests expect for "put all flags".
int CopyFlags(const Options& options) {
  return (options.overwrite ? FS_COPYFLAGS_OVERWRITE : 0) |
         (options.resume ? FS_COPYFLAGS_RESUME : 0) | (options.move ? FS_COPYFLAGS_MOVE : 0);
}

// Adjacent literals join into one string, and the exit status table is appended at the end. The
// help test looks for several phrases of this text, so rewording can break it.
std::string UsageText() {
  return "Usage: pagora-cli [--module PATH] [options] COMMAND\n"
         "\n"
         "Loads a file-system plugin module and works in its folder through the\n"
         "module's exports only, as a file manager does: its Unicode exports where\n"
         "it has them. Names are shown and taken in UTF-8. Every command first\n"
         "lists the folder, since the plugin finds titles in its last listing; when\n"
         "the plugin lists no reader (its one entry 'Pagora Disconnected'), the\n"
         "command says where the reader was looked for and ends with status 5.\n"
         "\n"
         "Commands:\n"
         "  ls [-l]            list the folder: size and name of each entry; with -l\n"
         "                     (--long) also a column for each detail field the\n"
         "                     module offers (its content functions)\n"
         "  get NAME [DEST]    download entry NAME to DEST (default: NAME here;\n"
         "                     a directory DEST receives NAME inside it; DEST '-'\n"
         "                     writes the book to standard output)\n"
         "  put FILE [NAME]    upload local FILE as NAME (default: FILE's own name)\n"
         "  rm NAME            delete entry NAME\n"
         "  info NAME          show the properties of entry NAME on standard output\n"
         "  open NAME          open entry NAME as a file manager does on Enter: when\n"
         "                     the module leaves opening to the host, download it\n"
         "                     into a new temporary folder and print the copy's path\n"
         "                     (the copy stays there for you to open)\n"
         "\n"
         "Options:\n"
         "  --module PATH      the plugin module (default: pagora.wfx beside pagora-cli)\n"
         "  --overwrite        replace an existing target (the plugin refuses otherwise)\n"
         "  --move             move instead of copy: the source is deleted after success\n"
         "  --resume           ask the plugin to resume a transfer\n"
         "  --ansi             call the module's 8-bit exports even where it has\n"
         "                     Unicode ones (names are UTF-8 either way)\n"
         "  -q, --quiet        no progress and no heading line\n"
         "  --verbose          add the plugin's own result code to a failure\n"
         "  -h, --help         show this text\n"
         "  --version          show the version\n"
         "\n"
         "Progress goes to standard error: on a terminal one line with percentage,\n"
         "bytes, rate and time left; otherwise 'source -> target: N%' lines. 'ls' on a\n"
         "terminal heads its listing with the folder's name.\n"
         "\n"
         "Ctrl-C (or SIGTERM, SIGHUP) during a download asks the plugin to abort at\n"
         "its next progress report; a cancelled download leaves nothing behind. An\n"
         "upload can be cancelled only before it starts: once started, the reader\n"
         "takes the whole book in one call and the upload runs to its end. A move\n"
         "whose transfer still ends stays a copy. A second Ctrl-C ends pagora-cli at\n"
         "once (status 130): a download may leave a temporary ~pgr....tmp beside the\n"
         "target, an upload may or may not have reached the reader ('ls' tells).\n"
         "\n" +
         ExitStatusTable();
}

// The version is appended after one space, so "--version" prints "pagora-cli " followed by
// PAGORA_VERSION.
std::string VersionText() { return std::string("pagora-cli ") + PAGORA_VERSION; }

}  // namespace pagora_cli
