/*
 * Gives each end-to-end test its own temporary root and a running simulator that serves a fresh
 * demo image from it. The root holds the image, the simulator's sockets and a working folder.
 * SetUp writes the image with the simulator program, picks loopback ports under Wine, starts the
 * simulator and exports the variables the plugin reads. TearDown stops the simulator, clears those
 * variables and removes the root. Cli runs pagora-cli natively or through Wine with the module
 * under test, and the helpers turn its printed output back into this system's names and paths.
 */
#include "testing/e2e/reader_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "testing/e2e/reader_image.h"
#include "testing/e2e/windows_side.h"

extern char** environ;

namespace pagora_e2e {

// Collects each kDemoTitles entry in the table's order.
std::vector<std::string> DemoEntries() {
  std::vector<std::string> entries;
  for (const DemoTitle& title : kDemoTitles) entries.push_back(title.entry);
  return entries;
}

std::string ModuleUnderTest() {
  // An unset PAGORA_E2E_MODULE and an empty one both fall back to the build's module path.
  const char* module = getenv("PAGORA_E2E_MODULE");
  return module != nullptr && *module != '\0' ? module : PAGORA_MODULE_PATH;
}

void ReaderFixture::SetUp() {
  root_ = pagora_test::MakeTempDir("pagora-e2e");
  ASSERT_FALSE(root_.empty());
  image_ = root_ + "/image";
  sockets_ = root_ + "/readers";
  work_ = root_ + "/work";
  std::filesystem::create_directories(work_);
  // Runs the simulator program once with --write-demo to fill the image folder before the serving
  // simulator starts; a nonzero status fails SetUp and shows the program's standard error.
  const pagora_test::ProcessResult demo =
      pagora_test::RunProcess(READERSIM_PATH, {"--write-demo", image_}, {}, root_, root_);
  ASSERT_EQ(demo.status, 0) << demo.err;
  if (UnderWine()) {
    // Wine has no Unix-domain sockets: the reader is on loopback TCP, where
    // the driver's stand-in in the Windows hosts finds it.
    const unsigned short port = FreePortPair();
    ASSERT_NE(port, 0) << "no free loopback ports";
    // Must come before Start, which reads the port when it builds the simulator's arguments.
    simulator_.ServeOnLoopback(port);
    // The port travels in the environment because Cli hands this process's whole environment to
    // the Windows program it starts.
    setenv("PAGORA_READER_PORT", std::to_string(port).c_str(), 1);
  }
  std::string error;
  // Start blocks until the simulator prints its ready line, so the test body can connect at once.
  ASSERT_TRUE(simulator_.Start(READERSIM_PATH, image_, sockets_, root_ + "/control",
                               root_ + "/simulator.log", &error))
      << error;
  // The in-process host's plugin finds the reader through this variable.
  setenv("PAGORA_READER_DIR", sockets_.c_str(), 1);
}

void ReaderFixture::TearDown() {
  // Stop gives -1 when the simulator was not running or did not exit normally, which fails this
  // expectation.
  EXPECT_EQ(simulator_.Stop(), 0) << "the simulator ends cleanly";
  unsetenv("PAGORA_READER_DIR");
  unsetenv("PAGORA_READER_PORT");
  // The error_code overload keeps a failed removal from throwing out of TearDown.
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

pagora_test::ProcessResult ReaderFixture::Cli(const std::vector<std::string>& args) {
  if (UnderWine()) {
    // Under Wine the module is named by its Z: path and the program is started through
    // WineCommand.
    std::vector<std::string> full = {"--module", WindowsPath(ModuleUnderTest())};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<std::string> line = WineCommand(WineCli(), full);
    // Wine needs this process's environment; the reader's port is in it.
    std::map<std::string, std::string> env;
    // Copies every NAME=VALUE entry, splitting at the first '=', so PAGORA_READER_PORT set in
    // SetUp reaches the Windows program.
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const std::size_t equals = text.find('=');
      if (equals != std::string::npos) env[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // line[0] is the Wine runner; the prefix, the executable and the arguments follow as its
    // arguments.
    return pagora_test::RunProcess(line[0], std::vector<std::string>(line.begin() + 1, line.end()),
                                   env, work_, root_);
  }
  std::vector<std::string> full = {"--module", ModuleUnderTest()};
  full.insert(full.end(), args.begin(), args.end());
  // Natively only PAGORA_READER_DIR is set for the child, pointing it at this test's sockets.
  return pagora_test::RunProcess(PAGORA_CLI_PATH, full, {{"PAGORA_READER_DIR", sockets_}}, work_,
                                 root_);
}

std::string ReaderFixture::PrintedPath(const std::string& printed) {
  return UnderWine() ? HostSystemPath(printed) : printed;
}

std::vector<std::string> ReaderFixture::ListedNames(const pagora_test::ProcessResult& ls) {
  // One "<size, 12 wide>  <name>" line per entry (no heading: the output
  // is no terminal).
  std::vector<std::string> names;
  std::istringstream lines(ls.out);
  std::string line;
  while (std::getline(lines, line)) {
    // A line counts only when it is longer than 14 characters and has two spaces at columns 12 and
    // 13; e.g. "        1024  song.mp3" gives "song.mp3".
    if (line.size() > 14 && line.compare(12, 2, "  ") == 0) names.push_back(line.substr(14));
  }
  return names;
}

void ReaderFixture::Control(const std::string& line) {
  // A failed ASSERT in a void helper returns from this helper only, not from the calling test.
  ASSERT_EQ(simulator_.Control(line), "ok") << line;
}

std::uint64_t ReaderFixture::FreeMemory(const std::string& storage) const {
  // Capacity minus used bytes, both read from the image folder for the named storage.
  return CapacityBytes(image_, storage) - UsedBytes(image_, storage);
}

}  // namespace pagora_e2e
