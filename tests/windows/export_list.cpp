// Writes the module's exports as the code declares them, one per line:
// the name and the number of its parameters (each one 32-bit word on
// 32-bit Windows, which a stdcall export removes on return). Built for the
// build machine itself and run while the Windows module builds, so the DLL
// checker reads the table through the compiler rather than by pattern.
#include <cstdio>

#include "plugin/fs_api.h"

namespace {

// The parameters of a function type, read from the declaration alone.
template <typename Function>
struct ParameterCount;
template <typename Result, typename... Parameters>
struct ParameterCount<Result(Parameters...)> {
  static constexpr int value = static_cast<int>(sizeof...(Parameters));
};

}  // namespace

// usage: export_list FILE
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
#define PAGORA_PRINT_EXPORT(set, result, name, field, parameters) \
  std::fprintf(out, "%s %d\n", #name, ParameterCount<decltype(name)>::value);
  PAGORA_EXPORTS(PAGORA_PRINT_EXPORT)
#undef PAGORA_PRINT_EXPORT
  return std::fclose(out) == 0 ? 0 : 1;
}
