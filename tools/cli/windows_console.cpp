/*
 * Adapts the program to Windows: arguments from UTF-16 to UTF-8, standard streams prepared for
 * UTF-8 and escape sequences, the console width on standard error, and text conversions.
 * PrepareConsole must run before anything is written. Each conversion calls the Windows API twice,
 * first for the length and then to fill. ANSI text goes through UTF-16 on the way to or from
 * UTF-8.
 */
#include "tools/cli/windows_console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace pagora_cli {

namespace {

// GetConsoleMode fails for a handle that is a file or a pipe, which is how a redirected stream is
// told apart.
bool IsConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(Utf8FromWide(argv[i]));
  return args;
}

void PrepareConsole() {
  // A console shows UTF-8 once told so, and draws the progress bar's
  // escape sequences once they are switched on. A file or pipe gets the
  // bytes as written, line ends included, as on Linux.
  SetConsoleOutputCP(CP_UTF8);
  const struct {
    DWORD which;
    std::FILE* stream;
  } streams[] = {{STD_OUTPUT_HANDLE, stdout}, {STD_ERROR_HANDLE, stderr}};
  for (const auto& s : streams) {
    if (!IsConsole(s.which)) {
      // Binary mode stops the C runtime from turning "\n" into CR LF in redirected output.
      _setmode(_fileno(s.stream), _O_BINARY);
      continue;
    }
    HANDLE handle = GetStdHandle(s.which);
    DWORD mode = 0;
    GetConsoleMode(handle, &mode);
    // The console's existing mode bits are kept; only escape-sequence processing is added.
    SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
}

std::size_t ConsoleWidth() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  // The window bounds are inclusive: Left 0 and Right 119 give 120 columns.
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

std::wstring WideFromUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  // MB_ERR_INVALID_CHARS makes invalid UTF-8 fail, and that failure gives an empty string.
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      &wide[0], n);
  return wide;
}

std::string Utf8FromWide(const wchar_t* text) {
  // A length of -1 makes the count include the terminator, so 1 means an empty text and 0 means
  // failure.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], n, nullptr, nullptr);
  utf8.pop_back();  // the terminator
  return utf8;
}

std::string AnsiFromUtf8(const std::string& text) {
  const std::wstring wide = WideFromUtf8(text);
  const int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string ansi(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &ansi[0], n, nullptr, nullptr);
  ansi.pop_back();
  return ansi;
}

std::string Utf8FromAnsi(const char* text) {
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 1) return std::string();
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], n);
  // The wide buffer holds its terminator, and c_str stops the next conversion there.
  return Utf8FromWide(wide.c_str());
}

}  // namespace pagora_cli
