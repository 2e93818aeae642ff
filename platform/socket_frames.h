// The frames of the reader socket (docs/device-socket.md), written once for
// every side that speaks them: the socket substitute (socket_substitute.cpp),
// the Windows test hosts' stand-in for the driver
// (tests/windows/driver_stand_in.cpp) and the simulator
// (tools/readersim/frame_server.cpp). Here are the 12-byte headers and a
// client's whole control call with every check that does not depend on the
// socket API: no byte may wait before a request, silence is bounded, a short
// or malformed response breaks the connection. Each client hands in its
// socket through a FrameLink, so the clients cannot read the page apart.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pagora::frames {

constexpr std::size_t kHeaderSize = 12;

// How long a client waits while no byte moves either way.
constexpr std::uint32_t kSilenceLimitMs = 30000;

// A header's three little-endian words. A request's: control code, input
// length, output room. A response's: result (1 or 0), Windows error,
// output length.
struct Header {
  std::uint32_t first;
  std::uint32_t second;
  std::uint32_t third;
};
void PutHeader(const Header& header, unsigned char* out);
Header GetHeader(const unsigned char* in);

// What the socket calls of a FrameLink give besides a count of bytes.
constexpr long kWouldBlock = -1;  // nothing can move now
constexpr long kFailed = -2;      // the socket is broken

// What waits unread on a connection before a request.
enum class Waiting { kNothing, kBytes, kPeerClosed };

// One client's connection, as the frames need it.
struct FrameLink {
  void* socket;
  // Sends or receives at most `length` bytes without blocking: the count
  // moved, 0 when the peer has closed, kWouldBlock or kFailed.
  long (*send_some)(void* socket, const char* data, std::size_t length);
  long (*receive_some)(void* socket, char* data, std::size_t length);
  // Waits at most `ms` until bytes can move that way; false for a broken
  // socket (an interrupted wait is no failure).
  bool (*wait)(void* socket, bool sending, int ms);
  // Whether anything waits unread on the connection now.
  Waiting (*waiting)(void* socket);
  // A monotonic clock, in milliseconds.
  long long (*now_ms)();
  std::uint32_t silence_limit_ms;
};

// One control call's outcome.
struct CallResult {
  bool ok;
  std::uint32_t error;     // the Windows error when not ok
  std::uint32_t returned;  // the output bytes when ok
  bool broken;             // the framing is lost: the client drops the connection
};

// Sends the request of one control call and reads its response into `out`
// (room for `out_room` bytes).
CallResult Call(const FrameLink& link, std::uint32_t code, const void* in, std::uint32_t in_length,
                void* out, std::uint32_t out_room);

}  // namespace pagora::frames
