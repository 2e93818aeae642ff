/*
 * Tests download, upload and delete as the host calls them, through FsGetFile, FsPutFile and
 * FsDeleteFile, against a fake driver loaded with the example reader. The fixture lists the reader
 * once before each test and expects three names, sets the contents of two books, then clears the
 * recorded calls so that each test counts only the calls it causes itself. Each test checks the
 * host's result code, the control calls the fake recorded, what is left in the temporary folder
 * and, where it matters, the progress reports. Most tests run a table of cases, each case labelled
 * in the failure output.
 */
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

#include <string>
#include <vector>

#include "devlink/device.h"
#include "devlink/exchange.h"
#include "plugin/file_ops.h"
#include "plugin/listing.h"
#include "testing/plugin_fixture.h"

namespace pagora {
namespace {

class FileOpsTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    LoadExampleReader(fake);
    // The listing must come first: every lookup below finds its title in the list this call fills.
    ASSERT_EQ(List().size(), 3u);
    fake.SetReply("\\book\\The Sea Road.rb", Pattern(10000));
    fake.SetReply("\\book\\Atlas.rb", "atlas");
    // Without this the listing's own control calls would count in tests that expect none.
    fake.ClearCalls();
  }
  // The exports take writable char pointers, so the names are copied into local strings rather
  // than passed as c_str().
  int Get(const std::string& name, const std::string& local, int flags) {
    std::string remote = Remote(name);
    std::string target = local;
    return FsGetFile(&remote[0], &target[0], flags, nullptr);
  }
  int Put(const std::string& local, const std::string& name, int flags) {
    std::string source = local;
    std::string remote = Remote(name);
    return FsPutFile(&source[0], &remote[0], flags);
  }
  // Unlike Get and Put, the caller wraps the name with Remote itself, so the short-name cases can
  // pass a name as it stands.
  BOOL Delete(const std::string& remote) {
    std::string name = remote;
    return FsDeleteFile(&name[0]);
  }
  // The upload targets of the start calls made so far.
  std::vector<std::string> UploadTargets() const {
    std::vector<std::string> out;
    for (const FakeCall& c : fake.ControlCalls(IOCTL_DEV_UPLOAD_START)) {
      // c_str() cuts the input at its first NUL; an upload start sends the path, a NUL and then
      // the data, so only the path is kept.
      out.push_back(c.input.c_str());
    }
    return out;
  }
};

TEST_F(FileOpsTest, LookupReadsTheTitleUpToTheFirstBracket) {
  struct Case {
    const char* label;
    std::string name;
    int result;
  } cases[] = {
      {"listed name", "A Sea Road [Ann Wren].rb", FS_FILE_OK},
      {"other author", "A Sea Road [anyone at all", FS_FILE_OK},
      {"case differs", "a sea road [Ann Wren].rb", FS_FILE_NOTFOUND},
      {"no bracket", "Pagora Disconnected", FS_FILE_NOTFOUND},
      {"bracket first", "[x]", FS_FILE_NOTFOUND},
      {"bracket second", "A[x]", FS_FILE_NOTFOUND},
      {"empty", "", FS_FILE_NOTFOUND},
      {"unlinked title", "Tide Tables [Bo Lind].rb", FS_FILE_NOTFOUND},
      {"overlong name", std::string(300, 'x') + " [y].rb", FS_FILE_NOTFOUND},
  };
  // With an empty card folder reply the card's title finds no book, which the "unlinked title"
  // case relies on.
  fake.SetReply("__SMDIR", "");  // leave the card's title unlinked
  List();
  for (const Case& c : cases) {
    fake.ClearCalls();
    EXPECT_EQ(Get(c.name, dir.File("out.rb"), FS_COPYFLAGS_OVERWRITE), c.result) << c.label;
    // A name that is not found must fail before any exchange with the reader, not after one.
    if (c.result != FS_FILE_OK) {
      EXPECT_TRUE(fake.ControlCalls().empty()) << c.label;
    }
  }
}

