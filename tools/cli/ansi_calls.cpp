/*
 * Lets the host call a module's 8-bit exports in UTF-8 while the module receives its text in the
 * ANSI code page. UseAnsiCodePage copies the module's tables into file-scope globals and points
 * the caller's tables at the wrappers here. Each wrapper converts its path arguments into writable
 * code-page buffers, calls the saved export, and converts names and string values coming back into
 * UTF-8 in place. Init keeps the host's progress and request callbacks and gives the module
 * converting ones instead. Because all of this state is global, UseAnsiCodePage must run before
 * any wrapped call, and only one module can be routed at a time.
 */
#include "tools/cli/ansi_calls.h"

#include <string>
#include <vector>

#include "tools/cli/windows_console.h"

namespace pagora_cli {

namespace {

// These are the module's own tables, saved by UseAnsiCodePage; every wrapper calls through them.
PluginExports g_ansi;
ContentExports g_ansi_content;
// These are the host's callbacks, saved by Init so that the converting Progress and Request can
// forward to them.
ProgressProc g_host_progress = nullptr;
RequestProc g_host_request = nullptr;

constexpr std::size_t kMaxPath = 260;

// A UTF-8 text in the code page, writable, with room as a host's buffers
// have.
std::vector<char> Ansi(const char* utf8) {
  const std::string ansi = AnsiFromUtf8(utf8 != nullptr ? utf8 : "");
  std::vector<char> out(ansi.begin(), ansi.end());
  // The converted text is followed by 260 NULs, so a module that writes into a path finds the room
  // a host's buffer would give it. For example, a 10-byte name gives a 270-byte vector.
  out.resize(ansi.size() + kMaxPath, '\0');
  return out;
}

std::string Utf8(const char* ansi) { return ansi != nullptr ? Utf8FromAnsi(ansi) : ""; }

// Copies `text` into a buffer of `size` bytes, cut at a whole character.
void CopyOut(const std::string& text, char* out, std::size_t size) {
  if (size == 0) return;
  // Takes the whole text if it fits together with its NUL; otherwise takes size-1 bytes.
  std::size_t n = text.size() < size ? text.size() : size - 1;
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  text.copy(out, n);
  out[n] = '\0';
}

int WFX_CALL Progress(int plugin_nr, char* source, char* target, int percent) {
  // With no host callback, the report is answered with 0 and no text is converted.
  if (g_host_progress == nullptr) return 0;
  std::string source8 = Utf8(source);
  std::string target8 = Utf8(target);
  // The host gets UTF-8 copies, so anything the host writes into them never reaches the module's
  // buffers.
  return g_host_progress(plugin_nr, &source8[0], &target8[0], percent);
}

BOOL WFX_CALL Request(int plugin_nr, int type, char* title, char* text, char* returned,
                      int maxlen) {
  if (g_host_request == nullptr) return kFalse;
  std::string title8 = Utf8(title);
  std::string text8 = Utf8(text);
  return g_host_request(plugin_nr, type, &title8[0], &text8[0], returned, maxlen);
}

int WFX_CALL Init(int plugin_nr, ProgressProc progress, OpaqueProc log, RequestProc request) {
  g_host_progress = progress;
  g_host_request = request;
  // Converting wrappers are handed over only where the host gave a callback; a null callback stays
  // null, and log passes through unconverted.
  return g_ansi.init(plugin_nr, progress != nullptr ? Progress : nullptr, log,
                     request != nullptr ? Request : nullptr);
}

HANDLE WFX_CALL FindFirst(char* path, WIN32_FIND_DATAA* data) {
  std::vector<char> ansi = Ansi(path);
  HANDLE handle = g_ansi.find_first(ansi.data(), data);
  if (handle != InvalidHandleValue()) {
    // The found name comes back in the code page. It is converted to UTF-8 in place and cut to fit
    // cFileName.
    CopyOut(Utf8(data->cFileName), data->cFileName, sizeof data->cFileName);
  }
  // The handle is the module's own value, whatever cppcheck assumes of a
  // call given the address of a buffer.
  // cppcheck-suppress returnDanglingLifetime
  return handle;
}

BOOL WFX_CALL FindNext(HANDLE handle, WIN32_FIND_DATAA* data) {
  const BOOL more = g_ansi.find_next(handle, data);
  if (more) CopyOut(Utf8(data->cFileName), data->cFileName, sizeof data->cFileName);
  return more;
}

int WFX_CALL GetFile(char* remote, char* local, int flags, void* info) {
  std::vector<char> remote_a = Ansi(remote);
  std::vector<char> local_a = Ansi(local);
  return g_ansi.get_file(remote_a.data(), local_a.data(), flags, info);
}

int WFX_CALL PutFile(char* local, char* remote, int flags) {
  std::vector<char> local_a = Ansi(local);
  std::vector<char> remote_a = Ansi(remote);
  return g_ansi.put_file(local_a.data(), remote_a.data(), flags);
}

BOOL WFX_CALL DeleteFileThrough(char* remote) {
  std::vector<char> remote_a = Ansi(remote);
  return g_ansi.delete_file(remote_a.data());
}

int WFX_CALL ExecuteFile(HWND window, char* remote, char* verb) {
  std::vector<char> remote_a = Ansi(remote);
  // Only the path is converted; the verb reaches the module as the host gave it.
  return g_ansi.execute_file(window, remote_a.data(), verb);
}

int WFX_CALL ContentValue(char* remote, int index, int unit, void* value, int maxlen, int flags) {
  std::vector<char> remote_a = Ansi(remote);
  const int type = g_ansi_content.value(remote_a.data(), index, unit, value, maxlen, flags);
  // Only string results are converted back, and only when there is room; for other types the value
  // is left as the module wrote it.
  if (type == ft_string && maxlen > 0) {
    const std::string text = Utf8(static_cast<char*>(value));
    CopyOut(text, static_cast<char*>(value), static_cast<std::size_t>(maxlen));
  }
  return type;
}

}  // namespace

// The originals are copied before the caller's tables are overwritten, so the wrappers call the
// module and not themselves.
void UseAnsiCodePage(PluginExports* exports, ContentExports* content) {
  g_ansi = *exports;
  g_ansi_content = *content;
  exports->init = Init;
  exports->find_first = FindFirst;
  exports->find_next = FindNext;
  exports->get_file = GetFile;
  exports->put_file = PutFile;
  exports->delete_file = DeleteFileThrough;
  exports->execute_file = ExecuteFile;
  // The content value call is replaced only when the module has one, so a missing export stays
  // nullptr for callers to test.
  if (content->value != nullptr) content->value = ContentValue;
}

}  // namespace pagora_cli
