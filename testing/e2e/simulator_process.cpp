/*
 * Runs the reader simulator as a child process and talks to its control channel. Start builds the
 * command line from the options set before it and spawns the child with its output on a pipe, then
 * waits for a "ready" line. Control opens a fresh connection for each command, over a Unix-domain
 * socket or over the loopback port after the reader's, and reads one answer line. Stop sends
 * SIGTERM and reaps the child.
 */
#include "testing/e2e/simulator_process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "testing/run_process.h"

namespace pagora_e2e {

namespace {

// Loops because send may write only part of the text; MSG_NOSIGNAL makes a closed peer give an
// error instead of raising SIGPIPE in the test process.
bool SendAll(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads up to a line feed; the simulator answers every command with one line.
std::string ReadLine(int fd) {
  // Reads one byte at a time so nothing past the line feed is consumed; end of stream or an error
  // gives what was read so far, without the line feed.
  std::string line;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

}  // namespace

bool SimulatorProcess::Start(const std::string& program, const std::string& image_dir,
                             const std::string& socket_dir, const std::string& control_path,
                             const std::string& log_path, std::string* error) {
  // O_CLOEXEC keeps both ends of the pipe out of other children; the write end goes to the
  // simulator as its output.
  int ready_pipe[2];
  if (::pipe2(ready_pipe, O_CLOEXEC) != 0) {
    *error = "pipe failed";
    return false;
  }
  pagora_test::SpawnRequest request;
  std::vector<std::string> args = {"--image", image_dir, "--socket-dir", socket_dir,
                                   "--control", control_path};
  if (usb_speed_) args.push_back("--usb-speed");
  if (tcp_port_ != 0) {
    args.push_back("--tcp");
    args.push_back(std::to_string(tcp_port_));
  }
  request.command_line = pagora_test::CommandLine(program, args);
  request.out_fd = ready_pipe[1];
  request.err_path = log_path;
  // The parent closes its write end right after spawning, so ReadLine sees end of stream when the
  // child exits without printing.
  const int pid = pagora_test::SpawnProcess(request, error);
  ::close(ready_pipe[1]);
  if (pid < 0) {
    ::close(ready_pipe[0]);
    return false;
  }
  pid_ = pid;
  control_path_ = control_path;
  // The simulator prints "ready" once both sockets listen; a simulator that
  // fails ends and closes the pipe instead.
  const std::string line = ReadLine(ready_pipe[0]);
  ::close(ready_pipe[0]);
  // Stop reaps a child that started but never got ready.
  if (line != "ready") {
    *error = "the simulator did not get ready (see " + log_path + ")";
    Stop();
    return false;
  }
  return true;
}

std::string SimulatorProcess::Control(const std::string& line) {
  // The socket family follows ServeOnLoopback; both addresses are filled in, and the connect below
  // uses the one that matches.
  const int fd = ::socket(tcp_port_ != 0 ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "error: no socket";
  sockaddr_un address;
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  // A path longer than sun_path is cut short, and the memset leaves its terminator in place.
  std::strncpy(address.sun_path, control_path_.c_str(), sizeof(address.sun_path) - 1);
  sockaddr_in loopback{};
  loopback.sin_family = AF_INET;
  // The control channel is on the reader's port plus one, the second port of the pair.
  loopback.sin_port = htons(static_cast<unsigned short>(tcp_port_ + 1));
  loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected =
      tcp_port_ != 0
          ? ::connect(fd, reinterpret_cast<sockaddr*>(&loopback), sizeof(loopback)) == 0
          : ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  // A failed connect or send gives this text, which is never "ok", so ReaderFixture::Control
  // fails.
  std::string answer = "error: control channel unreachable";
  if (connected && SendAll(fd, line + "\n")) {
    answer = ReadLine(fd);
  }
  ::close(fd);
  return answer;
}

int SimulatorProcess::Stop() {
  // pid_ is reset after each Stop, so a second call, such as the destructor's, gives -1 without
  // sending a signal.
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  // A child that was ended by the signal is not WIFEXITED and gives -1.
  const bool exited = ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status);
  pid_ = -1;
  return exited ? WEXITSTATUS(status) : -1;
}

}  // namespace pagora_e2e