TEST_F(FileOpsTest, EveryListedNameReachesItsOwnBook) {
  // The listed name of d.rb is 127 title bytes, " [", 122 author bytes and "].rb": 127 + 2 + 122 +
  // 4 = 255.
  const std::string t127(127, 't');
  const std::string a127(127, 'a');
  std::string dir_reply = kDirHeader + DirLine(false, "BOOK", "", "-D---", "0", "book") + "\n";
  std::string titles;
  const char* const files[] = {"a.rb", "b.rb", "c.rb", "d.rb", "e.rb", "f.rb"};
  const std::string texts[] = {"title=\"Poems\" author=\"Old\"",
                               "title=\"Poems\" author=\"New\"",
                               "title=\"Odd [1]\" author=\"X\"",
                               "title=\"" + t127 + "\" author=\"" + a127 + "\"",
                               "title=\"Same\" author=\"Twin\"",
                               "title=\"Same\" author=\"Twin\""};
  for (int i = 0; i < 6; ++i) {
    dir_reply += DirLine(true, "F", "RB", "-----", "1", files[i]) + "\n";
    titles += "T=" + texts[i] + " filename=\"\\book\\" + files[i] + "\" size=\"1\"\n";
  }
  fake.SetReply("__DIR", dir_reply);
  fake.SetReply("__SMDIR", "");
  fake.SetReply("__TITLES", titles);
  ASSERT_EQ(List().size(), 6u);
  struct Case {
    const char* label;
    std::string name;
    const char* file;  // the book reached, or nullptr for none
  } cases[] = {
      {"equal titles, the later author", "Poems [New].rb", "b.rb"},
      {"equal titles, the earlier author", "Poems [Old].rb", "a.rb"},
      {"ambiguous hand-typed name", "Poems [someone].rb", nullptr},
      {"bracket inside the title", "Odd [1] [X].rb", "c.rb"},
      {"hand-typed, cut at the title's own bracket", "Odd [anything", nullptr},
      {"255-byte listed name", t127 + " [" + a127.substr(5) + "].rb", "d.rb"},
      {"equal names, the first in the reply", "Same [Twin].rb", "e.rb"},
      {"equal names, the one added later", "Same [Twin] (2).rb", "f.rb"},
      {"a mark on a name nobody shows", "Same [Twin] (3).rb", nullptr},
  };
  for (const Case& c : cases) {
    // The remote name plus its NUL must fit the host's 259-byte limit, or the case would test the
    // host instead of the lookup.
    ASSERT_LE(c.name.size() + 1, 259u) << c.label;
    fake.ClearCalls();
    // Each book's contents are its own file name, so reading the downloaded file tells which book
    // the name reached.
    for (const char* file : files) fake.SetReply(std::string("\\book\\") + file, file);
    const std::string local = dir.File("out.rb");
    EXPECT_EQ(Get(c.name, local, FS_COPYFLAGS_OVERWRITE),
              c.file != nullptr ? FS_FILE_OK : FS_FILE_NOTFOUND) << c.label;
    // The delete runs after the download, so its single upload start below is the erase and not
    // part of the transfer.
    EXPECT_EQ(Delete(Remote(c.name)), c.file != nullptr ? kTrue : kFalse) << c.label;
    if (c.file == nullptr) {
      EXPECT_TRUE(UploadTargets().empty()) << c.label << ": nothing erased";
      continue;
    }
    EXPECT_EQ(ReadFile(local), c.file) << c.label;
    ASSERT_EQ(fake.ControlCalls(IOCTL_DEV_UPLOAD_START).size(), 1u) << c.label;
    // The 14 bytes take the literal's NUL with them; the script names the book's reader path with
    // its leading separator dropped.
    EXPECT_EQ(fake.ControlCalls(IOCTL_DEV_UPLOAD_START)[0].input,
              std::string("__WHATYOUWANT", 14) + "CMD!\nDELTITLE book\\" + c.file +
                  "\n#/* Erase title */\n") << c.label;
  }
}

TEST_F(FileOpsTest, DownloadReportsAroundTheTransfer) {
  const std::string local = dir.File("sea.rb");
  ASSERT_EQ(Get("A Sea Road [Ann Wren].rb", local, 0), FS_FILE_OK);
  EXPECT_EQ(ReadFile(local), Pattern(10000));
  auto starts = fake.ControlCalls(IOCTL_DEV_QUERY_START);
  ASSERT_EQ(starts.size(), 1u);
  // 22 bytes are the 21 of the reader path and its NUL: the query start sends the path
  // NUL-terminated.
  EXPECT_EQ(starts[0].input, std::string("\\book\\The Sea Road.rb", 22));
  const std::string remote = Remote("A Sea Road [Ann Wren].rb");
  // 10000 of an expected 412345 bytes: the percentages stay small.
  EXPECT_EQ(Reports(), (std::vector<ProgressReport>{{7, remote, local, 0},
                                                    {7, remote, local, 0},
                                                    {7, remote, local, 1},
                                                    {7, remote, local, 2},
                                                    {7, remote, local, 100}}));
}

// Makes a special file at `path`: a FIFO, a character device (the one of
// /dev/full) or a socket. The tests run as root.
#if !defined(_WIN32)
void MakeSpecial(const std::string& path, mode_t type) {
  // mknod makes the character device and the socket; only the device is given a device number, the
  // socket gets 0.
  const int made = type == S_IFIFO ? mkfifo(path.c_str(), 0666)
                                   : mknod(path.c_str(), type | 0666, type == S_IFCHR ? makedev(1, 7) : 0);
  ASSERT_EQ(made, 0) << path;
}
#endif

// A move cannot replace a file with the read-only attribute on Windows; a
// POSIX rename asks only the folder.
#if defined(_WIN32)
constexpr int kReadOnlyTargetResult = FS_FILE_WRITEERROR;
#else
// The download's final step is a move over the target, so a read-only target succeeds here and
// fails on Windows.
constexpr int kReadOnlyTargetResult = FS_FILE_OK;
#endif

