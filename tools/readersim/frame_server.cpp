// The reader's side of the socket's frames (docs/device-socket.md); the
// headers are the ones every client writes and reads
// (platform/socket_frames.h).
#include "frame_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "disk_text.h"
#include "parse_number.h"
#include "platform/socket_frames.h"
#include "protocol.h"
#include "unix_socket.h"

namespace readersim {

namespace {

using pagora::frames::kHeaderSize;
constexpr std::size_t kReadChunk = 65536;
constexpr std::size_t kMaxControlLine = 1024;

// Loops because a stream send may take only part of the text; MSG_NOSIGNAL turns a closed peer
// into an error return rather than SIGPIPE.
void SendAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a control client that does not read loses its answer
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

FrameServer::FrameServer(Device* device, ServerConfig config)
    : device_(device), config_(std::move(config)), pacer_(config_.bytes_per_second) {}

FrameServer::~FrameServer() { Shutdown(); }

// The control listener comes first, on tcp_port + 1 over TCP (5000 gives 5001) or on control_path;
// with neither, there is no control channel.
bool FrameServer::Start(std::string* error) {
  if (config_.tcp_port != 0) {
    control_fd_ = ListenLoopback(static_cast<std::uint16_t>(config_.tcp_port + 1), error);
    if (control_fd_ < 0) return false;
  } else if (!config_.control_path.empty()) {
    control_fd_ = ListenUnix(config_.control_path, error);
    if (control_fd_ < 0) return false;
  }
  if (!Plug(error)) {
    // Shutdown closes a control listener already opened, so a failed Start leaves nothing
    // listening.
    Shutdown();
    return false;
  }
  return true;
}

bool FrameServer::Plug(std::string* error) {
  // Plugging an already plugged reader is a no-op, so "replug" twice answers ok both times.
  if (listen_fd_ >= 0) return true;
  listen_fd_ = config_.tcp_port != 0 ? ListenLoopback(config_.tcp_port, error)
                                     : ListenUnix(config_.socket_path, error);
  return listen_fd_ >= 0;
}

void FrameServer::Unplug() {
  DropClient("unplugged");
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    // Removing the socket file makes the reader look absent to clients scanning the folder and
    // lets the next Plug bind the same path again.
    if (config_.tcp_port == 0) ::unlink(config_.socket_path.c_str());
  }
}

void FrameServer::Shutdown() {
  Unplug();
  for (ControlClient& control : controls_) ::close(control.fd);
  controls_.clear();
  if (control_fd_ >= 0) {
    ::close(control_fd_);
    control_fd_ = -1;
    if (config_.tcp_port == 0) ::unlink(config_.control_path.c_str());
  }
}

void FrameServer::Run() {
  while (!stop_) {
    // The poll set is rebuilt on each pass, as the listeners and clients change; each index is
    // kept, with none for a descriptor not watched.
    std::vector<pollfd> fds;
    auto watch = [&fds](int fd, short events) {
      fds.push_back(pollfd{fd, events, 0});
      return fds.size() - 1;
    };
    const std::size_t none = static_cast<std::size_t>(-1);
    std::size_t wake = config_.wake_fd >= 0 ? watch(config_.wake_fd, POLLIN) : none;
    std::size_t control = control_fd_ >= 0 ? watch(control_fd_, POLLIN) : none;
    std::size_t first_control_client = fds.size();
    for (const ControlClient& c : controls_) watch(c.fd, POLLIN);
    // Watched while a client is served too, to turn the next one away; not
    // while the client has hung up and its last bytes are still read, so the
    // next one is served once it is gone.
    const bool accepting = listen_fd_ >= 0 && (client_.fd < 0 || !ClientHungUp());
    std::size_t listener = accepting ? watch(listen_fd_, POLLIN) : none;
    std::size_t client = none;
    int timeout = -1;
    if (client_.fd >= 0) {
      // While an answer is pending only writing is watched: no new input is read until the whole
      // answer has gone.
      short events = client_.out.empty() ? POLLIN : POLLOUT;
      const Clock::time_point now = Clock::now();
      if (pacer_.FreeAt() > now) {
        // The link is still busy with the last chunk; only a hangup is seen.
        events = 0;
        // Rounded up, so poll does not wake a fraction of a millisecond early: 2.3 ms left gives a
        // 3 ms timeout, not 2.
        timeout = static_cast<int>(
            std::chrono::ceil<std::chrono::milliseconds>(pacer_.FreeAt() - now).count());
      }
      client = watch(client_.fd, events);
    }

    int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "pagora-readersim: poll: %s\n", std::strerror(errno));
      break;
    }
    // Any event on the wake descriptor ends the loop, and Shutdown follows.
    if (wake != none && fds[wake].revents != 0) break;
    if (client != none && fds[client].revents != 0) {
      if (fds[client].revents & POLLOUT) {
        WriteClient();
      } else if (fds[client].revents & (POLLIN | POLLHUP | POLLERR)) {
        ReadClient();
      }
    }
    // After the client's own events, so one that has just left is gone
    // before the next is looked at.
    if (listener != none && (fds[listener].revents & POLLIN)) AcceptClients();
    // Control clients may be removed while they are served: walk a copy of
    // the descriptors.
    std::vector<int> readable;
    // controls_ is unchanged since the poll set was built, so entry i sits at first_control_client
    // + i.
    for (std::size_t i = 0; i < controls_.size(); ++i) {
      if (fds[first_control_client + i].revents != 0) readable.push_back(controls_[i].fd);
    }
    for (int fd : readable) {
      auto it = std::find_if(controls_.begin(), controls_.end(),
                             [fd](const ControlClient& c) { return c.fd == fd; });
      if (it != controls_.end()) ReadControl(&*it);
    }
    // Accepted last, so a new control client is not looked up in this pass's poll set.
    if (control != none && (fds[control].revents & POLLIN)) AcceptControl();
  }
  Shutdown();
}

