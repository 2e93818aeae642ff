// The end-to-end tests' in-process host under Wine (testing/e2e/
// in_process_host.h): loads the module as a Windows host does, with only the
// reader's driver stood in (stand_in_hook.cpp), and makes its calls on the
// word of the test, which reads the results and answers the progress
// reports, so it can strike in the middle of a transfer.
//
// usage: e2e_host MODULE
// Lines in:  list | get FLAGS NAME<tab>LOCAL | put FLAGS LOCAL<tab>NAME |
//            delete NAME | quit; and "answer N" to each progress report.
// Lines out: "ready" once loaded (else "error: ..."); for list, "entry NAME"
//            per entry and "end"; "progress PERCENT" during a transfer;
//            "result N" at the end of every other call.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tools/cli/host_path.h"
#include "tools/cli/module_loader.h"
#include "tools/cli/session.h"

namespace {

using pagora_cli::PluginExports;
using pagora_cli::PluginModule;

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

bool Next(std::string* line) {
  if (!std::getline(std::cin, *line)) return false;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

int WFX_CALL Progress(int, char*, char*, int percent) {
  Say("progress " + std::to_string(percent));
  std::string answer;
  return Next(&answer) && answer.rfind("answer ", 0) == 0 ? std::atoi(answer.c_str() + 7) : 1;
}

std::vector<char> Writable(const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  return buffer;
}

// "FLAGS FIRST<tab>SECOND" after the command word.
bool Split(const std::string& rest, int* flags, std::string* first, std::string* second) {
  const std::size_t space = rest.find(' ');
  const std::size_t tab = rest.find('\t');
  if (space == std::string::npos || tab == std::string::npos || tab < space) return false;
  *flags = std::atoi(rest.substr(0, space).c_str());
  *first = rest.substr(space + 1, tab - space - 1);
  *second = rest.substr(tab + 1);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc != 2) {
    Say("error: usage: e2e_host MODULE");
    return 2;
  }
  PluginModule module;
  std::string error;
  if (!module.Load(argv[1], &error)) {
    Say("error: " + error);
    return 1;
  }
  const PluginExports& plugin = module.exports();
  plugin.init(pagora_cli::kPluginNumber, Progress, nullptr, nullptr);
  Say("ready");
  const std::string folder = pagora_cli::FolderPath();
  for (std::string line; Next(&line);) {
    const std::size_t space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    int flags = 0;
    std::string first;
    std::string second;
    if (command == "list") {
      for (const pagora_cli::FolderEntry& entry : pagora_cli::ListFolder(plugin)) {
        Say("entry " + entry.name);
      }
      Say("end");
    } else if (command == "get" && Split(rest, &flags, &first, &second)) {
      std::vector<char> remote = Writable(folder + first);
      std::vector<char> local = Writable(second);
      Say("result " + std::to_string(plugin.get_file(remote.data(), local.data(), flags, nullptr)));
    } else if (command == "put" && Split(rest, &flags, &first, &second)) {
      std::vector<char> local = Writable(first);
      std::vector<char> remote = Writable(folder + second);
      Say("result " + std::to_string(plugin.put_file(local.data(), remote.data(), flags)));
    } else if (command == "delete") {
      std::vector<char> remote = Writable(folder + rest);
      Say("result " + std::to_string(plugin.delete_file(remote.data()) != kFalse ? 1 : 0));
    } else if (command == "quit") {
      Say("result 0");
      break;
    } else {
      Say("error: not understood: " + line);
    }
  }
  return 0;
}
