// The reader's "__DIR" and "__SMDIR" replies: fixed-column listings of a
// storage's directories and files, into the tree under its root.
#pragma once

#include <cstddef>

namespace pagora {

struct ReaderState;

// The most entries (directories and files together) kept in one storage's
// tree from one reply, far beyond what any reader holds: a reply of tiny
// listing lines cannot make entries past this (each one is some 500 bytes),
// so a listing's memory stays bounded.
constexpr std::size_t kMaxStorageEntries = 65536;

// Replaces the tree under storage root `storage` (1 internal memory, 2 the
// card) with a fresh listing. The reply is cut after the line that made the
// kMaxStorageEntries-th entry: the lines after it make nothing. 0, or -1
// when the query failed, the reply was empty or an entry could not be
// allocated (the entries made so far stay). The tree counts as current when
// it holds the whole reply as kept: an empty one included, a failed query or
// a missing entry not.
int RefreshStorageTree(ReaderState& state, int storage);

}  // namespace pagora
