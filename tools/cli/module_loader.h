// Loads a plugin module by path and finds its nine exports by name.
#pragma once

#include <string>

#include "plugin/fs_api.h"

namespace pagora_cli {

// The nine exports every plugin has (the Ansi set of the export table).
struct PluginExports {
#define PAGORA_REQUIRED_FIELD(set, result, name, field, parameters) \
  PAGORA_IF_REQUIRED(set, name##Fn field = nullptr;)
  PAGORA_EXPORTS(PAGORA_REQUIRED_FIELD)
#undef PAGORA_REQUIRED_FIELD
};

// The exports a module may have beyond the nine: the content functions and
// the Unicode forms. Each is none where the module lacks it.
struct OptionalExports {
#define PAGORA_OPTIONAL_FIELD(set, result, name, field, parameters) \
  PAGORA_IF_OPTIONAL(set, name##Fn field = nullptr;)
  PAGORA_EXPORTS(PAGORA_OPTIONAL_FIELD)
#undef PAGORA_OPTIONAL_FIELD
};

// One loaded module; unloaded when destroyed.
class PluginModule {
 public:
  PluginModule() = default;
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  // Loads `path` and resolves all nine exports. On failure returns false,
  // sets `error` to a readable reason and holds no module. Off Windows, a
  // Windows DLL is refused by name before the system's loader sees it.
  bool Load(const std::string& path, std::string* error);

  const PluginExports& exports() const { return exports_; }
  const OptionalExports& optional() const { return optional_; }
  // The system's handle of the loaded module, for lookups beyond the nine
  // (for a Windows DLL, its base address, as on Windows).
  void* handle() const { return handle_; }

 private:
  void Unload();

  void* handle_ = nullptr;
  PluginExports exports_;
  OptionalExports optional_;
};

// Called with each module as soon as it has loaded, before any export is
// called: false, with a reason, refuses the module. Only the Windows test
// builds set one, to stand in for the reader's driver
// (tests/windows/stand_in_hook.cpp).
using LoadHook = bool (*)(void* handle, std::string* error);
void SetLoadHook(LoadHook hook);

// The module pagora-cli loads when none is named: the plugin beside the
// executable.
std::string DefaultModulePath();

}  // namespace pagora_cli