TEST_F(FileOpsTest, DownloadFlags) {
  enum class Target {
    kFile, kNothing, kFolder, kDanglingLink, kLinkToFile, kReadOnly, kFifo, kDevice, kSocket
  };
  struct Case {
    const char* label;
    int flags;
    int result;
    Target target = Target::kFile;
  } cases[] = {
      {"none: the host asks first", 0, FS_FILE_EXISTS},
      {"overwrite", FS_COPYFLAGS_OVERWRITE, FS_FILE_OK},
      {"move alone asks too", FS_COPYFLAGS_MOVE, FS_FILE_EXISTS},
      {"move and overwrite", FS_COPYFLAGS_MOVE | FS_COPYFLAGS_OVERWRITE, FS_FILE_OK},
      {"move and overwrite, the download fails", FS_COPYFLAGS_MOVE | FS_COPYFLAGS_OVERWRITE,
       FS_FILE_READERROR},
      {"resume", FS_COPYFLAGS_RESUME, FS_FILE_NOTSUPPORTED},
      {"all", 7, FS_FILE_NOTSUPPORTED},
      {"none, no target", 0, FS_FILE_OK, Target::kNothing},
      {"none, a folder at the target", 0, FS_FILE_EXISTS, Target::kFolder},
      // With the flag, a target no download may replace fails before the
      // reader is asked, as the write error it would end in.
      {"overwrite, a folder at the target", FS_COPYFLAGS_OVERWRITE, FS_FILE_WRITEERROR,
       Target::kFolder},
      {"move and overwrite, a folder", FS_COPYFLAGS_MOVE | FS_COPYFLAGS_OVERWRITE,
       FS_FILE_WRITEERROR, Target::kFolder},
      {"overwrite, a read-only file", FS_COPYFLAGS_OVERWRITE, kReadOnlyTargetResult,
       Target::kReadOnly},
#if !defined(_WIN32)
      {"none, a dangling link at the target", 0, FS_FILE_EXISTS, Target::kDanglingLink},
      {"overwrite, a link: the link is replaced, not its file", FS_COPYFLAGS_OVERWRITE,
       FS_FILE_OK, Target::kLinkToFile},
      {"overwrite, a pipe", FS_COPYFLAGS_OVERWRITE, FS_FILE_WRITEERROR, Target::kFifo},
      {"overwrite, a device", FS_COPYFLAGS_OVERWRITE, FS_FILE_WRITEERROR, Target::kDevice},
      {"overwrite, a socket", FS_COPYFLAGS_OVERWRITE, FS_FILE_WRITEERROR, Target::kSocket},
      {"none, a pipe: the host asks first", 0, FS_FILE_EXISTS, Target::kFifo},
#endif
  };
  // The link's file lives outside dir so that dir.Names() stays one entry in every case.
  TempDir elsewhere;
  const std::string linked = elsewhere.File("linked.rb");
  namespace fs = std::filesystem;
  for (const Case& c : cases) {
    const std::string local = dir.File("atlas.rb");
    // A read-only leftover from the previous case gets its owner permissions back so remove_all
    // can take it away.
    if (fs::exists(local)) fs::permissions(local, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(local);
    switch (c.target) {
      case Target::kFile: WriteFile(local, "older"); break;
      case Target::kNothing: break;
      case Target::kFolder: fs::create_directory(local); break;
      case Target::kDanglingLink: fs::create_symlink(dir.File("gone.rb"), local); break;
      case Target::kLinkToFile:
        WriteFile(linked, "linked");
        fs::create_symlink(linked, local);
        break;
      case Target::kReadOnly:
        WriteFile(local, "older");
        fs::permissions(local, fs::perms::owner_write | fs::perms::group_write |
                                   fs::perms::others_write, fs::perm_options::remove);
        break;
#if !defined(_WIN32)
      case Target::kFifo: MakeSpecial(local, S_IFIFO); break;
      case Target::kDevice: MakeSpecial(local, S_IFCHR); break;
      case Target::kSocket: MakeSpecial(local, S_IFSOCK); break;
#else
      default: break;
#endif
    }
    // symlink_status records a link itself rather than what it points at, so a replaced link shows
    // up as a change of type.
    const fs::file_type type_before = fs::symlink_status(local).type();
    // Listed again each round: a failed exchange in an earlier case resets the catalog and empties
    // the title list.
    List();
    fake.ClearCalls();
    // The failing case needs a book long enough for a second block, so that the next-block call
    // has something to fail; 1167 maps to a read error.
    if (c.result == FS_FILE_READERROR) {
      fake.FailWhen([](const FakeCall& call) { return call.control_code == IOCTL_DEV_QUERY_NEXT; }, 1167);
      fake.SetReply("\\book\\Atlas.rb", Pattern(5000));
    }
    EXPECT_EQ(Get("Atlas [].rb", local, c.flags), c.result) << c.label;
    // No case may delete the target first: with or without the move flag the download replaces it
    // only once complete.
    for (const FakeCall& call : fake.calls()) {
      EXPECT_FALSE(call.op == "delete_file" && call.input == local) << c.label << ": never deleted";
    }
    // Both results come from the checks made before any exchange: no control call, no temporary
    // file and the target unchanged.
    if (c.result == FS_FILE_EXISTS || c.result == FS_FILE_WRITEERROR) {
      EXPECT_TRUE(fake.ControlCalls().empty()) << c.label << ": the reader is not asked";
      EXPECT_EQ(fake.CountOf("create_file"), 0u) << c.label << ": no temporary file";
      EXPECT_EQ(fs::symlink_status(local).type(), type_before) << c.label << ": left as it was";
    }
    if (c.target == Target::kFile || c.target == Target::kReadOnly || c.result == FS_FILE_OK) {
      EXPECT_EQ(ReadFile(local), c.result == FS_FILE_OK ? "atlas" : "older") << c.label;
    }
    if (c.result == FS_FILE_OK) {
      EXPECT_EQ(fs::symlink_status(local).type(), fs::file_type::regular) << c.label;
    }
    // ReadFile of a missing file gives an empty string, so only the link case may leave linked.rb
    // in place, and with its text untouched.
    EXPECT_EQ(ReadFile(linked), c.target == Target::kLinkToFile ? "linked" : "") << c.label;
    fs::remove(linked);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"atlas.rb"}) << c.label;
    // The failure set by the read-error case is cleared and Atlas gets its short contents back for
    // the cases that follow.
    fake.ClearFailures();
    fake.SetReply("\\book\\Atlas.rb", "atlas");
  }
  fs::permissions(dir.File("atlas.rb"), fs::perms::owner_all, fs::perm_options::add);
  fs::remove_all(dir.File("atlas.rb"));
  // The move flag alone is fine once nothing is at the target; the download itself never erases
  // the book, which the next listing shows.
  EXPECT_EQ(Get("Atlas [].rb", dir.File("x.rb"), FS_COPYFLAGS_MOVE), FS_FILE_OK);
  EXPECT_EQ(List().size(), 3u) << "a moved title stays on the reader";

  // A file that appears at the target while the book downloads is not
  // replaced without the flag: the host is asked, and nothing is left.
  static std::string g_appearing;
  g_appearing = dir.File("late.rb");
  struct Appear {
    static int WFX_CALL During(int, char*, char*, int percent) {
      // Only reports between 0 and 100 come from the blocks, so the file appears after the check
      // at the start and before the final move.
      if (percent > 0 && percent < 100 && !std::filesystem::exists(g_appearing)) {
        WriteFile(g_appearing, "theirs");
      }
      return 0;
    }
  };
  // The progress callback is registered again, so every later report in this test goes to During.
  FsInit(7, Appear::During, nullptr, nullptr);
  // Flags 0 and nothing at the target pass the early check; the final move without replace finds
  // late.rb and gives FS_FILE_EXISTS.
  EXPECT_EQ(Get("A Sea Road [Ann Wren].rb", g_appearing, 0), FS_FILE_EXISTS);
  EXPECT_EQ(ReadFile(g_appearing), "theirs");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"late.rb", "x.rb"})) << "no temporary left";