// The reader serves one host at a time. A second one is accepted and closed
// at once: left in the listen queue it would wait for as long as the first
// stays, its first call never answered.
void FrameServer::AcceptClients() {
  // Accepts until accept4 fails, which on the non-blocking listener happens once the queue is
  // empty.
  while (client_.fd < 0 || !ClientHungUp()) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    if (client_.fd >= 0) {
      ::close(fd);
      if (config_.log) std::fprintf(stderr, "pagora-readersim: second client refused\n");
      continue;
    }
    client_ = Client{};
    client_.fd = fd;
    // The device is disconnected again for each new client, so no state from an earlier host
    // carries over.
    device_->Disconnect();
    if (config_.log) std::fprintf(stderr, "pagora-readersim: client connected\n");
  }
}

// A client that closed its end, while bytes it sent may still wait unread.
// Over TCP a closed end shows only as POLLRDHUP: POLLHUP needs both.
bool FrameServer::ClientHungUp() const {
  // A zero timeout makes this a check that never blocks.
  pollfd p{client_.fd, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0;
}

void FrameServer::DropClient(const char* why) {
  if (client_.fd < 0) return;
  ::close(client_.fd);
  client_ = Client{};
  device_->Disconnect();
  if (config_.log) std::fprintf(stderr, "pagora-readersim: client gone (%s)\n", why);
}

void FrameServer::ReadClient() {
  char buffer[kReadChunk];
  // The pacer caps the read at a chunk; only bytes actually received are counted as moved.
  ssize_t n = ::recv(client_.fd, buffer, pacer_.Chunk(sizeof buffer), 0);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (n > 0) pacer_.Moved(static_cast<std::size_t>(n), Clock::now());
  if (n <= 0) {
    // Any stage but the header, or unread bytes still buffered, means the host left in the middle
    // of a frame.
    bool mid_frame = client_.stage != Stage::kHeader || client_.in_pos < client_.in.size();
    DropClient(n == 0 ? (mid_frame ? "closed in the middle of a frame" : "closed") : "read error");
    return;
  }
  client_.in.append(buffer, static_cast<std::size_t>(n));
  ProcessFrames();
}

void FrameServer::ProcessFrames() {
  Client& c = client_;
  // Only one answer is outstanding at a time: once Respond queues one, the loop stops and the rest
  // of the input waits in c.in until WriteClient calls back in.
  while (c.out.empty()) {
    std::size_t avail = c.in.size() - c.in_pos;
    if (c.stage == Stage::kDiscard) {
      // Discarding consumes what has arrived up to discard_left; e.g. 70000 left with 65536
      // buffered leaves 4464 for later reads.
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(avail, c.discard_left));
      c.in_pos += n;
      c.discard_left -= n;
      if (c.discard_left > 0) break;
      c.stage = Stage::kHeader;
      continue;
    }
    if (c.stage == Stage::kHeader) {
      if (avail < kHeaderSize) break;
      const pagora::frames::Header header =
          pagora::frames::GetHeader(reinterpret_cast<const unsigned char*>(c.in.data() + c.in_pos));
      c.code = header.first;
      c.length = header.second;
      c.room = header.third;
      c.in_pos += kHeaderSize;
      // A refused frame still gets its answer, and its body is skipped byte for byte so the next
      // header is found in step.
      if (c.length > config_.max_input) {
        // The input is swallowed as it comes, never held.
        Answer refusal;
        refusal.ok = false;
        refusal.error = kErrorInvalidParameter;
        refusal.note = "input of " + std::to_string(c.length) + " bytes refused";
        c.stage = Stage::kDiscard;
        c.discard_left = c.length;
        Respond(refusal);
        continue;
      }
      c.stage = Stage::kBody;
      c.body.clear();
      continue;
    }
    std::size_t n = std::min<std::size_t>(avail, c.length - c.body.size());
    c.body.append(c.in, c.in_pos, n);
    c.in_pos += n;
    if (c.body.size() < c.length) break;
    Respond(device_->Call(c.code, c.body, c.room));
    c.stage = Stage::kHeader;
    // A body buffer grown past one read chunk is released, so one large frame does not hold its
    // memory for the rest of the session.
    if (c.body.capacity() > kReadChunk) std::string().swap(c.body);
  }
  // The buffer is reset only once every byte has been read; otherwise in_pos keeps its place.
  if (c.in_pos == c.in.size()) {
    c.in.clear();
    c.in_pos = 0;
  }
}

