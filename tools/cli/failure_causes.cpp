/*
 * Turns a plugin's FS_FILE_* result for a transfer into one sentence, narrowing it by what the
 * host can check itself: the listing, the local folder, the file's extension and readability, and
 * whether the reader can spell the name. TransferFailure handles the causes shared by both
 * directions first, then hands off by direction. FailureLine wraps any cause into the printed
 * line. Listed compares names regardless of case, while ListedSize needs an exact match.
 */
#include "tools/cli/failure_causes.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "plugin/fs_api.h"
#include "plugin/reader_text.h"
#include "tools/cli/utf8_path.h"

namespace pagora_cli {

namespace {

namespace fs = std::filesystem;

// Compares byte by byte with ASCII case folding; the unsigned char cast keeps tolower defined for
// bytes above 127, and multibyte characters must match exactly.
bool SameLetters(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool EndsWithRb(const std::string& path) {
  // ".RB" and ".Rb" count too.
  return path.size() >= 3 && SameLetters(path.substr(path.size() - 3), ".rb");
}

// Whether every character of the UTF-8 `name` has a byte in the reader's
// character set.
bool ReaderCanSpell(const std::string& name) {
  // One reader byte per character never needs more than the name's UTF-8 bytes plus an end; a
  // negative result means some character has no byte.
  std::string bytes(name.size() + 1, '\0');
  return pagora::Utf8ToReader(name.c_str(), &bytes[0], bytes.size()) >= 0;
}

bool Readable(const std::string& path) {
  // Only opening is tried; nothing is read.
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  return static_cast<bool>(in);
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string DownloadFailure(int code, const TransferFacts& facts) {
  switch (code) {
    case FS_FILE_NOTFOUND: {
      // An unlisted name explains a not-found before anything about the local side.
      if (!facts.listed) return NotListed(facts.name);
      std::error_code ec;
      const fs::path folder = PathFromUtf8(facts.local).parent_path();
      // An empty parent means a bare file name in the current folder, which is not checked; `ec`
      // keeps is_directory from throwing.
      if (!folder.empty() && !fs::is_directory(folder, ec)) {
        return "cannot write " + Quoted(facts.local) + ": the folder " +
               Quoted(Utf8FromPath(folder)) + " does not exist";
      }
      return "cannot write " + Quoted(facts.local);
    }
    case FS_FILE_EXISTS:
      return Quoted(facts.local) + " already exists (--overwrite replaces it)";
    case FS_FILE_WRITEERROR:
      return Quoted(facts.local) + " could not be written (disk full or read-only?)";
    default:
      return DescribeResult(code, Direction::kDownload).message;
  }
}

std::string UploadFailure(int code, const TransferFacts& facts) {
  switch (code) {
    case FS_FILE_NOTSUPPORTED:
      // Checked in this order: extension, name spelling, readability; only when all pass is the
      // name's length offered as a guess.
      if (!EndsWithRb(facts.local)) {
        return Quoted(facts.local) + " is no .rb book: the reader takes .rb files only";
      }
      if (!ReaderCanSpell(facts.name)) {
        return "the reader cannot hold the name " + Quoted(facts.name) +
               ": it takes Windows-1252 characters only (give another NAME)";
      }
      if (!Readable(facts.local)) return Quoted(facts.local) + " cannot be read";
      return "the reader cannot take " + Quoted(facts.local) + " as " + Quoted(facts.name) +
             " (is the name too long?)";
    case FS_FILE_EXISTS:
      return "the reader already holds a book named " + Quoted(facts.name) +
             " (--overwrite replaces it)";
    default:
      return DescribeResult(code, Direction::kUpload).message;
  }
}

}  // namespace

bool Listed(const std::vector<FolderEntry>& entries, const std::string& name) {
  for (const FolderEntry& entry : entries) {
    if (SameLetters(entry.name, name)) return true;
  }
  return false;
}

std::uint64_t ListedSize(const std::vector<FolderEntry>& entries, const std::string& name) {
  for (const FolderEntry& entry : entries) {
    // Exact match, unlike Listed: "Book" and "book" give 0 here although Listed finds them the
    // same.
    if (entry.name == name) return entry.size;
  }
  return 0;
}

std::string NotListed(const std::string& name) {
  return "no title is listed as " + Quoted(name) + "; run 'pagora-cli ls' to see the names";
}

std::string TransferFailure(int code, const TransferFacts& facts) {
  // The plugin refuses every resumed transfer before anything else.
  if (code == FS_FILE_NOTSUPPORTED && facts.resume) {
    return "--resume is not supported: run the command without it";
  }
  if (code == FS_FILE_READERROR) {
    return std::string(DescribeResult(code).message) + "; run 'pagora-cli ls' to see whether it is there";
  }
  // Every code not handled above goes to the direction's own explanations.
  return facts.direction == Direction::kDownload ? DownloadFailure(code, facts)
                                                 : UploadFailure(code, facts);
}

std::string FailureLine(const std::string& what, const std::string& cause, int code,
                        Direction direction, bool verbose) {
  std::string line = "pagora-cli: " + what + ": " + cause;
  if (verbose) {
    // With `verbose`, the line ends in the code's name and number in brackets, after the cause.
    line += " (" + std::string(DescribeResult(code, direction).name) + " " + std::to_string(code) + ")";
  }
  return line + "\n";
}

}  // namespace pagora_cli