#if !defined(_WIN32)
  // Nor is a pipe that appears there with the flag: the final move looks
  // again and leaves it.
  g_appearing = dir.File("late-pipe.rb");
  struct AppearPipe {
    static int WFX_CALL During(int, char*, char*, int percent) {
      if (percent > 0 && percent < 100 && !fs::exists(g_appearing)) {
        MakeSpecial(g_appearing, S_IFIFO);
      }
      return 0;
    }
  };
  FsInit(7, AppearPipe::During, nullptr, nullptr);
  // With the overwrite flag the early check passes too, but the final move looks at the target
  // again and refuses the pipe.
  EXPECT_EQ(Get("A Sea Road [Ann Wren].rb", g_appearing, FS_COPYFLAGS_OVERWRITE),
            FS_FILE_WRITEERROR);
  EXPECT_EQ(fs::symlink_status(g_appearing).type(), fs::file_type::fifo);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"late-pipe.rb", "late.rb", "x.rb"}))
      << "no temporary left";
#endif
}

TEST_F(FileOpsTest, CancelStopsADownloadAtTheNextBlock) {
  // The fixture's callback answers 1 to every report, so the report of 0 ends the download before
  // the reader is asked for anything.
  Answer() = 1;
  const std::string local = dir.File("a.rb");
  EXPECT_EQ(Get("A Sea Road [Ann Wren].rb", local, FS_COPYFLAGS_MOVE | FS_COPYFLAGS_OVERWRITE),
            FS_FILE_USERABORT);
  EXPECT_TRUE(fake.ControlCalls().empty()) << "nothing downloaded";
  EXPECT_EQ(fake.CountOf("create_file") + fake.CountOf("delete_file") + fake.CountOf("move_file"),
            0u) << "nothing made, deleted or moved";
  EXPECT_TRUE(dir.Names().empty());
  // Cancel answered to the first block's report: no further block is asked
  // for, the user's file stays, no temporary is left, and the next exchange
  // finds the reader afresh.
  static int g_reports;
  g_reports = 0;
  struct Counter {
    // The first report, the one of 0, is answered 0; the second, sent after the first block, asks
    // to cancel.
    static int WFX_CALL Abort(int, char*, char*, int) { return ++g_reports > 1 ? 1 : 0; }
  };
  WriteFile(local, "the user's own");
  FsInit(7, Counter::Abort, nullptr, nullptr);
  fake.ClearCalls();
  EXPECT_EQ(Get("A Sea Road [Ann Wren].rb", local, FS_COPYFLAGS_OVERWRITE), FS_FILE_USERABORT);
  EXPECT_EQ(g_reports, 2) << "the report of 0 and the first block's";
  // One query start and no next: the cancel answered to the first block stops the transfer before
  // the second is asked for.
  EXPECT_EQ(fake.ControlCalls(IOCTL_DEV_QUERY_START).size(), 1u);
  EXPECT_TRUE(fake.ControlCalls(IOCTL_DEV_QUERY_NEXT).empty());
  EXPECT_EQ(ReadFile(local), "the user's own");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"a.rb"});
  fake.ClearCalls();
  EXPECT_EQ(List().size(), 3u);
  // The listing must discover the device again, so the cancel reset the link as a failed exchange
  // would.
  EXPECT_EQ(fake.CountOf("get_class_devs"), 1u) << "the link was reset";
  // An upload cannot be called back once its start call has sent the data.
  const std::string book = dir.File("b.rb");
  WriteFile(book, Pattern(10000));
  fake.SetReply("__STATUS", "FLASHFREE=\"100000\"\n");
  // Abort is still registered: the report of 0 is answered 0 and later reports would cancel, yet
  // the upload completes.
  g_reports = 0;
  EXPECT_EQ(Put(book, "b.rb", 0), FS_FILE_OK);
  EXPECT_EQ(fake.ControlCalls(IOCTL_DEV_UPLOAD_NEXT).size(), 2u);
}

