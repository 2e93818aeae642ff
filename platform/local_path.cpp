/*
 * Sends each file call on a LocalPath to the platform table's UTF-16 entry when the path has a
 * wide form, and to its 8-bit entry otherwise. On top of these calls it tells a plain file or a
 * replaceable download target from the entry's attributes and type without opening it. It also
 * searches a path for ASCII text while ignoring case, and reads a file's full 64-bit size.
 */
#include "platform/local_path.h"

namespace pagora {
namespace {

// Folds only A to Z; every other unit, including non-ASCII letters, compares as it is.
char16_t Lower(char16_t c) { return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c; }

template <typename Char>
bool Holds(const Char* text, const char* needle) {
  // A NUL in the text never equals a nonzero needle character, so no comparison runs past the end.
  // An empty text finds nothing, not even an empty needle.
  for (; *text != 0; ++text) {
    std::size_t i = 0;
    while (needle[i] != '\0' && Lower(static_cast<char16_t>(text[i])) ==
                                    Lower(static_cast<char16_t>(needle[i]))) {
      ++i;
    }
    if (needle[i] == '\0') return true;
  }
  return false;
}

}  // namespace

OsHandle CreateLocal(const LocalPath& path, std::uint32_t access, std::uint32_t share,
                     std::uint32_t disposition) {
  return path.wide != nullptr
             ? Os().create_file_w(path.wide, access, share, disposition, kFileAttributeNormal)
             : Os().create_file(path.narrow, access, share, disposition, kFileAttributeNormal);
}

int DeleteLocal(const LocalPath& path) {
  return path.wide != nullptr ? Os().delete_file_w(path.wide) : Os().delete_file(path.narrow);
}

int MoveLocal(const LocalPath& from, const LocalPath& to, std::uint32_t flags) {
  // Only `from` picks the form, so `to` must be of the same one.
  return from.wide != nullptr ? Os().move_file_w(from.wide, to.wide, flags)
                              : Os().move_file(from.narrow, to.narrow, flags);
}

std::uint32_t LocalAttributes(const LocalPath& path) {
  return path.wide != nullptr ? Os().get_file_attributes_w(path.wide)
                              : Os().get_file_attributes(path.narrow);
}

std::uint32_t LocalFileType(const LocalPath& path) {
  return path.wide != nullptr ? Os().get_file_type_w(path.wide) : Os().get_file_type(path.narrow);
}

namespace {

// A plain file has neither of these attributes; a download's target may
// have neither either, since a move cannot replace a read-only file.
bool PlainEntry(const LocalPath& path, std::uint32_t refused_attributes) {
  const std::uint32_t attributes = LocalAttributes(path);
  if (attributes == kInvalidFileAttributes) return false;
  if ((attributes & refused_attributes) != 0) {
    Os().set_last_error(kErrorAccessDenied);
    return false;
  }
  // Asked after the attributes, because a folder's type is kFileTypeDisk too.
  const std::uint32_t type = LocalFileType(path);
  if (type == kFileTypeDisk) return true;
  if (type != kFileTypeUnknown) Os().set_last_error(kErrorAccessDenied);
  return false;
}

}  // namespace

bool LocalPlainFile(const LocalPath& path) { return PlainEntry(path, kFileAttributeDirectory); }

bool LocalTargetReplaceable(const LocalPath& path) {
  if (PlainEntry(path, kFileAttributeDirectory | kFileAttributeReadOnly)) return true;
  // A failure with kErrorFileNotFound means nothing stands there, and a download may fill that
  // place.
  return Os().get_last_error() == kErrorFileNotFound;
}

bool LocalPathHolds(const LocalPath& path, const char* needle) {
  return path.wide != nullptr ? Holds(path.wide, needle) : Holds(path.narrow, needle);
}

int LocalFileSize(OsHandle file, std::uint64_t* size) {
  const Platform& os = Os();
  std::uint32_t high = 0;
  // Cleared first so that a stale error cannot fail a valid all-ones low half, as in a size of
  // 0x1FFFFFFFF (high 1, low 0xFFFFFFFF).
  os.set_last_error(0);
  const std::uint32_t low = os.get_file_size(file, &high);
  // All ones is a valid low half too; only the last error tells.
  if (low == 0xFFFFFFFFu && os.get_last_error() != 0) return -1;
  *size = (std::uint64_t{high} << 32) | low;
  return 0;
}

}  // namespace pagora
