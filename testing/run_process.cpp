/*
 * Starts programs for tests with posix_spawn and collects their results. SpawnProcess turns a
 * SpawnRequest into argv and envp arrays and file actions for the child's streams and folder.
 * RunProcess builds a request that sends output to two files in scratch_dir, waits for the child,
 * and reads both files back. CommandLine puts the program first, so it is both argv[0] and the
 * path spawned. MakeTempDir provides a fresh directory to use as scratch_dir.
 */
#include "testing/run_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace pagora_test {

namespace {

// Reads the file as raw bytes; a file that cannot be opened yields an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::vector<std::string> CommandLine(const std::string& program,
                                     const std::vector<std::string>& args) {
  std::vector<std::string> line;
  line.push_back(program);
  line.insert(line.end(), args.begin(), args.end());
  return line;
}

int SpawnProcess(const SpawnRequest& request, std::string* error) {
  // Copies the strings because argv needs non-const char*; `line` and `env_text` must outlive
  // posix_spawn, since argv and envp point into them.
  std::vector<std::string> line = request.command_line;
  std::vector<char*> argv;
  for (std::string& arg : line) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  if (request.env != nullptr) {
    for (const auto& [name, value] : *request.env) env_text.push_back(name + "=" + value);
  }
  std::vector<char*> envp;
  for (std::string& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (request.in_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, request.in_fd, 0);
  } else {
    // With no in_fd, the child reads /dev/null and so cannot block on the test's own input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (request.out_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, request.out_fd, 1);
  } else if (!request.out_path.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, request.out_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  if (!request.err_path.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, request.err_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  if (!request.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, request.cwd.c_str());
  pid_t pid = -1;
  // argv[0] is used as a path with no PATH search; a null env passes this process's environment
  // unchanged.
  const int fault = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(),
                                request.env != nullptr ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number instead of setting errno, so `fault` is what gets passed
  // to strerror.
  if (fault != 0) {
    *error = "cannot start " + line[0] + ": " + std::strerror(fault);
    return -1;
  }
  return pid;
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, const std::string& cwd,
                         const std::string& scratch_dir) {
  SpawnRequest request;
  request.command_line = CommandLine(program, args);
  request.env = &env;
  request.cwd = cwd;
  request.out_path = scratch_dir + "/process.out";
  request.err_path = scratch_dir + "/process.err";
  ProcessResult result;
  std::string error;
  const int pid = SpawnProcess(request, &error);
  int wait_status = 0;
  // status keeps its default of -1 unless the child exited normally, for example when it was
  // killed by a signal.
  if (pid > 0 && waitpid(pid, &wait_status, 0) == pid && WIFEXITED(wait_status)) {
    result.status = WEXITSTATUS(wait_status);
  }
  result.out = ReadAll(request.out_path);
  // If the spawn failed, err carries the start-up message instead of the file's contents.
  result.err = pid > 0 ? ReadAll(request.err_path) : error;
  return result;
}

std::string MakeTempDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the XXXXXX in `pattern` in place, so `pattern` then names the created
  // directory; on failure the result is empty.
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

}  // namespace pagora_test