TEST_F(FileOpsTest, FailedTransfersMapTheLastError) {
  // Each error is read by the side it came from: the reader's answer to a
  // download's or an upload's start call maps by the transfer's table; a
  // download's local write failing is a write error whatever its code.
  struct Case {
    const char* label;
    std::uint32_t error;
    int reader_result;
    int local_result = FS_FILE_WRITEERROR;
  } cases[] = {{"reader: no such file", 2, FS_FILE_NOTFOUND},
               {"reader: no such path", 3, FS_FILE_NOTFOUND},
               {"reader: too many open files", 4, FS_FILE_NOTFOUND},
               {"reader: access denied; locally a folder or no permission", 5, FS_FILE_NOTFOUND},
               {"reader 80 stays the reader's exists", 80, FS_FILE_EXISTS},
               // Locally only the final move without replace gives 183.
               {"reader 183 is no move of ours", kErrorAlreadyExists, FS_FILE_READERROR,
                FS_FILE_EXISTS},
               {"reader 1223: nobody cancelled", kErrorCancelled, FS_FILE_READERROR},
               {"general failure", 31, FS_FILE_READERROR},
               {"link lost", 1167, FS_FILE_READERROR},
               {"bad handle", 6, FS_FILE_READERROR},
               {"disk full", kErrorDiskFull, FS_FILE_READERROR},
               {"handle disk full", kErrorHandleDiskFull, FS_FILE_READERROR},
               {"read-only medium", kErrorWriteProtect, FS_FILE_READERROR},
               {"locally a name too long", kErrorFilenameExcedRange, FS_FILE_READERROR},
               {"locally a loop of links", kErrorCantResolveFilename, FS_FILE_READERROR},
               {"locally any other failure", kErrorOtherIo, FS_FILE_READERROR}};
  for (const Case& c : cases) {
    // Downloads: the start call of the transfer fails.
    Reset(Reader());
    // The failures of every case here are set on local and cleared again before the next step, so
    // each step sees only its own failure.
    FakeDriver local;
    LoadExampleReader(local);
    List();
    local.SetReply("\\book\\Atlas.rb", "atlas");
    local.FailWhen([](const FakeCall& call) {
      // c_str() compares the path without the NUL and data sent after it, so only the book's start
      // call fails.
      return call.control_code == IOCTL_DEV_QUERY_START && call.input.c_str() == std::string("\\book\\Atlas.rb");
    }, c.error);
    // a.rb never comes into being while every case fails, so flags 0 never stop a later case at
    // FS_FILE_EXISTS.
    EXPECT_EQ(Get("Atlas [].rb", dir.File("a.rb"), 0), c.reader_result) << c.label;
    // Downloads: the local write fails.
    local.ClearFailures();
    // The failed start reset the catalog, so the title must be listed again before the local write
    // can be reached.
    List();
    local.FailWhen([](const FakeCall& call) { return call.op == "write_file"; }, c.error);
    EXPECT_EQ(Get("Atlas [].rb", dir.File("a.rb"), 0), c.local_result) << c.label << ", locally";
    local.ClearFailures();
    // Uploads: the start call of the upload fails.
    local.SetReply("__STATUS", "FLASHFREE=\"100000\"\n");
    local.FailWhen([](const FakeCall& call) { return call.control_code == IOCTL_DEV_UPLOAD_START; },
                   c.error);
    const std::string book = dir.File("b.rb");
    WriteFile(book, "book");
    EXPECT_EQ(Put(book, "b.rb", 0), c.reader_result) << c.label << ", an upload";
    // Uploads: reading the source fails: no book to upload, not the reader's.
    local.ClearFailures();
    // Listed again after the failed upload start reset the catalog.
    List();
    local.FailWhen([](const FakeCall& call) { return call.op == "read_file"; }, c.error);
    // Whatever the code, a failed read of the source is reported as no book to upload, never as
    // the reader's error.
    EXPECT_EQ(Put(book, "b.rb", 0), FS_FILE_NOTSUPPORTED) << c.label << ", an upload's source";
    Reset(Reader());
  }
  struct Side {
    const char* label;
    std::uint32_t error;
    TransferSide side;
    int result;
  } sides[] = {
      {"the reader's 0", 0, TransferSide::kReader, FS_FILE_READERROR},
      {"our own move found its target", kErrorAlreadyExists, TransferSide::kLocal, FS_FILE_EXISTS},
      {"a local 80: every temporary name taken", kErrorFileExists, TransferSide::kLocal,
       FS_FILE_WRITEERROR},
      {"a local call with no error of its own", 0, TransferSide::kLocal, FS_FILE_WRITEERROR},
      {"our own cancel", kErrorCancelled, TransferSide::kCancel, FS_FILE_USERABORT},
      {"our own cancel, whatever the error", 0, TransferSide::kCancel, FS_FILE_USERABORT},
  };
  // MapTransferError is called directly for the sides a transfer through the fake never reaches
  // with these codes.
  for (const Side& c : sides) {
    EXPECT_EQ(MapTransferError(c.error, c.side), c.result) << c.label;
  }
}

