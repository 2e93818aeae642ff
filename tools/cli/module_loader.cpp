// The only file that knows how a module is loaded on each system.
#include "tools/cli/module_loader.h"

#include <cstring>
#include <fstream>
#include <vector>

#if defined(_WIN32)
// Declared here rather than taken from <windows.h>, whose names clash with the
// interface's own declarations. A module handle is its base address. Paths
// are UTF-8 in this host and UTF-16 for the system.
using FarProc = void(__stdcall*)();
// The system calls used here, declared by hand with the types this file needs.
extern "C" __declspec(dllimport) void* __stdcall LoadLibraryW(const wchar_t* file_name);
extern "C" __declspec(dllimport) FarProc __stdcall GetProcAddress(void* module, const char* name);
extern "C" __declspec(dllimport) int __stdcall FreeLibrary(void* module);
extern "C" __declspec(dllimport) DWORD __stdcall GetLastError();
extern "C" __declspec(dllimport) DWORD __stdcall GetModuleFileNameW(void* module,
                                                                    wchar_t* file_name, DWORD size);
extern "C" __declspec(dllimport) int __stdcall MultiByteToWideChar(unsigned code_page, DWORD flags,
                                                                   const char* text, int length,
                                                                   wchar_t* out, int room);
extern "C" __declspec(dllimport) int __stdcall WideCharToMultiByte(unsigned code_page, DWORD flags,
                                                                   const wchar_t* text, int length,
                                                                   char* out, int room,
                                                                   const char* fallback,
                                                                   int* used_fallback);
