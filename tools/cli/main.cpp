// pagora-cli: a command-line host for the file-system plugin; on Windows,
// pagora-cli.exe, with the same commands, options and exit codes.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/cli/cli_args.h"
#include "tools/cli/detail_columns.h"
#include "tools/cli/interrupt.h"
#include "tools/cli/module_loader.h"
#include "tools/cli/progress.h"
#include "tools/cli/result_codes.h"
#include "tools/cli/session.h"
#include "tools/cli/unicode_calls.h"

#if defined(_WIN32)
#include <io.h>

#include "tools/cli/ansi_calls.h"
#include "tools/cli/windows_console.h"
#define PAGORA_ISATTY(stream) _isatty(_fileno(stream))
#else
#include <sys/ioctl.h>
#include <unistd.h>
#define PAGORA_ISATTY(stream) isatty(fileno(stream))
#endif

using namespace pagora_cli;

namespace {

// The columns of the terminal on standard error, 80 when unknown; a
// narrower one counts as 20, the fewest a progress line is made for.
std::size_t TerminalWidth() {
#if defined(_WIN32)
  const std::size_t columns = ConsoleWidth();
#else
  struct winsize size;
  const std::size_t columns =
      ioctl(fileno(stderr), TIOCGWINSZ, &size) == 0 ? static_cast<std::size_t>(size.ws_col) : 0;
#endif
  if (columns == 0) return 80;
  return columns < 20 ? 20 : columns;
}

int Run(const std::vector<std::string>& args) {
  const ParseResult parsed = ParseArgs(args);
  if (!parsed.ok) {
    std::fprintf(stderr, "pagora-cli: %s\nTry 'pagora-cli --help'.\n", parsed.error.c_str());
    return kExitUsage;
  }
  const Options& options = parsed.options;
  if (options.help) {
    std::fputs(UsageText().c_str(), stdout);
    return kExitOk;
  }
  if (options.version) {
    std::fprintf(stdout, "%s\n", VersionText().c_str());
    return kExitOk;
  }
  Request request;
  std::string error;
  if (!MakeRequest(options, &request, &error)) {
    std::fprintf(stderr, "pagora-cli: %s\n", error.c_str());
    return kExitUsage;
  }

  const std::string module_path = options.module.empty() ? DefaultModulePath() : options.module;
  PluginModule module;
  if (!module.Load(module_path, &error)) {
    std::fprintf(stderr, "pagora-cli: %s\n", error.c_str());
    return kExitModule;
  }

  // Ctrl-C, SIGTERM and SIGHUP ask a transfer to stop; anything else they
  // end at once.
  if (options.command == Command::kGet || options.command == Command::kPut ||
      options.command == Command::kOpen) {
    CatchInterrupt();
  }
  const bool terminal = PAGORA_ISATTY(stderr) != 0;
  ProgressDisplay progress(options.quiet ? nullptr : stderr, terminal,
                           terminal ? TerminalWidth() : 80);
  // The root's name helps a person reading a listing, not a program reading
  // names or a book.
  const bool header =
      !options.quiet && options.command == Command::kList && PAGORA_ISATTY(stdout) != 0;
  PluginExports exports = module.exports();
  ContentExports content = FindContentExports(module);
  if (!options.ansi) {
    UseUnicodeExports(module.optional(), &exports, &content);
  } else {
#if defined(_WIN32)
    // The 8-bit exports speak the system's code page, this host UTF-8.
    UseAnsiCodePage(&exports, &content);
#endif
  }
  return RunCommand(exports, options, request, &progress, stdout, stderr, content, header);
}

}  // namespace

#if defined(_WIN32)
// Windows hands the arguments over in UTF-16 (wmain, linked with -municode).
int wmain(int argc, wchar_t** argv) {
  PrepareConsole();
  return Run(Utf8Arguments(argc, argv));
}
#else
int main(int argc, char** argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