TEST_F(FileOpsTest, UploadChoosesTheStorageByEachOnesFreeMemory) {
  const std::string book = dir.File("Book.RB");
  WriteFile(book, Pattern(1000));
  // The card's figures only count after SM_PRESENT says Yes; the last case gives them without it.
  const std::string card = "SM_PRESENT=\"Yes\"\nSM_FLASHFREE=";
  struct Case {
    const char* label;
    std::string status;
    const char* folder;  // nullptr: out of space
    const char* message;
  } cases[] = {
      {"fits internal", "FLASHFREE=\"1001\"\n" + card + "\"16\"", "\\book", nullptr},
      {"equal goes to the card", "FLASHFREE=\"1000\"\n" + card + "\"1001\"", "\\SM\\book",
       nullptr},
      {"negative free memory compares unsigned", "FLASHFREE=\"-1\"", "\\book", nullptr},
      {"card's free memory equal", "FLASHFREE=\"0\"\n" + card + "\"1000\"", nullptr,
       "Insufficiently memory!\nPagora memory free: 0\nSmartMedia free: 1000"},
      {"full card, however large", "FLASHFREE=\"10\"\nOFLASHID01=\"C\" \"16\"\n" + card + "\"0\"",
       nullptr, "Insufficiently memory!\nPagora memory free: 10\nSmartMedia free: 0"},
      {"no card", "FLASHFREE=\"999\"", nullptr,
       "Insufficiently memory!\nPagora memory free: 999\nSmartMedia free: 0"},
      {"card figures without a card", "FLASHFREE=\"10\"\nSM_PRESENT=\"No\"\nSM_FLASHFREE=\"9999\"",
       nullptr, "Insufficiently memory!\nPagora memory free: 10\nSmartMedia free: 0"},
  };
  for (const Case& c : cases) {
    Reset(Reader());
    fake.ClearCalls();
    fake.messages.clear();
    fake.SetReply("__STATUS", c.status);
    // The overwrite flag skips the check against the reader's tree; the move flag makes the plugin
    // delete nothing, as the last line checks.
    const int result = Put(book, "Book.RB", FS_COPYFLAGS_MOVE | FS_COPYFLAGS_OVERWRITE);
    if (c.folder == nullptr) {
      EXPECT_EQ(result, FS_FILE_WRITEERROR) << c.label;
      ASSERT_EQ(fake.messages.size(), 1u) << c.label;
      EXPECT_EQ(fake.messages[0].first, "Error!");
      EXPECT_EQ(fake.messages[0].second, c.message) << c.label;
      // 0x10 is MB_ICONERROR with MB_OK, which is 0.
      EXPECT_EQ(fake.calls().back().box_type, 0x10u) << "MB_OK | MB_ICONERROR";
      EXPECT_TRUE(UploadTargets().empty()) << c.label;
      continue;
    }
    EXPECT_EQ(result, FS_FILE_OK) << c.label;
    ASSERT_EQ(UploadTargets().size(), 1u) << c.label;
    EXPECT_EQ(UploadTargets()[0], std::string(c.folder) + "\\Book.RB") << c.label;
    // The whole 1000-byte book goes in the start call, after the path and its NUL.
    EXPECT_EQ(fake.ControlCalls(IOCTL_DEV_UPLOAD_START)[0].input,
              std::string(c.folder) + "\\Book.RB" + std::string(1, '\0') + Pattern(1000));
    EXPECT_TRUE(fake.messages.empty()) << c.label;
  }
  EXPECT_EQ(ReadFile(book), Pattern(1000)) << "move and overwrite delete nothing";
}

