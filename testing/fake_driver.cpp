/*
 * Replaces the platform layer with a table of static functions that record calls and answer for a
 * fake reader device and, optionally, for files kept in memory. The constructor installs the table
 * and makes its object current_, which every static function reads, so only one fake can be live
 * at a time; the destructor removes the table. Each recorded call goes through Record, which
 * counts it, decides from the failure rules whether it fails and sets the last error. Device
 * queries are answered from replies set by name: a query-start control call picks the reply, and
 * query-next calls read on through it. Files either pass through to the native platform or live in
 * memory_files, keyed by path, with handles that carry a read position.
 */
#include "testing/fake_driver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/control_codes.h"
#include "plugin/reader_text.h"
#include "testing/reply_pattern.h"

namespace pagora {
namespace {

// Only the addresses of these two are used, as the fake device handle and the fake info-set
// handle.
char g_device_token;
char g_set_token;

constexpr std::uint64_t kBlock = DEV_BLOCK_SIZE;

std::string Utf8Of(const char16_t* text) {
  // Converts into a fixed 8192-byte buffer and returns the text up to its first NUL.
  char out[8192];
  Utf16ToUtf8(text, out, sizeof out);
  return out;
}

}  // namespace

OsHandle FakeDeviceHandle() { return &g_device_token; }
OsHandle FakeInfoSetHandle() { return &g_set_token; }

// Set by the constructor, cleared by the destructor, and read by every static entry point.
FakeDriver* FakeDriver::current_ = nullptr;

// Every platform entry points to a static of this class, so the native platform is reached only
// where those statics forward to it.
const Platform FakeDriver::kTable = {
    .get_class_devs = GetClassDevs,
    .enum_device_interfaces = EnumDeviceInterfaces,
    .get_interface_detail = GetInterfaceDetail,
    .destroy_device_info_list = DestroyDeviceInfoList,
    .create_file = CreateFileNarrow,
    .device_io_control = DeviceIoControl,
    .close_handle = CloseHandle,
    .read_file = ReadFile,
    .write_file = WriteFile,
    .get_file_size = GetFileSize,
    .delete_file = DeleteFileNarrow,
    .create_file_w = CreateFileWide,
    .delete_file_w = DeleteFileWide,
    .move_file_w = MoveFileWide,
    .get_file_attributes_w = GetFileAttributesWide,
    .move_file = MoveFileTo,
    .get_file_attributes = GetFileAttributesOf,
    .get_last_error = GetLastError,
    .set_last_error = SetLastError,
    .ansi_code_page = AnsiCodePage,
    .multi_byte_to_wide_char = ToWide,
    .wide_char_to_multi_byte = FromWide,
    .message_box = MessageBoxNarrow,
    .message_box_w = MessageBoxWide,
    .allocate = Allocate,
    .release = Release,
    .listing_time = ListingTime,
    .get_file_type = GetFileTypeNarrow,
    .get_file_type_w = GetFileTypeWide,
    .tick_count = TickCount,
    .current_process_id = ProcessId,
};

FakeDriver::FakeDriver() {
  current_ = this;
  SetPlatform(&kTable);
}

// Blocks still live stay allocated: a state that outlives the fake may
// still own them, and the leak checks read live_allocations() beforehand.
FakeDriver::~FakeDriver() {
  SetPlatform(nullptr);
  current_ = nullptr;
}

// Each Set call replaces any earlier reply under the same name, so the last one set wins; the
// flags it sets choose how Answer hands the reply out.
void FakeDriver::SetReply(const std::string& name, const std::string& bytes) {
  Reply reply;
  reply.bytes = bytes;
  replies_[name] = std::move(reply);
}

// The blocks are handed out whole, one per query call, regardless of kBlock.
void FakeDriver::SetBlocks(const std::string& name, const std::vector<std::string>& blocks) {
  Reply reply;
  reply.blocks = blocks;
  reply.explicit_blocks = true;
  replies_[name] = std::move(reply);
}

// No bytes are stored: Answer has FillPattern write them from the read offset, so a large size
// costs no memory.
void FakeDriver::SetGeneratedReply(const std::string& name, std::uint64_t size) {
  Reply reply;
  reply.generated = size;
  reply.is_generated = true;
  replies_[name] = std::move(reply);
}

// When set, this answers every probe and every query, ahead of any reply set by name.
void FakeDriver::AnswerBy(std::function<std::uint32_t(char*, std::uint32_t)> answer) {
  answer_ = std::move(answer);
}

// The index counts recorded calls from 1, because Record increments its counter before the lookup;
// setting the same index again replaces its error.
void FakeDriver::FailCall(std::size_t index, std::uint32_t error) { fail_at_[index] = error; }

void FakeDriver::FailWhen(std::function<bool(const FakeCall&)> match, std::uint32_t error) {
  // A match gives the error and any other call gives 0, which leaves the decision to the next
  // rule.
  FailBy([match = std::move(match), error](const FakeCall& call) {
    return match(call) ? error : 0u;
  });
}

void FakeDriver::FailBy(std::function<std::uint32_t(const FakeCall&)> fate) {
  fail_by_.push_back(std::move(fate));
}

// Counts Allocate calls from 1, separately from recorded calls.
void FakeDriver::FailAllocation(std::size_t index) { fail_allocation_at_.insert(index); }

// Clears the failure rules only; recorded calls and counters stay.
void FakeDriver::ClearFailures() {
  fail_at_.clear();
  fail_by_.clear();
  fail_allocation_at_.clear();
}

std::vector<FakeCall> FakeDriver::ControlCalls() const {
  std::vector<FakeCall> out;
  for (const FakeCall& c : calls_) {
    if (c.op == "device_io_control") out.push_back(c);
  }
  return out;
}

std::vector<FakeCall> FakeDriver::ControlCalls(std::uint32_t code) const {
  std::vector<FakeCall> out;
  for (const FakeCall& c : calls_) {
    if (c.op == "device_io_control" && c.control_code == code) out.push_back(c);
  }
  return out;
}

std::size_t FakeDriver::CountOf(std::string_view op) const {
  return static_cast<std::size_t>(
      std::count_if(calls_.begin(), calls_.end(), [&](const FakeCall& c) { return c.op == op; }));
}

// The index rule wins over the predicate rules, and the predicates run in the order they were
// added until one gives a nonzero error. e.g. after FailCall(3, 5), the third recorded call fails
// with 5 whatever fail_by_ says. A failed call is still logged, marked failed, when record_calls
// is on.
std::uint32_t FakeDriver::Record(FakeCall call) {
  ++call_count_;
  std::uint32_t error = 0;
  auto it = fail_at_.find(call_count_);
  if (it != fail_at_.end()) error = it->second;
  for (const auto& fate : fail_by_) {
    if (error == 0) error = fate(call);
  }
  call.failed = error != 0;
  if (record_calls) calls_.push_back(std::move(call));
  // The error goes into the native last-error slot, which GetLastError reads back.
  if (error != 0) NativePlatform().set_last_error(error);
  return error;
}

// Copies the bytes only when something may look at them, either the call log or a predicate rule;
// otherwise it gives an empty string.
std::string FakeDriver::Keep(const void* bytes, std::size_t n) const {
  if (bytes == nullptr || (!record_calls && fail_by_.empty())) return std::string();
  return std::string(static_cast<const char*>(bytes), n);
}

OsHandle FakeDriver::GetClassDevs(const Guid*, std::uint32_t flags) {
  FakeCall call{"get_class_devs"};
  call.flags = flags;
  // open_sets_ counts only the sets that were handed out, so a test can check that each one is
  // destroyed.
  if (current_->Record(call) != 0) return InvalidOsHandle();
  ++current_->open_sets_;
  return FakeInfoSetHandle();
}

int FakeDriver::EnumDeviceInterfaces(OsHandle set, const Guid* cls, std::uint32_t index,
                                     InterfaceData* data) {
  FakeCall call{"enum_device_interfaces"};
  call.index = index;
  call.record_size = data->cb_size;
  if (current_->Record(call) != 0) return 0;
  // Only index 0 of the fake set exists, and only while the device is present; any other case ends
  // the enumeration with no-more-items.
  if (set != FakeInfoSetHandle() || !current_->present || index != 0) {
    NativePlatform().set_last_error(kErrorNoMoreItems);
    return 0;
  }
  data->class_guid = *cls;
  return 1;
}

int FakeDriver::GetInterfaceDetail(OsHandle, InterfaceData*, void* detail, std::uint32_t size,
                                   std::uint32_t* required) {
  std::string cb;
  // Records the first 4 bytes of the caller's buffer, which the check below reads as the record
  // size.
  if (detail != nullptr) cb.assign(static_cast<const char*>(detail), 4);
  FakeCall call{"get_interface_detail", cb};
  call.record_size = size;
  if (current_->Record(call) != 0) return 0;
  const std::string& path = current_->device_path;
  // The size needed is the path's offset plus the path and its terminator; e.g. a 20-character
  // path needs kDetailPathOffset + 21.
  const auto needed = static_cast<std::uint32_t>(kDetailPathOffset + path.size() + 1);
  if (required != nullptr) *required = needed;
  // A null or short buffer gets the required size and fails with insufficient-buffer, so the
  // caller can ask again with enough room.
  if (detail == nullptr || size < needed) {
    NativePlatform().set_last_error(kErrorInsufficientBuffer);
    return 0;
  }
  std::uint32_t cb_size = 0;
  std::memcpy(&cb_size, detail, sizeof cb_size);
  // A record size other than kDetailCbSize fails with error 1784 before the path is written.
  if (cb_size != kDetailCbSize) {
    NativePlatform().set_last_error(1784);
    return 0;
  }
  std::memcpy(static_cast<char*>(detail) + kDetailPathOffset, path.c_str(), path.size() + 1);
  return 1;
}

int FakeDriver::DestroyDeviceInfoList(OsHandle set) {
  // The count drops before Record, so even a destroy that the rules fail releases the set.
  if (set == FakeInfoSetHandle()) --current_->open_sets_;
  if (current_->Record({"destroy_device_info_list"}) != 0) return 0;
  return 1;
}

OsHandle FakeDriver::CreateFileNarrow(const char* path, std::uint32_t access, std::uint32_t share,
                                std::uint32_t disposition, std::uint32_t attributes) {
  FakeCall call{"create_file", path};
  call.disposition = disposition;
  call.access = access;
  if (current_->Record(call) != 0) {
    return InvalidOsHandle();
  }
  // Only the exact device path opens the fake device; every other path is treated as a file.
  if (path == current_->device_path) {
    if (!current_->present) {
      NativePlatform().set_last_error(kErrorFileNotFound);
      return InvalidOsHandle();
    }
    ++current_->open_devices_;
    // Opening the device drops any reply left over from an earlier query.
    current_->pending_ = nullptr;
    return FakeDeviceHandle();
  }
  // In memory mode, file opens never reach the disk.
  if (current_->files_in_memory) return current_->OpenMemoryFile(path, disposition);
  return NativePlatform().create_file(path, access, share, disposition, attributes);
}

OsHandle FakeDriver::OpenMemoryFile(const char* path, std::uint32_t disposition) {
  const bool exists = memory_files.count(path) != 0;
  // CreateNew refuses an existing file and OpenExisting refuses a missing one; every other
  // disposition creates the file or empties it.
  if (disposition == kCreateNew && exists) {
    NativePlatform().set_last_error(kErrorFileExists);
    return InvalidOsHandle();
  }
  if (disposition == kOpenExisting && !exists) {
    NativePlatform().set_last_error(kErrorFileNotFound);
    return InvalidOsHandle();
  }
  if (disposition != kOpenExisting) memory_files[path].clear();
  // Each handle is a new MemoryFile at position 0, and CloseHandle deletes it.
  return new MemoryFile{path, 0};
}

// A null target deletes the file; otherwise the bytes move to the new key, overwriting an existing
// file only when replace is set.
int FakeDriver::MoveMemoryFile(const char* from, const char* to, bool replace) {
  auto it = memory_files.find(from);
  if (it == memory_files.end()) {
    NativePlatform().set_last_error(kErrorFileNotFound);
    return 0;
  }
  if (to != nullptr && !replace && memory_files.count(to) != 0) {
    NativePlatform().set_last_error(kErrorAlreadyExists);
    return 0;
  }
  std::string bytes = std::move(it->second);
  memory_files.erase(it);
  if (to != nullptr) memory_files[to] = std::move(bytes);
  return 1;
}

// answer_ overrides everything, and with no output room it writes nothing yet still succeeds. With
// no pending reply, every call succeeds with 0 bytes, which the reader of the query takes as the
// end.
int FakeDriver::Answer(void* out, std::uint32_t room, std::uint32_t* returned) {
  *returned = 0;
  if (answer_) {
    if (out != nullptr && room > 0) *returned = answer_(static_cast<char*>(out), room);
    return 1;
  }
  if (pending_ == nullptr) return 1;
  if (pending_->explicit_blocks) {
    // Past the last block each call gives 0 bytes.
    if (pending_offset_ >= pending_->blocks.size()) return 1;
    const std::string& block = pending_->blocks[pending_offset_++];
    // A block larger than room is cut in the copy, but *returned still reports the block's full
    // size.
    std::memcpy(out, block.data(), std::min<std::size_t>(block.size(), room));
    *returned = static_cast<std::uint32_t>(block.size());
    return 1;
  }
  const std::uint64_t size = pending_->is_generated ? pending_->generated : pending_->bytes.size();
  const auto n = static_cast<std::size_t>(
      std::min<std::uint64_t>({size - pending_offset_, room, kBlock}));
  if (pending_->is_generated) {
    // Generated bytes are written by FillPattern from the reply offset, so each call continues the
    // same sequence.
    FillPattern(static_cast<char*>(out), pending_offset_, n);
  } else {
    std::memcpy(out, pending_->bytes.data() + pending_offset_, n);
  }
  pending_offset_ += n;
  *returned = static_cast<std::uint32_t>(n);
  return 1;
}

int FakeDriver::DeviceIoControl(OsHandle handle, std::uint32_t code, const void* in,
                                std::uint32_t in_len, void* out, std::uint32_t out_len,
                                std::uint32_t* returned) {
  *returned = 0;
  // The input bytes are kept so that tests and predicate rules can inspect what the plugin sent.
  FakeCall call{"device_io_control", current_->Keep(in, in_len)};
  call.control_code = code;
  call.output_room = out_len;
  if (current_->Record(call) != 0) return 0;
  // The failure rules run first, so a scripted failure applies even to a wrong handle or an absent
  // device.
  if (handle != FakeDeviceHandle() || !current_->present) {
    NativePlatform().set_last_error(kErrorDeviceNotConnected);
    return 0;
  }
  switch (code) {
    case IOCTL_DEV_PROBE: {
      if (current_->answer_) return current_->Answer(out, out_len, returned);
      const char probe[] = "PAGORA";
      // The probe answer includes its terminating NUL and is cut to out_len.
      std::memcpy(out, probe, std::min<std::size_t>(sizeof probe, out_len));
      *returned = std::min<std::uint32_t>(sizeof probe, out_len);
      return 1;
    }
    case IOCTL_DEV_QUERY_START: {
      // The request name ends at its NUL or at the input's end.
      const char* name = static_cast<const char*>(in);
      // A null input gives the empty name.
      const std::size_t n = in == nullptr ? 0 : std::find(name, name + in_len, '\0') - name;
      auto it = current_->replies_.find(std::string(name == nullptr ? "" : name, n));
      // An unknown name leaves no reply pending, so the query answers with 0 bytes.
      current_->pending_ = it != current_->replies_.end() ? &it->second : nullptr;
      current_->pending_offset_ = 0;
      return current_->Answer(out, out_len, returned);
    }
    case IOCTL_DEV_QUERY_NEXT: return current_->Answer(out, out_len, returned);
    case IOCTL_DEV_UPLOAD_START:
    case IOCTL_DEV_UPLOAD_NEXT:
      // Upload data is only counted, never stored.
      current_->upload_bytes_ += in_len;
      ++current_->upload_calls_;
      return 1;
    // Any other code succeeds with nothing returned.
    default: return 1;
  }
}

int FakeDriver::CloseHandle(OsHandle handle) {
  // The device handle is checked first, so in memory mode it is never deleted as a MemoryFile.
  if (handle == FakeDeviceHandle()) {
    --current_->open_devices_;
    return current_->Record({"close_handle", "device"}) == 0 ? 1 : 0;
  }
  const bool proceeds = current_->Record({"close_handle", "file"}) == 0;
  // The fake fails the call, not the system: the file is closed either way.
  if (current_->files_in_memory) {
    // Every other handle is taken to be a MemoryFile in memory mode.
    delete static_cast<MemoryFile*>(handle);
    return proceeds ? 1 : 0;
  }
  const int closed = NativePlatform().close_handle(handle);
  return proceeds ? closed : 0;
}

int FakeDriver::ReadFile(OsHandle file, void* buf, std::uint32_t len, std::uint32_t* read) {
  FakeCall call{"read_file"};
  call.length = len;
  if (current_->Record(call) != 0) return 0;
  if (!current_->files_in_memory) return NativePlatform().read_file(file, buf, len, read);
  auto* f = static_cast<MemoryFile*>(file);
  const std::string& bytes = current_->memory_files[f->path];
  // Reads from the file's position up to its current size; a position at or past the end gives 0
  // bytes.
  const std::size_t n = std::min<std::size_t>(len, bytes.size() - std::min(f->position, bytes.size()));
  std::memcpy(buf, bytes.data() + f->position, n);
  f->position += n;
  *read = static_cast<std::uint32_t>(n);
  return 1;
}

int FakeDriver::WriteFile(OsHandle file, const void* buf, std::uint32_t len,
                          std::uint32_t* written) {
  FakeCall call{"write_file", current_->Keep(buf, len)};
  call.length = len;
  if (current_->Record(call) != 0) {
    return 0;
  }
  // A full disk: the call succeeds with fewer bytes written than asked.
  if (current_->short_writes && len > 0) --len;
  if (!current_->files_in_memory) return NativePlatform().write_file(file, buf, len, written);
  auto* f = static_cast<MemoryFile*>(file);
  // Memory writes always append, whatever the handle's position, and report the length, which
  // short_writes may have cut by one.
  current_->memory_files[f->path].append(static_cast<const char*>(buf), len);
  *written = len;
  return 1;
}

std::uint32_t FakeDriver::GetFileSize(OsHandle file, std::uint32_t* high) {
  if (current_->Record({"get_file_size"}) != 0) {
    *high = 0;
    // On a scripted failure the caller sees 0xFFFFFFFF with a high part of 0.
    return 0xFFFFFFFFu;
  }
  if (!current_->files_in_memory) return NativePlatform().get_file_size(file, high);
  // The size is that of the bytes stored under the handle's path right now, split into its low and
  // high 32 bits.
  const std::uint64_t size = current_->memory_files[static_cast<MemoryFile*>(file)->path].size();
  *high = static_cast<std::uint32_t>(size >> 32);
  return static_cast<std::uint32_t>(size);
}

int FakeDriver::DeleteFileNarrow(const char* path) {
  if (current_->Record({"delete_file", path}) != 0) return 0;
  // A delete is a move with no target.
  if (current_->files_in_memory) return current_->MoveMemoryFile(path, nullptr, true);
  return NativePlatform().delete_file(path);
}

// The wide calls are recorded as the 8-bit ones, marked wide, their paths
// in UTF-8; files on disk go through the build's own wide calls, files in
// memory are kept by their UTF-8 path.
OsHandle FakeDriver::CreateFileWide(const char16_t* path, std::uint32_t access, std::uint32_t share,
                                    std::uint32_t disposition, std::uint32_t attributes) {
  const std::string utf8 = Utf8Of(path);
  FakeCall call{"create_file", utf8};
  call.disposition = disposition;
  call.access = access;
  call.wide = true;
  if (current_->Record(call) != 0) return InvalidOsHandle();
  // Memory files are keyed by the UTF-8 path, so a wide call and an 8-bit call name the same file.
  if (current_->files_in_memory) return current_->OpenMemoryFile(utf8.c_str(), disposition);
  return NativePlatform().create_file_w(path, access, share, disposition, attributes);
}

int FakeDriver::DeleteFileWide(const char16_t* path) {
  FakeCall call{"delete_file", Utf8Of(path)};
  call.wide = true;
  if (current_->Record(call) != 0) return 0;
  if (current_->files_in_memory) return current_->MoveMemoryFile(Utf8Of(path).c_str(), nullptr, true);
  return NativePlatform().delete_file_w(path);
}

int FakeDriver::MoveFileWide(const char16_t* from, const char16_t* to, std::uint32_t flags) {
  FakeCall call{"move_file", Utf8Of(from) + " -> " + Utf8Of(to)};
  call.move_flags = flags;
  call.wide = true;
  if (current_->Record(call) != 0) return 0;
  if (current_->files_in_memory) {
    // The replace flag is the only move flag honoured in memory.
    return current_->MoveMemoryFile(Utf8Of(from).c_str(), Utf8Of(to).c_str(),
                                    (flags & kMoveFileReplaceExisting) != 0);
  }
  return NativePlatform().move_file_w(from, to, flags);
}

std::uint32_t FakeDriver::GetFileAttributesWide(const char16_t* path) {
  FakeCall call{"get_file_attributes", Utf8Of(path)};
  call.wide = true;
  if (current_->Record(call) != 0) return kInvalidFileAttributes;
  if (!current_->files_in_memory) return NativePlatform().get_file_attributes_w(path);
  // Any file in memory reports normal attributes; a missing one gives file-not-found.
  if (current_->memory_files.count(Utf8Of(path)) != 0) return kFileAttributeNormal;
  NativePlatform().set_last_error(kErrorFileNotFound);
  return kInvalidFileAttributes;
}

int FakeDriver::MoveFileTo(const char* from, const char* to, std::uint32_t flags) {
  FakeCall call{"move_file", std::string(from) + " -> " + to};
  call.move_flags = flags;
  if (current_->Record(call) != 0) return 0;
  if (current_->files_in_memory) {
    return current_->MoveMemoryFile(from, to, (flags & kMoveFileReplaceExisting) != 0);
  }
  return NativePlatform().move_file(from, to, flags);
}

std::uint32_t FakeDriver::GetFileAttributesOf(const char* path) {
  if (current_->Record({"get_file_attributes", path}) != 0) return kInvalidFileAttributes;
  if (!current_->files_in_memory) return NativePlatform().get_file_attributes(path);
  if (current_->memory_files.count(path) != 0) return kFileAttributeNormal;
  NativePlatform().set_last_error(kErrorFileNotFound);
  return kInvalidFileAttributes;
}

std::uint32_t FakeDriver::MemoryFileType(const std::string& path) {
  // A file in memory is a disk file; a missing one is unknown, with file-not-found.
  if (memory_files.count(path) != 0) return kFileTypeDisk;
  NativePlatform().set_last_error(kErrorFileNotFound);
  return kFileTypeUnknown;
}

std::uint32_t FakeDriver::GetFileTypeNarrow(const char* path) {
  if (current_->Record({"get_file_type", path}) != 0) return kFileTypeUnknown;
  if (current_->files_in_memory) return current_->MemoryFileType(path);
  return NativePlatform().get_file_type(path);
}

std::uint32_t FakeDriver::GetFileTypeWide(const char16_t* path) {
  FakeCall call{"get_file_type", Utf8Of(path)};
  call.wide = true;
  if (current_->Record(call) != 0) return kFileTypeUnknown;
  if (current_->files_in_memory) return current_->MemoryFileType(Utf8Of(path));
  return NativePlatform().get_file_type_w(path);
}

// Neither call can fail, so neither is recorded or counted.
std::uint32_t FakeDriver::TickCount() {
  // Zero leaves the native value; any other value is returned as it is, every time.
  return current_->tick_count != 0 ? current_->tick_count : NativePlatform().tick_count();
}

std::uint32_t FakeDriver::ProcessId() {
  // Zero leaves the native process id.
  return current_->process_id != 0 ? current_->process_id : NativePlatform().current_process_id();
}

std::uint32_t FakeDriver::GetLastError() { return NativePlatform().get_last_error(); }

void FakeDriver::SetLastError(std::uint32_t code) { NativePlatform().set_last_error(code); }

int FakeDriver::ListingTime(std::uint32_t* low, std::uint32_t* high) {
  return NativePlatform().listing_time(low, high);
}

std::uint32_t FakeDriver::AnsiCodePage() {
  // Zero leaves the native ANSI code page.
  return current_->code_page != 0 ? current_->code_page : NativePlatform().ansi_code_page();
}

// Windows-1252 is the reader's own set, so its conversions are the plugin's
// exact ones; the plugin always converts whole terminated texts.
int FakeDriver::ToWide(std::uint32_t code_page, std::uint32_t flags, const char* text, int length,
                       char16_t* out, int room) {
  const std::uint32_t system = current_->code_page;
  // Only conversions of the ANSI code page are faked, and only when code_page is set; when it is
  // set to UTF-8, ANSI is converted as UTF-8.
  if (system == 0 || code_page != kCodePageAnsi) {
    return NativePlatform().multi_byte_to_wide_char(code_page, flags, text, length, out, room);
  }
  if (system == kCodePageUtf8) {
    return NativePlatform().multi_byte_to_wide_char(kCodePageUtf8, flags, text, length, out, room);
  }
  // Only terminated input (length -1) with room is handled, and the count returned includes the
  // terminator; e.g. "abc" gives n = 3 and returns 4.
  const int n = length == -1 && room > 0 ? ReaderToUtf16(text, out, static_cast<std::size_t>(room)) : -1;
  if (n < 0) NativePlatform().set_last_error(kErrorInsufficientBuffer);
  return n < 0 ? 0 : n + 1;
}

int FakeDriver::FromWide(std::uint32_t code_page, std::uint32_t flags, const char16_t* text,
                         int length, char* out, int room, const char* default_char,
                         int* used_default) {
  const std::uint32_t system = current_->code_page;
  if (system == 0 || code_page != kCodePageAnsi) {
    return NativePlatform().wide_char_to_multi_byte(code_page, flags, text, length, out, room,
                                                    default_char, used_default);
  }
  if (system == kCodePageUtf8) {
    return NativePlatform().wide_char_to_multi_byte(kCodePageUtf8, flags, text, length, out, room,
                                                    default_char, used_default);
  }
  // Only terminated input with room is accepted, as with ToWide.
  if (length != -1 || room <= 0) {
    NativePlatform().set_last_error(kErrorInvalidParameter);
    return 0;
  }
  if (used_default != nullptr) *used_default = 0;
  int n = 0;
  // Each character is converted alone; one with no byte in the reader's set becomes default_char,
  // or '?', and sets used_default.
  for (; *text != 0; ++text) {
    const char16_t one[2] = {*text, 0};
    char byte[2];
    if (Utf16ToReader(one, byte, sizeof byte) < 0) {
      byte[0] = default_char != nullptr ? *default_char : '?';
      if (used_default != nullptr) *used_default = 1;
    }
    // Leaves room for this byte and the terminator; e.g. room 4 holds three bytes and fails on the
    // fourth.
    if (n + 1 >= room) {
      NativePlatform().set_last_error(kErrorInsufficientBuffer);
      return 0;
    }
    out[n++] = byte[0];
  }
  out[n] = '\0';
  // The count includes the terminator; e.g. "ab" returns 3.
  return n + 1;
}

int FakeDriver::MessageBoxNarrow(const char* text, const char* caption, std::uint32_t type) {
  FakeCall call{"message_box", text};
  call.box_type = type;
  if (current_->Record(call) != 0) return 0;
  // Boxes are kept only while recording, and wide_messages marks, entry by entry, which kind each
  // one came from.
  if (current_->record_calls) {
    current_->messages.emplace_back(caption, text);
    current_->wide_messages.push_back(false);
  }
  return 1;
}

int FakeDriver::MessageBoxWide(const char16_t* text, const char16_t* caption, std::uint32_t type) {
  const std::string text8 = Utf8Of(text);
  FakeCall call{"message_box_w", text8};
  call.box_type = type;
  if (current_->Record(call) != 0) return 0;
  if (current_->record_calls) {
    current_->messages.emplace_back(Utf8Of(caption), text8);
    current_->wide_messages.push_back(true);
  }
  return 1;
}

void* FakeDriver::Allocate(std::size_t size) {
  const std::size_t n = ++current_->allocation_count_;
  // A failed allocation is still counted, so the indexes keep following the call order.
  if (current_->fail_allocation_at_.count(n) != 0) return nullptr;
  // A zero size asks malloc for 1 byte, so a zero-size request gets a block of its own like any
  // other.
  void* block = std::malloc(size == 0 ? 1 : size);
  // Live blocks are tracked only while recording, so the leak checks see only those.
  if (block != nullptr && current_->record_calls) current_->live_.insert(block);
  return block;
}

void FakeDriver::Release(void* block) {
  if (block == nullptr) return;
  // A block that is not in the set is freed all the same.
  if (!current_->live_.empty()) current_->live_.erase(block);
  std::free(block);
}

}  // namespace pagora
