// How many terminal columns a UTF-8 text takes: one per character, two for
// the wide East Asian ones, none for combining marks. Byte counts would put
// columns out of line for every accented name.
#pragma once

#include <cstddef>
#include <string>

namespace pagora_cli {

std::size_t DisplayWidth(const std::string& utf8);

// The longest end of `utf8` that takes at most `columns` columns.
std::string TailWithin(const std::string& utf8, std::size_t columns);

// `utf8` followed by blanks up to `columns` columns.
std::string PadTo(const std::string& utf8, std::size_t columns);

}  // namespace pagora_cli
