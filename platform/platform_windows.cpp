// The real Windows calls, with exactly the arguments the reader's driver and
// the host expect. Only this file includes <windows.h>.
#include <windows.h>
#include <setupapi.h>

#include <cstring>

#include "platform/platform.h"

namespace pagora {

// The table's own allocator, used below as the scratch memory for FileTypeW and FileType and
// handed out as the table's allocate and release.
void* HeapAllocate(std::size_t size);
void HeapRelease(void* block);

namespace {

// The table's records and constants pass straight into the SDK calls, by reinterpret_cast or as
// plain numbers, so each must match its Windows counterpart in size, offset or value; a mismatch
// stops the build instead of corrupting a call.
static_assert(sizeof(InterfaceData) == sizeof(SP_DEVICE_INTERFACE_DATA), "interface record");
static_assert(kDetailCbSize == sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A), "detail record");
static_assert(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) == kDetailPathOffset,
              "detail path offset");
static_assert(kMoveFileReplaceExisting == MOVEFILE_REPLACE_EXISTING, "move flag");
static_assert(kCodePageUtf8 == CP_UTF8 && kMbErrInvalidChars == MB_ERR_INVALID_CHARS &&
                  kWcErrInvalidChars == WC_ERR_INVALID_CHARS &&
                  kWcNoBestFitChars == WC_NO_BEST_FIT_CHARS,
              "conversion flags");
static_assert(kInvalidFileAttributes == INVALID_FILE_ATTRIBUTES, "no attributes");
static_assert(kFileAttributeReadOnly == FILE_ATTRIBUTE_READONLY &&
                  kFileAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY,
              "attributes");
static_assert(kFileTypeUnknown == FILE_TYPE_UNKNOWN && kFileTypeDisk == FILE_TYPE_DISK &&
                  kFileTypeChar == FILE_TYPE_CHAR && kFileTypePipe == FILE_TYPE_PIPE,
              "file types");
// Wide below reinterprets char16_t text as wchar_t for every W call, which is only sound while
// wchar_t is 16 bits wide.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "WCHAR is UTF-16");

// The SDK calls need a GUID pointer, so the table's Guid is copied byte for byte into a local one.
GUID ToGuid(const Guid* g) {
  GUID out;
  std::memcpy(&out, g, sizeof out);
  return out;
}

OsHandle GetClassDevs(const Guid* cls, std::uint32_t flags) {
  GUID guid = ToGuid(cls);
  return SetupDiGetClassDevsA(&guid, nullptr, nullptr, flags);
}

int EnumDeviceInterfaces(OsHandle set, const Guid* cls, std::uint32_t index, InterfaceData* data) {
  GUID guid = ToGuid(cls);
  return SetupDiEnumDeviceInterfaces(set, nullptr, &guid, index,
                                     reinterpret_cast<SP_DEVICE_INTERFACE_DATA*>(data));
}

int GetInterfaceDetail(OsHandle set, InterfaceData* data, void* detail, std::uint32_t size,
                       std::uint32_t* required) {
  // needed goes to required whether or not the call succeeded, so a first call with a buffer that
  // is too small still learns the size a second call needs.
  DWORD needed = 0;
  BOOL ok = SetupDiGetDeviceInterfaceDetailA(
      set, reinterpret_cast<SP_DEVICE_INTERFACE_DATA*>(data),
      static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(detail), size, &needed, nullptr);
  // required may be null for a caller that does not want the size.
  if (required != nullptr) *required = needed;
  return ok;
}

int DestroyDeviceInfoList(OsHandle set) { return SetupDiDestroyDeviceInfoList(set); }

OsHandle Create(const char* path, std::uint32_t access, std::uint32_t share,
                std::uint32_t disposition, std::uint32_t attributes) {
  return CreateFileA(path, access, share, nullptr, disposition, attributes, nullptr);
}

int IoControl(OsHandle handle, std::uint32_t code, const void* in, std::uint32_t in_len, void* out,
              std::uint32_t out_len, std::uint32_t* returned) {
  // DWORD and std::uint32_t are different types to the compiler, so the count goes through a local
  // DWORD rather than passing returned straight in.
  DWORD count = 0;
  // DeviceIoControl takes a non-const input pointer; the buffer is only read as the request, so
  // the const_cast keeps the table's const signature.
  BOOL ok = DeviceIoControl(handle, code, const_cast<void*>(in), in_len, out, out_len, &count,
                            nullptr);
  *returned = count;
  return ok;
}

