// What pagora-cli.exe needs of Windows beyond the plugin: its arguments in
// UTF-8, standard output and error that carry UTF-8 to a console or, when
// redirected, exactly the bytes the Linux build writes, and the console's
// width. The rest of the host keeps its texts in UTF-8 on every system.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pagora_cli {

// The arguments after the program's name, each in UTF-8.
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv);

// Sets up standard output and error once, before anything is written.
void PrepareConsole();

// The columns of the console on standard error; 0 when it is none.
std::size_t ConsoleWidth();

// Conversions between UTF-8 and the system's UTF-16 ("" for a text that
// does not convert).
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const wchar_t* text);

// The same between UTF-8 and the system's ANSI code page; a character the
// code page lacks shows as its replacement.
std::string AnsiFromUtf8(const std::string& text);
std::string Utf8FromAnsi(const char* text);

}  // namespace pagora_cli