TEST_F(FileOpsTest, UploadChecksInOrder) {
  const std::string book = dir.File("Book.Rb");
  WriteFile(book, Pattern(10));
  const std::string plain = dir.File("notes.txt");
  WriteFile(plain, "x");
  // The folder's own name holds ".rb", so a file inside it passes the name check though its name
  // does not.
  std::filesystem::create_directories(dir.File("shelf.rb"));
  const std::string inside = dir.File("shelf.rb") + "/notes.txt";
  WriteFile(inside, "x");
#if !defined(_WIN32)
  const std::string pipe = dir.File("pipe.rb");
  MakeSpecial(pipe, S_IFIFO);
  const std::string device = dir.File("device.rb");
  MakeSpecial(device, S_IFCHR);
  const std::string socket = dir.File("socket.rb");
  MakeSpecial(socket, S_IFSOCK);
#endif
  fake.SetReply("__STATUS", "FLASHFREE=\"100\"\n");
  struct Case {
    const char* label;
    std::string local;
    std::string remote;
    int flags;
    int answer;
    int result;
    // The cases run in order and share the tree's state: an upload leaves the tree behind, so the
    // next case that checks for another book reads it again.
    std::size_t queries;  // the status, and the tree when an upload since the listing left it behind
  } cases[] = {
      {"no .rb", plain, "notes.txt", 0, 0, FS_FILE_NOTSUPPORTED, 0},
      {".rb in a folder name", inside, "shelf notes.txt", 0, 0, FS_FILE_OK, 1},
      {"another file's path, letter case aside", book, "ATLAS.rb", 0, 0, FS_FILE_EXISTS, 2},
      {"another file's path, overwrite", book, "notes.TXT", FS_COPYFLAGS_OVERWRITE, 0, FS_FILE_OK,
       1},
      {"a path only the other storage holds", book, "tides.rb", 0, 0, FS_FILE_OK, 2},
      {"missing file", dir.File("missing.rb"), "m.rb", 0, 0, FS_FILE_NOTSUPPORTED, 0},
      {"a folder", dir.File("shelf.rb"), "shelf.rb", 0, 0, FS_FILE_NOTSUPPORTED, 0},
#if !defined(_WIN32)
      {"a pipe, refused at once", pipe, "pipe.rb", 0, 0, FS_FILE_NOTSUPPORTED, 0},
      {"a device", device, "device.rb", 0, 0, FS_FILE_NOTSUPPORTED, 0},
      {"a socket", socket, "socket.rb", 0, 0, FS_FILE_NOTSUPPORTED, 0},
#endif
      {"resume after the choice", book, "b.rb", FS_COPYFLAGS_RESUME, 0, FS_FILE_NOTSUPPORTED, 1},
      {"short remote name", book, "b", 0, 0, FS_FILE_NOTFOUND, 1},
      {"abort at 0", book, "b.rb", 0, 1, FS_FILE_USERABORT, 2},
      {"internal path at its longest, the tree read by the abort", book, std::string(253, 'n'),
       0, 0, FS_FILE_OK, 1},
      {"internal path too long", book, std::string(254, 'n'), 0, 0, FS_FILE_NOTSUPPORTED, 0},
  };
  for (const Case& c : cases) {
    fake.ClearCalls();
    Answer() = c.answer;
    std::string local = c.local;
    std::string remote = Remote(c.remote);
    const std::string local_before = local;
    EXPECT_EQ(FsPutFile(&local[0], &remote[0], c.flags), c.result) << c.label;
    EXPECT_EQ(local, local_before) << c.label << ": the host's string is not written";
    EXPECT_EQ(fake.ControlCalls(IOCTL_DEV_QUERY_START).size(), c.queries) << c.label;
    EXPECT_EQ(UploadTargets().size(), c.result == FS_FILE_OK ? 1u : 0u) << c.label;
  }
}