int Close(OsHandle handle) { return CloseHandle(handle); }

int Read(OsHandle file, void* buf, std::uint32_t len, std::uint32_t* read) {
  DWORD count = 0;
  BOOL ok = ReadFile(file, buf, len, &count, nullptr);
  *read = count;
  return ok;
}

int Write(OsHandle file, const void* buf, std::uint32_t len, std::uint32_t* written) {
  DWORD count = 0;
  BOOL ok = WriteFile(file, buf, len, &count, nullptr);
  *written = count;
  return ok;
}

// GetFileSize gives the low 32 bits and fills upper with the rest; a low part of 0xFFFFFFFF is
// only a failure when the last error says so.
std::uint32_t FileSize(OsHandle file, std::uint32_t* high) {
  DWORD upper = 0;
  DWORD lower = GetFileSize(file, &upper);
  *high = upper;
  return lower;
}

int Delete(const char* path) { return DeleteFileA(path); }

// The reinterpret_cast relies on the size check above; no text is copied.
const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

OsHandle CreateW(const char16_t* path, std::uint32_t access, std::uint32_t share,
                 std::uint32_t disposition, std::uint32_t attributes) {
  return CreateFileW(Wide(path), access, share, nullptr, disposition, attributes, nullptr);
}

int DeleteW(const char16_t* path) { return DeleteFileW(Wide(path)); }

int RenameW(const char16_t* from, const char16_t* to, std::uint32_t flags) {
  return MoveFileExW(Wide(from), Wide(to), flags);
}

std::uint32_t AttributesW(const char16_t* path) { return GetFileAttributesW(Wide(path)); }

int Rename(const char* from, const char* to, std::uint32_t flags) {
  return MoveFileExA(from, to, flags);
}

std::uint32_t Attributes(const char* path) { return GetFileAttributesA(path); }

std::uint32_t LastError() { return GetLastError(); }

void SetError(std::uint32_t code) { SetLastError(code); }

std::uint32_t AnsiCodePage() { return GetACP(); }

int ToWide(std::uint32_t code_page, std::uint32_t flags, const char* text, int length,
           char16_t* out, int room) {
  return MultiByteToWideChar(code_page, flags, text, length, reinterpret_cast<wchar_t*>(out),
                             room);
}

int FromWide(std::uint32_t code_page, std::uint32_t flags, const char16_t* text, int length,
             char* out, int room, const char* default_char, int* used_default) {
  BOOL used = FALSE;
  const int n = WideCharToMultiByte(code_page, flags, Wide(text), length, out, room, default_char,
                                    used_default != nullptr ? &used : nullptr);
  if (used_default != nullptr) *used_default = used;
  return n;
}

int Message(const char* text, const char* caption, std::uint32_t type) {
  return MessageBoxA(nullptr, text, caption, type);
}

int MessageW(const char16_t* text, const char16_t* caption, std::uint32_t type) {
  return MessageBoxW(nullptr, Wide(text), Wide(caption), type);
}

// No listing time on this platform: both outputs are left as they are and 0 is given.
int ListingTime(std::uint32_t*, std::uint32_t*) { return 0; }

// Whether `text` begins with the ASCII `prefix`, letter case aside.
bool BeginsWith(const wchar_t* text, const char* prefix) {
  // The loop ends with the prefix, so a text shorter than it stops at its own NUL, which never
  // equals a prefix character.
  for (; *prefix != '\0'; ++text, ++prefix) {
    // Only the text is folded to lower case, so every prefix passed in must be written in lower
    // case, as "unc\\" and "pipe\\" are.
    const wchar_t c = *text >= L'A' && *text <= L'Z' ? *text + 32 : *text;
    if (c != static_cast<wchar_t>(*prefix)) return false;
  }
  return true;
}

