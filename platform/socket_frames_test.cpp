// The frames' control call against a scripted connection: the bytes of the
// request, and how each kind of response, silence or stray byte ends the
// call. Every client of the socket makes its calls through this one.
#include "platform/socket_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/windows_errors.h"

namespace pagora::frames {
namespace {

// Drives the frames' Call through a scripted in-memory peer and checks both the request bytes it
// writes and how each kind of response ends it. Words and Frame build the expected header and
// response bytes with PutHeader. Peer holds one case's script together with what the call did to
// it. SendSome, ReceiveSome, Wait, WaitingBefore and Now fill a FrameLink over that peer. Now
// takes no socket, so g_clock_of must point at the case's peer before each Call.
std::string Words(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  unsigned char bytes[kHeaderSize];
  PutHeader(Header{a, b, c}, bytes);
  return std::string(reinterpret_cast<const char*>(bytes), kHeaderSize);
}

// The third word is the output length, so Frame(1, 0, "hello") is a 12-byte header whose last word
// is 5, followed by the five bytes: 17 bytes in all.
std::string Frame(std::uint32_t result, std::uint32_t error, const std::string& out) {
  return Words(result, error, static_cast<std::uint32_t>(out.size())) + out;
}

// The peer: what it has sent, whether it closes after that (else it falls
// silent), how many request bytes it takes, and what waits before the call.
struct Peer {
  // Read from `read` onward; once it is used up, the peer reports a close or a would-block
  // according to `closes`.
  std::string incoming;
  bool closes = false;
  // The most request bytes the peer accepts in all; the largest-size_t default never runs out.
  std::size_t takes = static_cast<std::size_t>(-1);
  Waiting before = Waiting::kNothing;
  std::string sent;
  std::size_t read = 0;
  long long clock = 0;  // a wait that sees nothing coming lasts its whole time
};

Peer& Of(void* socket) { return *static_cast<Peer*>(socket); }

long SendSome(void* socket, const char* data, std::size_t length) {
  Peer& peer = Of(socket);
  // Room left under the cap, clamped at zero. With takes 5 and 5 bytes already taken it is 0, so
  // the call sees kWouldBlock and has to wait.
  const std::size_t room = peer.takes - std::min(peer.takes, peer.sent.size());
  if (room == 0) return kWouldBlock;
  const std::size_t n = std::min(room, length);
  peer.sent.append(data, n);
  return static_cast<long>(n);
}

long ReceiveSome(void* socket, char* data, std::size_t length) {
  Peer& peer = Of(socket);
  if (peer.read == peer.incoming.size()) return peer.closes ? 0 : kWouldBlock;
  const std::size_t n = std::min(length, peer.incoming.size() - peer.read);
  std::memcpy(data, peer.incoming.data() + peer.read, n);
  peer.read += n;
  return static_cast<long>(n);
}

// Never fails and never brings bytes, so each wait adds its full `ms` to the peer's clock, and the
// clock sums the time the call chose to wait.
bool Wait(void* socket, bool, int ms) {
  Of(socket).clock += ms;
  return true;
}

Waiting WaitingBefore(void* socket) { return Of(socket).before; }

Peer* g_clock_of = nullptr;
long long Now() { return g_clock_of->clock; }

TEST(SocketFrames, HeadersAreThreeLittleEndianWords) {
  // Low byte first: 0x222018 is 18 20 22 00, 9 is 09 00 00 00 and 4096 is 00 10 00 00.
  EXPECT_EQ(Words(0x222018, 9, 4096), std::string("\x18\x20\x22\0\x09\0\0\0\0\x10\0\0", 12));
  unsigned char bytes[kHeaderSize];
  PutHeader(Header{1, 1167, 0xA1B2C3D4}, bytes);
  const Header back = GetHeader(bytes);
  EXPECT_EQ(back.first, 1u);
  EXPECT_EQ(back.second, 1167u);
  EXPECT_EQ(back.third, 0xA1B2C3D4u);
}

TEST(SocketFrames, EachResponseEndsTheCallItsWay) {
  using namespace windows_errors;  // NOLINT(google-build-using-namespace)
  constexpr std::uint32_t kRoom = 50;
  const std::string input = "__TITLES";
  // Code, input length 9 (eight characters and the NUL), room 50, then the input with its NUL.
  const std::string request = Words(0x222018, 9, kRoom) + input + '\0';
  struct Case {
    const char* label;
    Peer peer;
    bool ok;
    std::uint32_t error;
    bool broken;
    std::string out;
    std::string sent;  // the request bytes the peer took
  };
  auto peer = [](std::string incoming, bool closes, std::size_t takes = static_cast<std::size_t>(-1),
                 Waiting before = Waiting::kNothing) {
    Peer p;
    p.incoming = std::move(incoming);
    p.closes = closes;
    p.takes = takes;
    p.before = before;
    return p;
  };
  // In the cut responses, 6 stops halfway through the 12-byte header and 15 is the header plus
  // three of eight output bytes. A peer taking 5 bytes cuts the request inside its header. With
  // bytes or a close waiting beforehand, nothing may be sent at all.
  Case cases[] = {
      {"an answer", peer(Frame(1, 0, "hello"), false), true, 0, false, "hello", request},
      {"an answer of no bytes", peer(Frame(1, 0, ""), false), true, 0, false, "", request},
      {"a failure with its code", peer(Frame(0, 2, ""), false), false, 2, false, "", request},
      {"a failure without a code", peer(Frame(0, 0, ""), false), false, kErrorGenFailure, false,
       "", request},
      {"a result other than 0 or 1", peer(Frame(2, 0, ""), false), false, kErrorGenFailure, true,
       "", request},
      {"more output than room", peer(Frame(1, 0, std::string(kRoom + 1, 'x')), false), false,
       kErrorGenFailure, true, "", request},
      {"closed before the answer", peer("", true), false, kErrorDeviceNotConnected, true, "",
       request},
      {"closed inside the header", peer(Frame(1, 0, "12345678").substr(0, 6), true), false,
       kErrorGenFailure, true, "", request},
      {"closed inside the output", peer(Frame(1, 0, "12345678").substr(0, 15), true), false,
       kErrorGenFailure, true, "", request},
      {"silent before the answer", peer("", false), false, kErrorDeviceNotConnected, true, "",
       request},
      {"silent inside the output", peer(Frame(1, 0, "12345678").substr(0, 15), false), false,
       kErrorDeviceNotConnected, true, "", request},
      {"stops taking the request", peer(Frame(1, 0, "late"), false, 5), false,
       kErrorDeviceNotConnected, true, "", request.substr(0, 5)},
      {"bytes waiting before the request", peer(Frame(1, 0, "stale"), false, -1, Waiting::kBytes),
       false, kErrorGenFailure, true, "", ""},
      {"closed before the request", peer("", true, -1, Waiting::kPeerClosed), false,
       kErrorDeviceNotConnected, true, "", ""},
  };
  for (Case& c : cases) {
    g_clock_of = &c.peer;
    const FrameLink link{&c.peer, SendSome, ReceiveSome, Wait, WaitingBefore, Now, 1000};
    char out[kRoom + 8] = {};
    const CallResult result =
        Call(link, 0x222018, input.c_str(), static_cast<std::uint32_t>(input.size() + 1), out, kRoom);
    EXPECT_EQ(result.ok, c.ok) << c.label;
    EXPECT_EQ(result.broken, c.broken) << c.label;
    if (c.ok) {
      EXPECT_EQ(std::string(out, result.returned), c.out) << c.label;
    } else {
      EXPECT_EQ(result.error, c.error) << c.label;
    }
    EXPECT_EQ(c.peer.sent, c.sent) << c.label;
    // Silence is waited out to its bound and no further.
    const bool silent = !c.peer.closes && !c.ok && c.error == kErrorDeviceNotConnected &&
                        c.peer.before == Waiting::kNothing;
    // The three silent cases must leave the clock at exactly 1000, the link's limit, so the call's
    // waits add up to the bound and no more; every other case must end without a single wait.
    EXPECT_EQ(c.peer.clock, silent ? 1000 : 0) << c.label;
  }
}

}  // namespace
}  // namespace pagora::frames