void FrameServer::Respond(const Answer& answer) {
  Client& c = client_;
  // The answer is cut to the room the frame offered: 100 bytes with a room of 64 send 64, and the
  // header gives that length.
  std::size_t length = std::min<std::size_t>(answer.out.size(), c.room);
  unsigned char header[kHeaderSize];
  pagora::frames::PutHeader({answer.ok ? 1u : 0u, answer.ok ? 0u : answer.error,
                             static_cast<std::uint32_t>(length)},
                            header);
  c.out.assign(reinterpret_cast<const char*>(header), kHeaderSize);
  c.out_pos = 0;
  c.out.append(answer.out, 0, length);
  if (config_.log) {
    std::fprintf(stderr, "pagora-readersim: 0x%06X %s in=%u room=%u -> %s", c.code, CodeName(c.code),
                 c.length, c.room, answer.ok ? "ok" : "FAIL");
    if (!answer.ok) std::fprintf(stderr, " error=%u", answer.error);
    // A note quotes the reader's names, which are Windows-1252; the log is UTF-8.
    std::fprintf(stderr, " out=%zu%s%s\n", length, answer.note.empty() ? "" : "  ",
                 ReaderToDisk(answer.note).c_str());
  }
  if (!answer.warning.empty())
    std::fprintf(stderr, "pagora-readersim: warning: %s\n", answer.warning.c_str());
}

void FrameServer::WriteClient() {
  Client& c = client_;
  // Unpaced, the loop sends until done or until the socket would block; Run resumes on POLLOUT.
  while (c.out_pos < c.out.size()) {
    ssize_t n = ::send(c.fd, c.out.data() + c.out_pos, pacer_.Chunk(c.out.size() - c.out_pos),
                       MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      DropClient("write failed");
      return;
    }
    c.out_pos += static_cast<std::size_t>(n);
    if (pacer_.paced()) {
      // The rest goes once the link has carried this chunk.
      pacer_.Moved(static_cast<std::size_t>(n), Clock::now());
      // Paced, it returns after each chunk; Run watches nothing on the client until the pacer is
      // free, then sends the next.
      if (c.out_pos < c.out.size()) return;
    }
  }
  c.out.clear();
  c.out_pos = 0;
  // With the answer gone, frames already buffered are handled without waiting for more input.
  ProcessFrames();
}

void FrameServer::AcceptControl() {
  int fd = ::accept4(control_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd >= 0) controls_.push_back(ControlClient{fd, "", false});
}

void FrameServer::ReadControl(ControlClient* control) {
  char buffer[512];
  ssize_t n = ::recv(control->fd, buffer, sizeof buffer, 0);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  int fd = control->fd;
  // fd is captured by value because erasing from controls_ leaves control pointing at freed or
  // moved memory.
  auto remove = [this, fd]() {
    ::close(fd);
    controls_.erase(std::remove_if(controls_.begin(), controls_.end(),
                                   [fd](const ControlClient& c) { return c.fd == fd; }),
                    controls_.end());
  };
  if (n <= 0) {
    remove();
    return;
  }
  control->in.append(buffer, static_cast<std::size_t>(n));
  std::size_t end;
  while ((end = control->in.find('\n')) != std::string::npos) {
    std::string line = control->in.substr(0, end);
    control->in.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    SendAll(fd, RunControl(line) + "\n");
    // After "quit", lines still buffered are left unanswered and Run leaves its loop.
    if (stop_) return;
  }
  // Only text with no newline stays buffered, so this refuses a single line over 1024 bytes.
  if (control->in.size() > kMaxControlLine) {
    SendAll(fd, "error: line too long\n");
    remove();
  }
}

std::string FrameServer::RunControl(const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  if (config_.log) std::fprintf(stderr, "pagora-readersim: control: %s\n", line.c_str());
  if (command == "unplug") {
    Unplug();
    return "ok";
  }
  if (command == "replug") {
    std::string error;
    return Plug(&error) ? "ok" : "error: " + error;
  }
  if (command == "quit") {
    stop_ = true;
    return "ok";
  }
  if (command == "fail") {
    std::vector<std::string> args;
    for (std::string word; words >> word;) args.push_back(word);
    std::uint32_t count = 0;
    std::uint32_t code = kErrorGenFailure;
    // One count is required, plus at most one nonzero error code; "fail 2" passes 2 and
    // kErrorGenFailure to FailNext.
    if (args.empty() || args.size() > 2 || !ParseNumber(args[0], &count) ||
        (args.size() == 2 && (!ParseNumber(args[1], &code) || code == 0)))
      return "error: usage: fail N [code]";
    device_->FailNext(count, code);
    return "ok";
  }
  return "error: unknown command '" + command + "' (unplug, replug, fail N [code], quit)";
}

}  // namespace readersim