// The type of the entry a full path names. Windows itself turns a device's
// name (NUL, COM1, ...) in any folder into the device namespace \\.\NAME;
// there a drive, a volume or a share holds files, anything else is a
// device, and the named pipes are under pipe\.
std::uint32_t TypeOfFullPath(const wchar_t* full) {
  if (!BeginsWith(full, "\\\\.\\") && !BeginsWith(full, "\\\\?\\")) return kFileTypeDisk;
  // Skips the four characters of the namespace prefix.
  const wchar_t* rest = full + 4;
  // OR-ing 32 lowers an ASCII capital, so \\?\C:\x and \\?\c:\x both count as a drive and are
  // files.
  const bool drive = ((rest[0] | 32) >= L'a' && (rest[0] | 32) <= L'z') && rest[1] == L':';
  if (drive || BeginsWith(rest, "unc\\") || BeginsWith(rest, "volume{")) return kFileTypeDisk;
  // \\.\pipe\name is a pipe; \\.\COM1, the form Windows gives a device name, is a character
  // device.
  return BeginsWith(rest, "pipe\\") ? kFileTypePipe : kFileTypeChar;
}

// GetFileType without opening: the full path tells a device or a pipe from
// the files, the attributes whether a file is there at all.
std::uint32_t FileTypeW(const char16_t* path) {
  // With no buffer the call gives the size that is needed, its NUL included; 0 means the path
  // could not be made full.
  const DWORD needed = GetFullPathNameW(Wide(path), 0, nullptr, nullptr);
  if (needed == 0) return kFileTypeUnknown;
  auto* full = static_cast<wchar_t*>(HeapAllocate(needed * sizeof(wchar_t)));
  if (full == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return kFileTypeUnknown;
  }
  // On success the length does not count the NUL, so a length of needed or more means the buffer
  // was too small this time and the type is unknown.
  const DWORD length = GetFullPathNameW(Wide(path), needed, full, nullptr);
  std::uint32_t type = length == 0 || length >= needed ? kFileTypeUnknown : TypeOfFullPath(full);
  HeapRelease(full);
  // A path of the file kind counts only when something exists there; device and pipe paths are not
  // checked. The check comes after HeapRelease, so its failure is the last error left.
  if (type == kFileTypeDisk && GetFileAttributesW(Wide(path)) == INVALID_FILE_ATTRIBUTES) {
    type = kFileTypeUnknown;
  }
  return type;
}

std::uint32_t FileType(const char* path) {
  // A length of -1 converts through the NUL, so units counts it: "COM1" gives 5 units, 10 bytes.
  const int units = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  if (units == 0) return kFileTypeUnknown;
  auto* wide = static_cast<char16_t*>(HeapAllocate(static_cast<std::size_t>(units) * 2));
  if (wide == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return kFileTypeUnknown;
  }
  std::uint32_t type = kFileTypeUnknown;
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, reinterpret_cast<wchar_t*>(wide), units) != 0) {
    type = FileTypeW(wide);
  }
  HeapRelease(wide);
  return type;
}

std::uint32_t TickCount() { return GetTickCount(); }

std::uint32_t ProcessId() { return GetCurrentProcessId(); }

// Each entry of the platform table is bound to its Windows wrapper, listed by designated
// initializers in the order the table declares them.
const Platform kWindows = {
    .get_class_devs = GetClassDevs,
    .enum_device_interfaces = EnumDeviceInterfaces,
    .get_interface_detail = GetInterfaceDetail,
    .destroy_device_info_list = DestroyDeviceInfoList,
    .create_file = Create,
    .device_io_control = IoControl,
    .close_handle = Close,
    .read_file = Read,
    .write_file = Write,
    .get_file_size = FileSize,
    .delete_file = Delete,
    .create_file_w = CreateW,
    .delete_file_w = DeleteW,
    .move_file_w = RenameW,
    .get_file_attributes_w = AttributesW,
    .move_file = Rename,
    .get_file_attributes = Attributes,
    .get_last_error = LastError,
    .set_last_error = SetError,
    .ansi_code_page = AnsiCodePage,
    .multi_byte_to_wide_char = ToWide,
    .wide_char_to_multi_byte = FromWide,
    .message_box = Message,
    .message_box_w = MessageW,
    .allocate = HeapAllocate,
    .release = HeapRelease,
    .listing_time = ListingTime,
    .get_file_type = FileType,
    .get_file_type_w = FileTypeW,
    .tick_count = TickCount,
    .current_process_id = ProcessId,
};

}  // namespace

// The table is a static object, so the reference stays valid for as long as the module is loaded.
const Platform& NativePlatform() { return kWindows; }

}  // namespace pagora

// The module's entry point: nothing to do when it is loaded or unloaded, or
// when a thread starts or ends.
extern "C" int __stdcall DllMain(void*, unsigned long, void*) { return 1; }
