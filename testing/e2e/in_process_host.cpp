/*
 * Drives the plugin the way a file-system host would, in one of two modes. It either loads the
 * module into this process and calls its exports, or, under Wine, runs a Windows host process and
 * exchanges text lines with it over two pipes. On the Wine path each command reads lines back
 * until a result. Progress lines along the way are answered through the same Progress function the
 * in-process path hands to the plugin's init. Progress finds its host through a global pointer
 * that Load sets.
 */
#include "testing/e2e/in_process_host.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/e2e/windows_side.h"
#include "testing/run_process.h"
#include "tools/cli/host_path.h"

namespace pagora_e2e {

namespace {

// The plugin's callback is a plain function: it finds its host here.
InProcessHost* g_host = nullptr;

// Copies the text with a terminator, since the plugin's exports take mutable char pointers.
std::vector<char> Writable(const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  return buffer;
}

}  // namespace

InProcessHost::~InProcessHost() {
  // Clears the global only if it still points here, so destroying another host leaves a newer
  // host's callback working.
  if (g_host == this) g_host = nullptr;
  if (windows_pid_ > 0) {
    // Tells the Windows process to quit before closing its pipes and waiting for it.
    Ask("quit");
    ::close(to_windows_);
    std::fclose(from_windows_);
    ::waitpid(windows_pid_, nullptr, 0);
  }
}

bool InProcessHost::StartWindowsHost(const std::string& module_path, std::string* error) {
  int to[2];
  int from[2];
  if (::pipe2(to, O_CLOEXEC) != 0 || ::pipe2(from, O_CLOEXEC) != 0) {
    *error = "pipe failed";
    return false;
  }
  pagora_test::SpawnRequest request;
  request.command_line = WineCommand(WineHost(), {WindowsPath(module_path)});
  request.in_fd = to[0];
  request.out_fd = from[1];
  windows_pid_ = pagora_test::SpawnProcess(request, error);
  ::close(to[0]);
  ::close(from[1]);
  to_windows_ = to[1];
  from_windows_ = ::fdopen(from[0], "r");
  if (windows_pid_ < 0) return false;
  const std::string ready = ReadLine();
  if (ready != "ready") *error = "the Windows host did not start: " + ready;
  return ready == "ready";
}

std::string InProcessHost::ReadLine() {
  std::string line;
  // Reads up to a newline or end of file; at end of file the partial line is returned, possibly
  // empty.
  for (int c; (c = std::fgetc(from_windows_)) != EOF && c != '\n';) line.push_back(static_cast<char>(c));
  return line;
}

int InProcessHost::Ask(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(to_windows_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return -1;
  for (;;) {
    const std::string answer = ReadLine();
    // A "progress n" line asks for the callback's answer in the middle of an operation. The answer
    // is written back and reading goes on until "result n". Any other line, or a failed write,
    // gives -1.
    if (answer.rfind("progress ", 0) == 0) {
      const int answered = Progress(0, nullptr, nullptr, std::stoi(answer.substr(9)));
      const std::string reply = "answer " + std::to_string(answered) + "\n";
      if (::write(to_windows_, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) {
        return -1;
      }
      continue;
    }
    if (answer.rfind("result ", 0) == 0) return std::stoi(answer.substr(7));
    return -1;
  }
}

bool InProcessHost::Load(const std::string& module_path, std::string* error) {
  if (UnderWine()) {
    g_host = this;
    return StartWindowsHost(module_path, error);
  }
  if (!module_.Load(module_path, error)) return false;
  g_host = this;
  // Only the in-process path registers Progress through init; the plugin then calls it with
  // percentages during copies.
  module_.exports().init(pagora_cli::kPluginNumber, &InProcessHost::Progress, nullptr, nullptr);
  return true;
}

std::vector<std::string> InProcessHost::List() {
  std::vector<std::string> names;
  if (windows_pid_ > 0) {
    const std::string text = "list\n";
    if (::write(to_windows_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      return names;
    }
    // Entry lines are collected until the first line without the "entry " prefix, which ends the
    // listing.
    for (std::string line = ReadLine(); line.rfind("entry ", 0) == 0; line = ReadLine()) {
      names.push_back(line.substr(6));
    }
    return names;
  }
  for (const pagora_cli::FolderEntry& entry : pagora_cli::ListFolder(module_.exports())) {
    names.push_back(entry.name);
  }
  return names;
}

int InProcessHost::Get(const std::string& name, const std::string& local, int copy_flags) {
  reports_.clear();
  if (windows_pid_ > 0) {
    // A tab separates the name from the Windows form of the local path, so spaces inside either
    // are kept.
    return Ask("get " + std::to_string(copy_flags) + " " + name + "\t" + WindowsPath(local));
  }
  std::vector<char> remote = Writable(pagora_cli::FolderPath() + name);
  std::vector<char> target = Writable(local);
  return module_.exports().get_file(remote.data(), target.data(), copy_flags, nullptr);
}

int InProcessHost::Put(const std::string& local, const std::string& name, int copy_flags) {
  reports_.clear();
  if (windows_pid_ > 0) {
    return Ask("put " + std::to_string(copy_flags) + " " + WindowsPath(local) + "\t" + name);
  }
  std::vector<char> source = Writable(local);
  std::vector<char> remote = Writable(pagora_cli::FolderPath() + name);
  return module_.exports().put_file(source.data(), remote.data(), copy_flags);
}

bool InProcessHost::Delete(const std::string& name) {
  // Only an answer of 1 from the Windows host counts as a deletion.
  if (windows_pid_ > 0) return Ask("delete " + name) == 1;
  std::vector<char> remote = Writable(pagora_cli::FolderPath() + name);
  return module_.exports().delete_file(remote.data()) != kFalse;
}

int WFX_CALL InProcessHost::Progress(int, char*, char*, int percent) {
  if (g_host == nullptr) return 0;
  g_host->reports_.push_back(percent);
  return g_host->on_progress ? g_host->on_progress(percent) : 0;
}

}  // namespace pagora_e2e