constexpr unsigned kCodePageUtf8 = 65001;
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace pagora_cli {

namespace {

#if defined(_WIN32)
void* OpenModule(const std::string& path, std::string* error) {
  // One wide unit per UTF-8 byte, plus an end, is always enough, since a UTF-8 sequence never
  // yields more UTF-16 units than it has bytes.
  std::vector<wchar_t> wide(path.size() + 1, L'\0');
  MultiByteToWideChar(kCodePageUtf8, 0, path.c_str(), -1, wide.data(),
                      static_cast<int>(wide.size()));
  void* handle = LoadLibraryW(wide.data());
  if (handle == nullptr) *error = "Windows error " + std::to_string(GetLastError());
  return handle;
}

void CloseModule(void* handle) { FreeLibrary(handle); }

template <typename Fn>
Fn FindExport(void* handle, const char* name) {
  return reinterpret_cast<Fn>(GetProcAddress(handle, name));
}

// The pointer size picks the module name for a 64-bit build.
const char* const kModuleName = sizeof(void*) == 8 ? "pagora.wfx64" : "pagora.wfx";
#else
void* OpenModule(const std::string& path, std::string* error) {
  // RTLD_NOW resolves all of the module's symbols here, so a missing dependency fails the load
  // instead of a later call; RTLD_LOCAL keeps its symbols from serving modules loaded after it.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    *error = reason != nullptr ? reason : "unknown loader error";
  }
  return handle;
}

void CloseModule(void* handle) { dlclose(handle); }

template <typename Fn>
Fn FindExport(void* handle, const char* name) {
  void* symbol = dlsym(handle, name);
  // A data pointer and a function pointer share a representation on every
  // system with dlsym; copying avoids a cast the language leaves open.
  Fn function = nullptr;
  static_assert(sizeof(function) == sizeof(symbol), "dlsym gives function addresses");
  std::memcpy(&function, &symbol, sizeof(function));
  return function;
}

const char* const kModuleName = "pagora.wfx";
#endif

std::string ExecutableDirectory() {
  // On Windows the UTF-8 form must also fit in 4096 bytes; a longer one fails the conversion and
  // gives ".".
  std::vector<char> buffer(4096, '\0');
#if defined(_WIN32)
  std::vector<wchar_t> wide(buffer.size(), L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
  // A length equal to the buffer's means the path was cut short.
  if (length == 0 || length >= wide.size()) return ".";
  const int bytes = WideCharToMultiByte(kCodePageUtf8, 0, wide.data(), -1, buffer.data(),
                                        static_cast<int>(buffer.size()), nullptr, nullptr);
  if (bytes <= 0) return ".";
  std::string path(buffer.data());
  const std::size_t cut = path.find_last_of("\\/");
#else
  // readlink writes no end, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return ".";
  std::string path(buffer.data(), static_cast<std::size_t>(length));
  const std::size_t cut = path.find_last_of('/');
#endif
  if (cut == std::string::npos) return ".";
  // "/pagora-cli" cuts at 0 and gives "/", not an empty string.
  return path.substr(0, cut == 0 ? 1 : cut);
}

#if !defined(_WIN32)
// A Windows DLL begins with the DOS header's "MZ".
bool IsWindowsModule(const std::string& path) {
  char magic[2] = {};
  std::ifstream in(path, std::ios::binary);
  // A file shorter than two bytes fails the read and counts as no DLL.
  return in.read(magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
}
#endif

// Finds export `name` into `*function`; a missing one is added to
// `*missing` when that is given (the nine every plugin has).
template <typename Fn>
void Resolve(void* handle, const char* name, Fn* function, std::string* missing = nullptr) {
  *function = FindExport<Fn>(handle, name);
  // Names gather as "a, b, c" for the error message.
  if (*function == nullptr && missing != nullptr) {
    *missing += std::string(missing->empty() ? "" : ", ") + name;
  }
}

// Checked after the required exports are found and before the module is kept; a false answer
// rejects the load with its reason.
LoadHook g_load_hook = nullptr;

std::string NotAPlugin(const std::string& path, const std::string& missing) {
  return "module '" + path + "' is not a file-system plugin: it lacks " + missing;
}

}  // namespace

PluginModule::~PluginModule() { Unload(); }

// Unload can be called more than once; it clears the export tables, so no pointer into an unloaded
// module stays.
void PluginModule::Unload() {
  if (handle_ != nullptr) CloseModule(handle_);
  handle_ = nullptr;
  exports_ = PluginExports();
  optional_ = OptionalExports();
}

bool PluginModule::Load(const std::string& path, std::string* error) {
  // Any loaded module goes first; on every failure below, the object stays empty.
  Unload();
#if !defined(_WIN32)
  // Checked before OpenModule, so a DLL gets this explanation instead of the loader's.
  if (IsWindowsModule(path)) {
    *error = "cannot load module '" + path +
             "': it is a Windows DLL, which pagora-cli.exe loads on Windows (or Wine)";
    return false;
  }
#endif
  std::string reason;
  void* handle = OpenModule(path, &reason);
  if (handle == nullptr) {
    *error = "cannot load module '" + path + "': " + reason;
    return false;
  }
  PluginExports found;
  std::string missing;
// Expands to one Resolve call per required export, each missing name added to `missing`.
#define PAGORA_RESOLVE_REQUIRED(set, result, name, field, parameters) \
  PAGORA_IF_REQUIRED(set, Resolve(handle, #name, &found.field, &missing);)
  PAGORA_EXPORTS(PAGORA_RESOLVE_REQUIRED)
#undef PAGORA_RESOLVE_REQUIRED
  if (!missing.empty()) {
    // The handle is closed before returning, so a rejected module is not kept loaded.
    CloseModule(handle);
    *error = NotAPlugin(path, missing);
    return false;
  }
  if (g_load_hook != nullptr && !g_load_hook(handle, &reason)) {
    CloseModule(handle);
    *error = "cannot load module '" + path + "': " + reason;
    return false;
  }
  // The handle and exports are kept only after every check has passed.
  handle_ = handle;
  exports_ = found;
  OptionalExports& more = optional_;
// Optional exports are looked up without a missing list; absent ones stay null for callers such as
// FindContentExports to test.
#define PAGORA_RESOLVE_OPTIONAL(set, result, name, field, parameters) \
  PAGORA_IF_OPTIONAL(set, Resolve(handle, #name, &more.field);)
  PAGORA_EXPORTS(PAGORA_RESOLVE_OPTIONAL)
#undef PAGORA_RESOLVE_OPTIONAL
  return true;
}

// The hook is a single global, read by every later Load.
void SetLoadHook(LoadHook hook) { g_load_hook = hook; }

std::string DefaultModulePath() {
#if defined(_WIN32)
  // A module with the default name beside the running executable, joined with Windows' separator.
  return ExecutableDirectory() + "\\" + kModuleName;
#else
  return ExecutableDirectory() + "/" + kModuleName;
#endif
}

}  // namespace pagora_cli
