#include "tests/windows/driver_stand_in.h"

#include <winsock2.h>
#include <windows.h>
#include <setupapi.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/socket_frames.h"
#include "tests/windows/window_watch.h"

namespace wine_host {
namespace {

constexpr char kDevicePath[] = "\\\\?\\pagora#reader#loopback";
unsigned short g_port = 0;
char g_info_set;  // the one device information set handed out
std::set<HANDLE> g_devices;

decltype(&CreateFileA) g_create_file = nullptr;
decltype(&CloseHandle) g_close_handle = nullptr;
decltype(&DeviceIoControl) g_io_control = nullptr;

struct Device {
  SOCKET socket;
  bool broken;  // the framing was lost: every later call fails
};

SOCKET Connect(unsigned short port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return s;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  // A request's header and input go in two sends: without this the second
  // waits for the acknowledgement of the first, which the reader delays.
  BOOL no_delay = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay),
             sizeof no_delay);
  return s;
}

namespace frames = pagora::frames;

// The connection's side of the frames: Winsock calls on a non-blocking
// socket.
SOCKET Of(void* socket) { return static_cast<Device*>(socket)->socket; }

long Moved(int n) {
  if (n != SOCKET_ERROR) return n;
  return WSAGetLastError() == WSAEWOULDBLOCK ? frames::kWouldBlock : frames::kFailed;
}

long SendSome(void* socket, const char* data, std::size_t length) {
  return Moved(send(Of(socket), data, static_cast<int>(length), 0));
}

long ReceiveSome(void* socket, char* data, std::size_t length) {
  return Moved(recv(Of(socket), data, static_cast<int>(length), 0));
}

bool Wait(void* socket, bool sending, int ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(Of(socket), &set);
  timeval timeout{ms / 1000, (ms % 1000) * 1000};
  return select(0, sending ? nullptr : &set, sending ? &set : nullptr, nullptr, &timeout) !=
         SOCKET_ERROR;
}

frames::Waiting Waiting(void* socket) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(Of(socket), &set);
  timeval now{0, 0};
  if (select(0, &set, nullptr, nullptr, &now) <= 0) return frames::Waiting::kNothing;
  char byte;
  return recv(Of(socket), &byte, 1, MSG_PEEK) > 0 ? frames::Waiting::kBytes
                                                  : frames::Waiting::kPeerClosed;
}

long long NowMs() { return static_cast<long long>(GetTickCount64()); }

HDEVINFO WINAPI GetClassDevs(const GUID*, PCSTR, HWND, DWORD) {
  return static_cast<HDEVINFO>(&g_info_set);
}

// One interface, present while the simulator listens.
BOOL WINAPI EnumInterfaces(HDEVINFO set, PSP_DEVINFO_DATA, const GUID* cls, DWORD index,
                           PSP_DEVICE_INTERFACE_DATA data) {
  SOCKET probe = index == 0 && set == &g_info_set ? Connect(g_port) : INVALID_SOCKET;
  if (probe == INVALID_SOCKET) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  closesocket(probe);
  data->InterfaceClassGuid = *cls;
  data->Flags = SPINT_ACTIVE;
  return TRUE;
}

BOOL WINAPI InterfaceDetail(HDEVINFO, PSP_DEVICE_INTERFACE_DATA,
                            PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD size, DWORD* required,
                            PSP_DEVINFO_DATA) {
  const DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) +
                                          sizeof kDevicePath);
  if (required != nullptr) *required = needed;
  if (detail == nullptr || size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  std::memcpy(detail->DevicePath, kDevicePath, sizeof kDevicePath);
  return TRUE;
}

BOOL WINAPI DestroyInfoList(HDEVINFO set) { return set == &g_info_set ? TRUE : FALSE; }

HANDLE WINAPI CreateFileStandIn(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                                DWORD disposition, DWORD flags, HANDLE tmpl) {
  if (path == nullptr || std::strcmp(path, kDevicePath) != 0) {
    return g_create_file(path, access, share, sa, disposition, flags, tmpl);
  }
  SOCKET s = Connect(g_port);
  if (s == INVALID_SOCKET) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  u_long non_blocking = 1;
  ioctlsocket(s, FIONBIO, &non_blocking);
  HANDLE device = new Device{s, false};
  g_devices.insert(device);
  return device;
}

BOOL WINAPI CloseHandleStandIn(HANDLE handle) {
  if (g_devices.erase(handle) == 0) return g_close_handle(handle);
  auto* device = static_cast<Device*>(handle);
  closesocket(device->socket);
  delete device;
  return TRUE;
}

