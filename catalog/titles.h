// The reader's "__TITLES" reply: one TitleRecord per title line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "state/records.h"

namespace pagora {

struct ReaderState;

// The most titles kept from one "__TITLES" reply, far beyond what any reader
// holds: a reply of tiny title lines cannot make records past this (each one
// is some 800 bytes), so a listing's memory stays bounded.
constexpr std::size_t kMaxTitles = 65536;

// Fills `record` from a title line (NUL-terminated, no "\n"; written into).
// A malformed attribute ends the parse and keeps what came before it.
TitleRecord* ParseTitleLine(TitleRecord* record, char* line);

// Asks the reader for "__TITLES" and rebuilds the title list; key/value lines
// update the status values. The reply is cut after its kMaxTitles-th title
// line: the lines after it make nothing. 0, or -1 when the query failed.
int RefreshTitles(ReaderState& state);

}  // namespace pagora