TEST_F(FileOpsTest, CardPathLengthAndProgressNames) {
  const std::string book = dir.File("b.rb");
  WriteFile(book, Pattern(5000));
  // No internal memory free, so every upload here goes to the card.
  fake.SetReply("__STATUS", "FLASHFREE=\"0\"\nSM_PRESENT=\"Yes\"\nSM_FLASHFREE=\"1048576\"");
  // The first check, against "\book\", passes at 6 + 251 = 257; the one against the card's
  // "\SM\book\" fails at 9 + 251 = 260.
  EXPECT_EQ(Put(book, std::string(251, 'n'), 0), FS_FILE_NOTSUPPORTED);
  // The card's tree is checked, and it holds tides.rb in another letter case.
  EXPECT_EQ(Put(book, "Tides.RB", 0), FS_FILE_EXISTS) << "the card's own book";
  EXPECT_EQ(Put(book, "Atlas.rb", 0), FS_FILE_OK) << "a path only internal memory holds";
  fake.ClearCalls();
  EXPECT_TRUE(UploadTargets().empty());
  Reports().clear();
  // 9 + 250 = 259, the longest card path, as the size check below confirms.
  EXPECT_EQ(Put(book, std::string(250, 'n'), 0), FS_FILE_OK);
  ASSERT_EQ(UploadTargets().size(), 1u);
  EXPECT_EQ(UploadTargets()[0].size(), 259u);
  const std::string remote = Remote(std::string(250, 'n'));
  // An upload reports the local book first and the remote name second, the other order from a
  // download's reports.
  EXPECT_EQ(Reports(), (std::vector<ProgressReport>{{7, book, remote, 0},
                                                    {7, book, remote, 82},
                                                    {7, book, remote, 100},
                                                    {7, book, remote, 100}}));
}

TEST_F(FileOpsTest, UploadWithoutAReaderIsAFailedTransfer) {
  // With no reader present the status cannot be read, so the upload fails as a transfer and shows
  // no out-of-space message.
  fake.present = false;
  Reset(Reader());
  const std::string book = dir.File("b.rb");
  WriteFile(book, "b");
  EXPECT_EQ(Put(book, "b.rb", 0), FS_FILE_READERROR);
  EXPECT_TRUE(fake.messages.empty()) << "an absent reader is not a full one";
  // A title list left from the last listing leads to the mapped failure.
  fake.present = true;
  List();
  fake.present = false;
  // The title is found in the list left by the listing, and the failed exchange maps to a read
  // error with no file left behind.
  EXPECT_EQ(Get("Atlas [].rb", dir.File("a.rb"), 0), FS_FILE_READERROR);
  EXPECT_TRUE(dir.Names() == std::vector<std::string>{"b.rb"});
  // The status answers, but the tree the upload must ask against cannot be
  // read again: no upload, and the reader's side is blamed.
  fake.present = true;
  fake.SetReply("__STATUS", "FLASHFREE=\"100000\"\n");
  // Only the tree's query fails; the status query still answers.
  fake.FailWhen([](const FakeCall& c) {
    return c.control_code == IOCTL_DEV_QUERY_START && c.input.c_str() == std::string("__DIR");
  }, 31);
  fake.ClearCalls();
  EXPECT_EQ(Put(book, "b.rb", 0), FS_FILE_READERROR);
  EXPECT_TRUE(UploadTargets().empty());
}

TEST_F(FileOpsTest, DeleteSendsTheScriptForFoundTitles) {
  EXPECT_FALSE(Delete(Remote("A")));
  // A name under three bytes is refused before the reader is touched: not even the device is
  // looked for.
  EXPECT_TRUE(fake.calls().empty()) << "short names never reach the reader";

  EXPECT_TRUE(Delete(Remote("Tide Tables [Bo Lind].rb")));
  auto starts = fake.ControlCalls(IOCTL_DEV_UPLOAD_START);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].input, std::string("__WHATYOUWANT", 14) +
                                 "CMD!\nDELTITLE SM\\book\\tides.rb\n#/* Erase title */\n");
  // The erase does not take the title out of the list, so it is found until the list is read
  // again.
  EXPECT_TRUE(Delete(Remote("Tide Tables [Bo Lind].rb"))) << "found again before the next listing";
  EXPECT_FALSE(Delete(Remote("Nothing [x].rb")));

  fake.FailWhen([](const FakeCall& c) { return c.control_code == IOCTL_DEV_UPLOAD_START; }, 31);
  // The failing erase resets the catalog, so the next delete finds no title at all.
  EXPECT_FALSE(Delete(Remote("Atlas [].rb"))) << "a failed erase is not reported as done";
  EXPECT_FALSE(Delete(Remote("Atlas [].rb"))) << "the reset emptied the title list";

  fake.present = false;
  fake.ClearCalls();
  // With no reader the delete stops at the connection check and reports failure.
  EXPECT_FALSE(Delete(Remote("Atlas [].rb")));
}

}  // namespace
}  // namespace pagora