BOOL WINAPI IoControlStandIn(HANDLE handle, DWORD code, LPVOID in, DWORD in_length, LPVOID out,
                             DWORD out_length, LPDWORD returned, LPOVERLAPPED overlapped) {
  if (g_devices.count(handle) == 0) {
    return g_io_control(handle, code, in, in_length, out, out_length, returned, overlapped);
  }
  auto* device = static_cast<Device*>(handle);
  if (returned != nullptr) *returned = 0;
  if (device->broken) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
  }
  const frames::FrameLink link{device,  SendSome, ReceiveSome, Wait, Waiting,
                               NowMs,   frames::kSilenceLimitMs};
  const frames::CallResult result = frames::Call(link, code, in, in_length, out, out_length);
  if (result.broken) {
    shutdown(device->socket, SD_BOTH);
    device->broken = true;
  }
  if (!result.ok) {
    SetLastError(result.error);
    return FALSE;
  }
  if (returned != nullptr) *returned = result.returned;
  return TRUE;
}

// The module's message boxes: written on standard error, then shown.
decltype(&MessageBoxA) g_message_box = nullptr;
decltype(&MessageBoxW) g_message_box_w = nullptr;

std::string Utf8(const wchar_t* text) {
  char out[8192];
  const int n = WideCharToMultiByte(CP_UTF8, 0, text != nullptr ? text : L"", -1, out, sizeof out,
                                    nullptr, nullptr);
  return n > 0 ? std::string(out) : std::string();
}

std::wstring FromAnsi(const char* text) {
  wchar_t out[8192];
  const int n = MultiByteToWideChar(CP_ACP, 0, text != nullptr ? text : "", -1, out, 8192);
  return n > 0 ? std::wstring(out) : std::wstring();
}

void Echo(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
}

int WINAPI MessageBoxStandIn(HWND window, LPCSTR text, LPCSTR caption, UINT type) {
  Echo(Utf8(FromAnsi(caption).c_str()), Utf8(FromAnsi(text).c_str()));
  return g_message_box(window, text, caption, type);
}

int WINAPI MessageBoxWStandIn(HWND window, LPCWSTR text, LPCWSTR caption, UINT type) {
  Echo(Utf8(caption), Utf8(text));
  return g_message_box_w(window, text, caption, type);
}

struct Patch {
  const char* name;
  void* stand_in;
  void** original;  // where the system's own address is kept, if needed
  bool done;
};

}  // namespace

bool StandInDriver(void* module, unsigned short port, std::string* error) {
  static std::once_flag winsock;
  std::call_once(winsock, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
  g_port = port;
  Patch patches[] = {
      {"SetupDiGetClassDevsA", reinterpret_cast<void*>(&GetClassDevs), nullptr, false},
      {"SetupDiEnumDeviceInterfaces", reinterpret_cast<void*>(&EnumInterfaces), nullptr, false},
      {"SetupDiGetDeviceInterfaceDetailA", reinterpret_cast<void*>(&InterfaceDetail), nullptr,
       false},
      {"SetupDiDestroyDeviceInfoList", reinterpret_cast<void*>(&DestroyInfoList), nullptr, false},
      {"CreateFileA", reinterpret_cast<void*>(&CreateFileStandIn),
       reinterpret_cast<void**>(&g_create_file), false},
      {"CloseHandle", reinterpret_cast<void*>(&CloseHandleStandIn),
       reinterpret_cast<void**>(&g_close_handle), false},
      {"DeviceIoControl", reinterpret_cast<void*>(&IoControlStandIn),
       reinterpret_cast<void**>(&g_io_control), false},
      {"MessageBoxA", reinterpret_cast<void*>(&MessageBoxStandIn),
       reinterpret_cast<void**>(&g_message_box), false},
      {"MessageBoxW", reinterpret_cast<void*>(&MessageBoxWStandIn),
       reinterpret_cast<void**>(&g_message_box_w), false},
  };
  // A message box is refused as it opens, so none ever waits for a click.
  if (!StartWindowWatch()) {
    *error = "cannot watch for windows";
    return false;
  }
  auto* base = static_cast<unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       d->Name != 0; ++d) {
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
        base + (d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* by_name =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      for (Patch& patch : patches) {
        if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), patch.name) != 0) continue;
        DWORD old = 0;
        if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old)) {
          *error = std::string("cannot patch ") + patch.name;
          return false;
        }
        if (patch.original != nullptr) *patch.original = reinterpret_cast<void*>(slots->u1.Function);
        slots->u1.Function = reinterpret_cast<ULONG_PTR>(patch.stand_in);
        VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
        patch.done = true;
      }
    }
  }
  for (const Patch& patch : patches) {
    if (!patch.done) {
      *error = std::string("the module does not import ") + patch.name;
      return false;
    }
  }
  return true;
}

}  // namespace wine_host
