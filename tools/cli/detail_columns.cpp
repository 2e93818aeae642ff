/*
 * Builds the `ls -l` table from the plugin's content functions. FindContentExports takes the two
 * content functions only as a pair. SupportedFields asks for field names by index, and FieldText
 * asks for one field of one entry and turns the typed bytes into text. ListWithDetails gathers
 * every text before printing anything, so each column can be sized to its widest text in display
 * columns. It then prints a header and one row per entry through PrintRow.
 */
#include "tools/cli/detail_columns.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "tools/cli/host_messages.h"
#include "tools/cli/host_path.h"
#include "tools/cli/result_codes.h"
#include "tools/cli/session.h"
#include "tools/cli/text_width.h"

namespace pagora_cli {

namespace {

// A plugin that never ends its field list must not hang the host.
constexpr int kMaxFields = 100;
// Buffer sizes handed to the plugin: kNameRoom bytes each for a field's name and units, kValueRoom
// for a value.
constexpr int kNameRoom = 260;
constexpr int kValueRoom = 1024;

// One line of the table: the size right-aligned, then each text in its
// column, with no blanks at the end.
void PrintRow(std::FILE* out, const std::string& size, const std::vector<std::string>& texts,
              const std::vector<std::size_t>& widths) {
  // The size is right-aligned in 12 columns; "4096" gets 8 blanks, and a size of 12 or more
  // characters gets none and shifts its row right.
  std::string line(size.size() < 12 ? 12 - size.size() : 0, ' ');
  line += size;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    line += "  " + PadTo(texts[i], widths[i]);
  }
  // Drops the last column's padding; on an all-blank line, npos + 1 wraps to 0 and the whole line
  // is erased.
  line.erase(line.find_last_not_of(' ') + 1);
  std::fprintf(out, "%s\n", line.c_str());
}

}  // namespace

ContentExports FindContentExports(const PluginModule& module) {
  ContentExports content;
  content.supported_field = module.optional().content_supported_field;
  content.value = module.optional().content_value;
  // With either function missing, both are cleared, so testing one pointer tells about both.
  if (content.supported_field == nullptr || content.value == nullptr) content = ContentExports();
  return content;
}

std::vector<Field> SupportedFields(const ContentExports& content) {
  std::vector<Field> fields;
  if (content.supported_field == nullptr) return fields;
  for (int index = 0; index < kMaxFields; ++index) {
    char name[kNameRoom] = {};
    char units[kNameRoom] = {};
    const int type = content.supported_field(index, name, units, kNameRoom);
    // Any answer at or below ft_nomorefields ends the list, so errors end it too; indexes stay
    // gapless, which FieldText's index relies on.
    if (type <= ft_nomorefields) break;
    // Forces an end in case the plugin filled the whole buffer; the units are fetched but not
    // kept.
    name[kNameRoom - 1] = '\0';
    fields.push_back({name, type});
  }
  return fields;
}

std::string FieldText(const ContentExports& content, const std::string& remote, int index) {
  std::vector<char> name(remote.begin(), remote.end());
  name.push_back('\0');
  // Room for any value, zeroed and one byte longer than the plugin is told,
  // so that a text always ends.
  alignas(8) char value[kValueRoom + 1] = {};
  // The plugin is told kValueRoom, so the extra zeroed byte stays as the text's end.
  const int type = content.value(name.data(), index, 0, value, kValueRoom, 0);
  switch (type) {
    case ft_string: return Printable(value);
    case ft_boolean: {
      std::int32_t yes = 0;
      // memcpy reads the plugin's bytes whatever their alignment in the buffer.
      std::memcpy(&yes, value, sizeof yes);
      return yes != 0 ? "yes" : "no";
    }
    case ft_numeric_32: {
      std::int32_t number = 0;
      std::memcpy(&number, value, sizeof number);
      return std::to_string(number);
    }
    case ft_numeric_64: {
      std::int64_t number = 0;
      std::memcpy(&number, value, sizeof number);
      return std::to_string(number);
    }
    // Every other answer, including error and empty-field answers and types not handled above,
    // shows as "-".
    default: return "-";
  }
}

int ListWithDetails(const std::vector<FolderEntry>& entries, const ContentExports& content,
                    std::FILE* out, std::FILE* err) {
  const std::vector<Field> fields = SupportedFields(content);
  // The table is still printed, with only SIZE and NAME, and the command still succeeds.
  if (fields.empty()) {
    std::fprintf(err, "pagora-cli: ls -l: the module offers no detail fields\n");
  }
  // The table's texts first, for the widths of its columns.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::size_t> widths;
  widths.push_back(std::strlen("NAME"));
  for (const Field& field : fields) widths.push_back(DisplayWidth(field.name));
  for (const FolderEntry& entry : entries) {
    std::vector<std::string> row{Printable(entry.name)};
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // FieldText is reached only when fields is non-empty, which FindContentExports makes imply
      // that `value` is set too; the name is asked for as separator + name.
      row.push_back(FieldText(content, std::string(1, kSeparator) + entry.name,
                              static_cast<int>(i)));
    }
    // Each row has fields.size() + 1 texts, the same count as widths; index 0 is the name column.
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(row[i]));
    rows.push_back(row);
  }
  std::vector<std::string> header{"NAME"};
  for (const Field& field : fields) header.push_back(field.name);
  PrintRow(out, "SIZE", header, widths);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    PrintRow(out, std::to_string(entries[r].size), rows[r], widths);
  }
  // The header is printed even for an empty folder, followed by this note.
  if (entries.empty()) std::fprintf(out, "  (empty folder)\n");
  return kExitOk;
}

}  // namespace pagora_cli
