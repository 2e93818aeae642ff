// The reader's "__DIR" and "__SMDIR" replies: fixed-column listings of a
// storage's directories and files, into the tree under its root.
#pragma once

namespace pagora {

struct ReaderState;

// Replaces the tree under storage root `storage` (1 internal memory, 2 the
// card) with a fresh listing. 0, or -1 when the query failed, the reply was
// empty or an entry could not be allocated (the entries made so far stay).
// The tree counts as current when it holds the whole reply: an empty one
// included, a failed query or a missing entry not.
int RefreshStorageTree(ReaderState& state, int storage);

}  // namespace pagora
