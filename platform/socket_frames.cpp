#include "platform/socket_frames.h"

#include "platform/windows_errors.h"

namespace pagora::frames {
namespace {

void PutWord(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t GetWord(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

enum class Transfer { kOk, kLost, kShort, kSilent };

// Sends (`sending`) or receives exactly `length` bytes without ever blocking
// in a socket call: between bytes it waits for the peer, and gives up once no
// byte has moved for the silence limit. kLost: the peer is gone; kShort: it
// closed after part of the bytes; kSilent: it stopped moving them.
Transfer Move(const FrameLink& link, char* p, std::size_t length, bool sending) {
  std::size_t done = 0;
  long long last_progress = link.now_ms();
  while (done < length) {
    const long n = sending ? link.send_some(link.socket, p + done, length - done)
                           : link.receive_some(link.socket, p + done, length - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      last_progress = link.now_ms();
      continue;
    }
    if (n == 0) return done == 0 ? Transfer::kLost : Transfer::kShort;
    if (n != kWouldBlock) return Transfer::kLost;
    const long long left = last_progress + link.silence_limit_ms - link.now_ms();
    if (left <= 0) return Transfer::kSilent;
    if (!link.wait(link.socket, sending, static_cast<int>(left))) return Transfer::kLost;
  }
  return Transfer::kOk;
}

CallResult Failed(std::uint32_t error) { return CallResult{false, error, 0, false}; }

// After a malformed frame the stream's framing is lost: the client drops the
// connection, and later calls fail as if the reader were gone.
CallResult Broken(std::uint32_t error) { return CallResult{false, error, 0, true}; }

}  // namespace

void PutHeader(const Header& header, unsigned char* out) {
  PutWord(out, header.first);
  PutWord(out + 4, header.second);
  PutWord(out + 8, header.third);
}

Header GetHeader(const unsigned char* in) {
  return Header{GetWord(in), GetWord(in + 4), GetWord(in + 8)};
}

CallResult Call(const FrameLink& link, std::uint32_t code, const void* in, std::uint32_t in_length,
                void* out, std::uint32_t out_room) {
  // Every byte the reader sent belongs to an answer already taken: one
  // still waiting (a repeated or appended response) would be read as the
  // answer to this request, so the stream is out of step.
  switch (link.waiting(link.socket)) {
    case Waiting::kNothing: break;
    case Waiting::kBytes: return Broken(kErrorGenFailure);
    case Waiting::kPeerClosed: return Broken(kErrorDeviceNotConnected);
  }
  unsigned char request[kHeaderSize];
  PutHeader(Header{code, in_length, out_room}, request);
  // Only read when sending.
  char* input = static_cast<char*>(const_cast<void*>(in));
  if (Move(link, reinterpret_cast<char*>(request), sizeof request, true) != Transfer::kOk ||
      (in_length > 0 && Move(link, input, in_length, true) != Transfer::kOk)) {
    return Broken(kErrorDeviceNotConnected);
  }
  // A reader gone silent counts as lost wherever the response stops; one
  // that closes inside it has sent a malformed frame.
  unsigned char answer[kHeaderSize];
  switch (Move(link, reinterpret_cast<char*>(answer), sizeof answer, false)) {
    case Transfer::kOk: break;
    case Transfer::kLost:
    case Transfer::kSilent: return Broken(kErrorDeviceNotConnected);
    case Transfer::kShort: return Broken(kErrorGenFailure);
  }
  const Header response = GetHeader(answer);
  const std::uint32_t result = response.first;
  const std::uint32_t length = response.third;
  if (result > 1 || length > out_room) return Broken(kErrorGenFailure);
  if (length > 0) {
    switch (Move(link, static_cast<char*>(out), length, false)) {
      case Transfer::kOk: break;
      case Transfer::kSilent: return Broken(kErrorDeviceNotConnected);
      case Transfer::kLost:
      case Transfer::kShort: return Broken(kErrorGenFailure);
    }
  }
  if (result == 0) return Failed(response.second != 0 ? response.second : kErrorGenFailure);
  return CallResult{true, 0, length, false};
}

}  // namespace pagora::frames
