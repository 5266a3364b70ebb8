#include "core/FileIO.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/AppContext.h"
#include "core/Lang.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"

namespace {

// Makes one step fail with the given reason.
void FailStep(TFileStep failing, int error) {
  auto faults = std::make_unique<TFileFaults>();
  faults->Inject = [failing, error](TFileStep step, const std::string&) { return step == failing ? error : 0; };
  TAppContext::Instance().Install(std::move(faults));
}

TEST(SafeSave, ReplacesTheFileWithExactlyTheNewBytes) {
  TTempDir dir;
  const std::string path = dir.Path("Setup.dat");
  const std::string cases[] = {std::string("first\r\n"), std::string("\0\xFF second, longer", 18), std::string()};
  for (const std::string& bytes : cases) {
    SaveFileBytes(path, bytes);
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Setup.dat"});
  }
}

TEST(SafeSave, AFailureAtAnyStepKeepsTheOldFileAndLeavesNoTemporary) {
  const std::pair<TFileStep, int> faults[] = {
      {TFileStep::Open, EACCES}, {TFileStep::Write, ENOSPC}, {TFileStep::Flush, EIO}, {TFileStep::Rename, EXDEV}};
  for (const auto& [step, error] : faults) {
    SCOPED_TRACE(static_cast<int>(step));
    TTempDir dir;
    const std::string path = dir.Path("State.sta");
    WriteBytes(path, "old content\r\n");
    FailStep(step, error);
    try {
      SaveFileBytes(path, "new content that never lands\r\n");
      ADD_FAILURE() << "no error";
    } catch (const EFileError& e) {
      EXPECT_EQ(e.Path, path);
      EXPECT_EQ(e.ErrorCode, error);
      const std::string message = e.what();
      EXPECT_NE(message.find(path), std::string::npos);
      EXPECT_NE(message.find(std::strerror(error)), std::string::npos) << message;
    }
    TAppContext::Instance().Reset();
    EXPECT_EQ(ReadBytes(path), "old content\r\n");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"State.sta"});
  }
}

TEST(SafeSave, WritesThroughASymbolicLinkAndKeepsPermissions) {
  TTempDir dir;
  std::filesystem::create_directory(dir.Root / "real");
  const std::string target = dir.Path("real/kit.ckt");
  WriteBytes(target, "old");
  chmod(target.c_str(), 0640);
  std::filesystem::create_symlink("real/kit.ckt", dir.Root / "link.ckt");

  SaveFileBytes(dir.Path("link.ckt"), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Root / "link.ckt"));
  EXPECT_EQ(ReadBytes(target), "new");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A dangling link gets its destination created.
  std::filesystem::create_symlink("real/new.ckt", dir.Root / "dangling.ckt");
  SaveFileBytes(dir.Path("dangling.ckt"), "made");
  EXPECT_EQ(ReadBytes(dir.Path("real/new.ckt")), "made");
}

TEST(SafeSave, ErrorsOfTheSystemItself) {
  TTempDir dir;
  // A missing folder and a folder in place of the file are real failures, not injected.
  EXPECT_THROW(SaveFileBytes(dir.Path("missing/file.dat"), "x"), EFileError);
  std::filesystem::create_directory(dir.Root / "folder");
  EXPECT_THROW(SaveFileBytes(dir.Path("folder"), "x"), EFileError);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"folder"});
}

// The message of the save's error, or "saved" when it went through.
std::string SaveOutcome(const std::string& path, const std::string& bytes) {
  try {
    SaveFileBytes(path, bytes);
    return "saved";
  } catch (const EFileError& e) {
    return e.what();
  }
}

TEST(SafeSave, FailuresSayTheWriteFailedWithPathAndReason) {
  for (const bool english : {true, false}) {
    auto lang = std::make_unique<TLang>();
    lang->UsesEnglish = english ? 1 : 0;
    TAppContext::Instance().Install(std::move(lang));
    const std::string words = english ? "Cannot write file \"" : "Не удалось записать файл \"";
    const std::pair<TFileStep, int> faults[] = {{TFileStep::Open, EROFS},  {TFileStep::Open, EACCES},
                                                {TFileStep::Open, ENOSPC}, {TFileStep::Write, ENOSPC},
                                                {TFileStep::Flush, EIO},   {TFileStep::Rename, EACCES}};
    for (const auto& [step, error] : faults) {
      SCOPED_TRACE(std::to_string(static_cast<int>(step)) + " " + std::strerror(error));
      TTempDir dir;
      const std::string path = dir.Path("State.sta");
      WriteBytes(path, "old");
      auto injected = std::make_unique<TFileFaults>();
      injected->Inject = [step = step, error = error](TFileStep s, const std::string&) { return s == step ? error : 0; };
      TAppContext::Instance().Install(std::move(injected));
      EXPECT_EQ(SaveOutcome(path, "new"), words + path + "\": " + std::strerror(error));
      TAppContext::Instance().Install(std::unique_ptr<TFileFaults>());
      EXPECT_EQ(ReadBytes(path), "old");
      EXPECT_EQ(dir.Entries(), std::vector<std::string>{"State.sta"});
    }
    // Failures of the system itself, not injected.
    TTempDir dir;
    const std::string missing = dir.Path("missing/file.dat");
    EXPECT_EQ(SaveOutcome(missing, "x"), words + missing + "\": " + std::strerror(ENOENT));
    const std::string tooLong = dir.Path(std::string(256, 'n'));
    EXPECT_EQ(SaveOutcome(tooLong, "x"), words + tooLong + "\": " + std::strerror(ENAMETOOLONG));
    EXPECT_TRUE(dir.Entries().empty());
    TAppContext::Instance().Reset();
  }
}

TEST(SafeSave, EveryNameTheFolderCanHoldSaves) {
  std::string cyrillic;
  for (int i = 0; i < 125; ++i) cyrillic += "\xD0\x96";  // 250 bytes
  const std::string names[] = {
      std::string(250, 'a'),
      std::string(255, 'b'),  // the folder's limit
      std::string(251, 'c') + ".sta",
      cyrillic + ".dat",
      "." + std::string(254, 'd'),
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    TTempDir dir;
    const std::string path = dir.Path(name);
    EXPECT_EQ(SaveOutcome(path, "first"), "saved");
    EXPECT_EQ(SaveOutcome(path, "second"), "saved");
    EXPECT_EQ(ReadFileBytes(path), "second");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{name});
  }
}

TEST(SafeSave, LeftoversOfKilledSavesAreSweptAndNothingElse) {
  TTempDir dir;
  const std::string outside = dir.Path("outside.tmp");
  SaveFileBytes(outside, "keep");
  std::filesystem::create_directory(dir.Root / "data");
  const auto in = [&](const std::string& name) { return dir.Path("data/" + name); };
  const std::string leftovers[] = {".kvezo-0123456789abcdef.tmp", ".kvezo-ffffffffffffffff.tmp",
                                   ".kvezo-0000000000000000.tmp"};
  for (const std::string& name : leftovers) {
    const int fd = ::open(in(name).c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "half", 4), 4);
    ::close(fd);
  }
  // A save still writing (here or in another instance) holds its temporary file locked.
  const std::string held = ".kvezo-aaaaaaaaaaaaaaaa.tmp";
  const int heldFd = ::open(in(held).c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(heldFd, 0);
  ASSERT_EQ(::flock(heldFd, LOCK_EX), 0);
  // Names near the pattern, and the pattern on what is no regular file.
  const std::string others[] = {".kvezo-0123456789ABCDEF.tmp", ".kvezo-0123456789abcde.tmp",
                                ".kvezo-0123456789abcdef0.tmp", "kvezo-0123456789abcdef.tmp",
                                ".kvezo-0123456789abcdeg.tmp", ".kvezo-0123456789abcdef.tmp.bak",
                                ".kvezo-0123456789abcdef.TMP", "Setup.dat"};
  for (const std::string& name : others) SaveFileBytes(in(name), name);
  ASSERT_EQ(::symlink(outside.c_str(), in(".kvezo-1111111111111111.tmp").c_str()), 0);
  ASSERT_EQ(::mkdir(in(".kvezo-2222222222222222.tmp").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo(in(".kvezo-3333333333333333.tmp").c_str(), 0600), 0);

  // Sweeping a folder leaves the others alone; a save sweeps its own folder.
  EXPECT_EQ(SweepLeftoverTemporaries(dir.Root.string()), 0);
  SaveFileBytes(in("State.sta"), "new");
  std::vector<std::string> expected(std::begin(others), std::end(others));
  expected.insert(expected.end(), {held, ".kvezo-1111111111111111.tmp", ".kvezo-2222222222222222.tmp",
                                   ".kvezo-3333333333333333.tmp", "State.sta"});
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> entries;
  for (const auto& e : std::filesystem::directory_iterator(dir.Root / "data"))
    entries.push_back(e.path().filename().string());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(ReadBytes(outside), "keep");
  for (const std::string& name : others) EXPECT_EQ(ReadBytes(in(name)), name);

  // A save of a remote command sweeps its folder the same way.
  std::filesystem::create_directory(dir.Root / "remote");
  const std::string remoteLeftover = dir.Path("remote/" + leftovers[0]);
  WriteBytes(remoteLeftover, "half");
  const int remoteHeldFd = ::open(dir.Path("remote/" + held).c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(remoteHeldFd, 0);
  ASSERT_EQ(::flock(remoteHeldFd, LOCK_EX), 0);
  SaveRemoteFileBytes(dir.Root.string(), dir.Path("remote/Remote.sta"), "remote");
  EXPECT_FALSE(std::filesystem::exists(remoteLeftover));
  EXPECT_EQ(ReadBytes(dir.Path("remote/Remote.sta")), "remote");
  EXPECT_TRUE(std::filesystem::exists(dir.Path("remote/" + held)));
  EXPECT_TRUE(std::filesystem::exists(in(held)));
  ::close(remoteHeldFd);

  // Once its save is gone, the held one is a leftover too.
  ::close(heldFd);
  EXPECT_EQ(SweepLeftoverTemporaries(in("")), 1);
  EXPECT_FALSE(std::filesystem::exists(in(held)));
}

// The names a sweep opened: a regular leftover is opened to take its lock, and nothing
// else of our pattern is (a fifo would block a reader, a device node act on a device).
TEST(SafeSave, ASweepOpensOnlyRegularFiles) {
  TTempDir dir;
  const std::string regular = ".kvezo-4444444444444444.tmp", fifo = ".kvezo-3333333333333333.tmp",
                    folder = ".kvezo-2222222222222222.tmp";
  WriteBytes(dir.Path(regular), "half");
  ASSERT_EQ(::mkfifo(dir.Path(fifo).c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(dir.Path(folder).c_str(), 0700), 0);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir.Root.c_str(), IN_OPEN), 0);

  SaveFileBytes(dir.Path("State.sta"), "new");

  std::vector<std::string> opened;
  alignas(inotify_event) char events[16384];
  for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
    for (char* at = events; at < events + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->len > 0) opened.emplace_back(event->name);
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  const auto opens = [&](const std::string& name) { return std::count(opened.begin(), opened.end(), name); };
  EXPECT_GT(opens(regular), 0) << "the watch sees a sweep's opens";
  EXPECT_EQ(opens(fifo), 0);
  EXPECT_EQ(opens(folder), 0);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{folder, fifo, "State.sta"}));
}

// Saves read a folder's entries once in a run; an explicit sweep reads them whenever asked.
TEST(SafeSave, AFolderIsSweptOncePerRun) {
  TTempDir dir;
  for (const char* folder : {"a", "b", "c"}) std::filesystem::create_directory(dir.Root / folder);
  std::map<std::string, int> listed;
  std::string failing;
  auto faults = std::make_unique<TFileFaults>();
  faults->Inject = [&](TFileStep step, const std::string& path) {
    if (step != TFileStep::List) return 0;
    ++listed[path];
    return path == failing ? EIO : 0;
  };
  TAppContext::Instance().Install(std::move(faults));
  const std::string a = dir.Path("a"), b = dir.Path("b"), c = dir.Path("c");
  const std::string leftover = a + "/.kvezo-0123456789abcdef.tmp";

  SaveFileBytes(a + "/One.sta", "1");
  WriteBytes(leftover, "half");
  SaveFileBytes(a + "/Two.sta", "2");
  SaveFileBytes(a + "/One.sta", "3");
  SaveRemoteFileBytes(dir.Root.string(), a + "/Remote.sta", "4");
  {
    TRemoteFileScope scope(dir.Root.string());
    SaveFileBytes(a + "/Scoped.sta", "5");
  }
  EXPECT_EQ(listed[a], 1);
  EXPECT_TRUE(std::filesystem::exists(leftover));

  // Another folder is swept on its own first save.
  SaveFileBytes(b + "/One.sta", "1");
  EXPECT_EQ(listed[b], 1);

  // Asked for, a sweep reads the folder again.
  EXPECT_EQ(SweepLeftoverTemporaries(a), 1);
  EXPECT_EQ(listed[a], 2);
  EXPECT_FALSE(std::filesystem::exists(leftover));

  // A folder that could not be read counts as unswept: the next save tries again.
  failing = c;
  SaveFileBytes(c + "/One.sta", "1");
  failing.clear();
  SaveFileBytes(c + "/Two.sta", "2");
  SaveFileBytes(c + "/Three.sta", "3");
  EXPECT_EQ(listed[c], 2);
  EXPECT_EQ(ReadBytes(c + "/Three.sta"), "3");
  TAppContext::Instance().Install(std::unique_ptr<TFileFaults>());
}

// A file system without such locks (some network ones) refuses the temporary file's lock:
// the save goes on without it, both for the operator's saves and the remote ones, and a
// later failure still names its own cause and takes the temporary file away.
TEST(SafeSave, AFileSystemWithoutLocksStillSaves) {
  using TSave = void (*)(const TTempDir&, const std::string&, std::string_view);
  const std::pair<const char*, TSave> saves[] = {
      {"operator", [](const TTempDir&, const std::string& path, std::string_view bytes) { SaveFileBytes(path, bytes); }},
      {"remote", [](const TTempDir& dir, const std::string& path, std::string_view bytes) {
         SaveRemoteFileBytes(dir.Root.string(), path, bytes);
       }}};
  for (const auto& [kind, save] : saves) {
    for (const int lockError : {ENOLCK, EOPNOTSUPP, EINVAL, EBADF}) {
      SCOPED_TRACE(std::string(kind) + " " + std::strerror(lockError));
      TTempDir dir;
      const std::string path = dir.Path("State.sta");
      WriteBytes(path, "old");
      auto faults = std::make_unique<TFileFaults>();
      faults->Inject = [lockError](TFileStep step, const std::string&) { return step == TFileStep::Lock ? lockError : 0; };
      TAppContext::Instance().Install(std::move(faults));
      save(dir, path, "new");
      EXPECT_EQ(ReadBytes(path), "new");
      EXPECT_EQ(dir.Entries(), std::vector<std::string>{"State.sta"});

      auto both = std::make_unique<TFileFaults>();
      both->Inject = [lockError](TFileStep step, const std::string&) {
        return step == TFileStep::Lock ? lockError : step == TFileStep::Write ? ENOSPC : 0;
      };
      TAppContext::Instance().Install(std::move(both));
      try {
        save(dir, path, "never");
        ADD_FAILURE() << "no error";
      } catch (const EFileError& e) {
        EXPECT_EQ(e.ErrorCode, ENOSPC);
      }
      EXPECT_EQ(ReadBytes(path), "new");
      EXPECT_EQ(dir.Entries(), std::vector<std::string>{"State.sta"});
      TAppContext::Instance().Install(std::unique_ptr<TFileFaults>());
    }
  }
}

TEST(FileRead, MissingFoldersAndFailures) {
  TTempDir dir;
  WriteBytes(dir.Path("a.dat"), std::string("x\0y", 3));
  EXPECT_EQ(ReadFileBytes(dir.Path("a.dat")), std::string("x\0y", 3));
  EXPECT_FALSE(ReadFileBytes(dir.Path("none.dat")));
  EXPECT_FALSE(ReadFileBytes(dir.Root.string()));
  EXPECT_FALSE(ReadFileBytes(dir.Path("a.dat/below")));

  for (TFileStep step : {TFileStep::Open, TFileStep::Read}) {
    FailStep(step, EACCES);
    EXPECT_THROW(ReadFileBytes(dir.Path("a.dat")), EFileError);
    TAppContext::Instance().Reset();
  }
}

// A buffer moved from, by construction or assignment, is empty: no size over no storage,
// and it takes new bytes as a new one does; the one moved to holds the bytes.
TEST(ByteBuffer, AMoveLeavesTheSourceEmpty) {
  for (const bool assign : {false, true}) {
    TByteBuffer source;
    source.Append("abc", 3);
    TByteBuffer target;
    target.Append("old", 3);
    if (assign) {
      target = std::move(source);
    } else {
      TByteBuffer made(std::move(source));
      target = std::move(made);
    }
    EXPECT_EQ(target.View(), "abc") << assign;
    EXPECT_EQ(source.Size(), 0u) << assign;
    EXPECT_EQ(source.Capacity(), 0u) << assign;
    EXPECT_EQ(source.Data(), nullptr) << assign;
    source.Append("xy", 2);
    EXPECT_EQ(source.View(), "xy") << assign;
  }
}

// The file read into storage that is not zeroed first gives the bytes the string read
// gives, also for a file longer than its length told at the open (one of /proc tells 0, so
// all of it comes through the read's buffer), and refuses the same files.
TEST(FileRead, BothStoragesReadTheSameBytes) {
  TTempDir dir;
  std::string large(200001, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 26);
  const struct {
    const char* Name;
    std::string Bytes;
  } files[] = {{"empty", ""}, {"small", std::string("x\0y", 3)}, {"large", large}};
  for (const auto& f : files) {
    WriteBytes(dir.Path(f.Name), f.Bytes);
    const std::optional<TByteBuffer> buffer = ReadFileBuffer(dir.Path(f.Name));
    ASSERT_TRUE(buffer) << f.Name;
    EXPECT_EQ(buffer->View(), f.Bytes) << f.Name;
    EXPECT_EQ(ReadFileBytes(dir.Path(f.Name)), f.Bytes) << f.Name;
  }
  const std::string told = "/proc/self/cmdline";
  const std::optional<std::string> bytes = ReadFileBytes(told);
  ASSERT_TRUE(bytes);
  ASSERT_FALSE(bytes->empty());
  const std::optional<TByteBuffer> buffer = ReadFileBuffer(told);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->View(), *bytes);
  // Over the bound as it grows past the length told: refused by both.
  EXPECT_THROW(ReadFileBytes(told, bytes->size() - 1), EFileError);
  EXPECT_THROW(ReadFileBuffer(told, bytes->size() - 1), EFileError);
  EXPECT_TRUE(ReadFileBuffer(told, bytes->size()));

  EXPECT_FALSE(ReadFileBuffer(dir.Path("none.dat")));
  EXPECT_FALSE(ReadFileBuffer(dir.Root.string()));
  for (TFileStep step : {TFileStep::Open, TFileStep::Read}) {
    FailStep(step, EACCES);
    EXPECT_THROW(ReadFileBuffer(dir.Path("small")), EFileError);
    TAppContext::Instance().Reset();
  }
}

// What a caller that refuses a missing file learns from the read itself: only a name with
// nothing behind it (or a folder) reads as nothing; anything else is read, or refused with
// what is wrong with it. Beneath a remote scope the name resolves inside the root.
TEST(FileRead, OnlyNothingOrAFolderReadsAsMissing) {
  TTempDir dir;
  const std::string root = dir.Path("root/");
  std::filesystem::create_directories(root + "sub");
  WriteBytes(root + "a.dat", "x");
  WriteBytes(root + "empty.dat", "");
  WriteBytes(dir.Path("outside.dat"), "x");
  std::string why;
  ASSERT_TRUE(MakeSpecialFile(TSpecialFile::Fifo, root + "fifo", why)) << why;
  std::filesystem::create_symlink(root + "a.dat", root + "link.dat");
  std::filesystem::create_symlink(root + "gone.dat", root + "dangling.dat");
  std::filesystem::create_symlink(dir.Path("outside.dat"), root + "out.dat");
  enum TRead { Bytes, Missing, Refused };
  struct TCase {
    const char* Name;
    bool Scoped;
    TRead Read;
  };
  const TCase cases[] = {
      {"a.dat", false, Bytes},       {"empty.dat", false, Bytes},    {"fifo", false, Refused},
      {"link.dat", false, Bytes},    {"out.dat", false, Bytes},      {"none.dat", false, Missing},
      {"dangling.dat", false, Missing}, {"sub", false, Missing},     {"a.dat/below", false, Missing},
      {"a.dat", true, Bytes},        {"out.dat", true, Refused},     {"none.dat", true, Missing},
      {"sub", true, Missing},        {"sub/none.dat", true, Missing},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + (c.Scoped ? " scoped" : ""));
    std::optional<TRemoteFileScope> scope;
    if (c.Scoped) scope.emplace(root);
    const std::string path = root + c.Name;
    switch (c.Read) {
      case Bytes:
        EXPECT_TRUE(ReadFileBuffer(path).has_value());
        break;
      case Missing:
        EXPECT_FALSE(ReadFileBuffer(path).has_value());
        break;
      case Refused:
        EXPECT_THROW(ReadFileBuffer(path), EFileError);
        break;
    }
  }
  // A name the system cannot look at is no missing file either: the reader tells why.
  FailStep(TFileStep::Open, EACCES);
  EXPECT_THROW(ReadFileBuffer(root + "none.dat"), EFileError);
  TAppContext::Instance().Reset();
  // The refusal of a missing file names the path, in the operator's words.
  for (const bool english : {false, true}) {
    auto lang = std::make_unique<TLang>();
    lang->UsesEnglish = english ? 1 : 0;
    TAppContext::Instance().Install(std::move(lang));
    try {
      ThrowFileMissing(root + "none.dat");
    } catch (const EFileMissing& e) {
      EXPECT_EQ(std::string(e.what()), std::string(english ? "Cannot read file \"" : "Не удалось прочитать файл \"") +
                                           root + "none.dat\": " + std::strerror(ENOENT));
      EXPECT_EQ(e.ErrorCode, ENOENT);
    }
    TAppContext::Instance().Reset();
  }
}

TEST(FileDelete, MissingIsFineAFailureThrows) {
  TTempDir dir;
  WriteBytes(dir.Path("a.dat"), "x");
  DeleteFileIfExists(dir.Path("a.dat"));
  DeleteFileIfExists(dir.Path("a.dat"));
  EXPECT_TRUE(dir.Entries().empty());

  WriteBytes(dir.Path("b.dat"), "x");
  FailStep(TFileStep::Remove, EPERM);
  EXPECT_THROW(DeleteFileIfExists(dir.Path("b.dat")), EFileError);
  EXPECT_EQ(ReadBytes(dir.Path("b.dat")), "x");
}

}  // namespace

// A save made in pieces through one reused buffer: the same bytes, the same failure
// behaviour at every step, and a writer that fails part way leaves no file behind.
TEST(SafeSave, PiecesFromAReusedBufferMakeTheSameFile) {
  TTempDir dir;
  const std::string path = dir.Path("Data.s2p");
  WriteBytes(path, "old content\r\n");
  std::string buffer;
  int piece = 0;
  SaveFilePieces(path, [&]() -> std::string_view {
    if (piece == 3) return {};
    buffer.assign(static_cast<std::size_t>(70000 + piece), static_cast<char>('a' + piece));
    ++piece;
    return buffer;
  });
  EXPECT_EQ(ReadBytes(path), std::string(70000, 'a') + std::string(70001, 'b') + std::string(70002, 'c'));

  const std::pair<TFileStep, int> faults[] = {{TFileStep::Write, ENOSPC}, {TFileStep::Flush, EIO}};
  for (const auto& [step, error] : faults) {
    FailStep(step, error);
    bool given = false;
    EXPECT_THROW(SaveFilePieces(path, [&] { return std::exchange(given, true) ? std::string_view() : "new"; }),
                 EFileError);
    TAppContext::Instance().Reset();
  }
  struct TWriterFailed {};
  EXPECT_THROW(SaveFilePieces(path, []() -> std::string_view { throw TWriterFailed(); }), TWriterFailed);
  int calls = 0;
  EXPECT_THROW(SaveFilePieces(path, [&]() -> std::string_view {
                 if (++calls == 2) throw TWriterFailed();
                 return "first piece";
               }),
               TWriterFailed);
  EXPECT_EQ(ReadBytes(path), std::string(70000, 'a') + std::string(70001, 'b') + std::string(70002, 'c'));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Data.s2p"});
}

// A save under a bound writes a file of the bound's size and refuses one byte more by every
// way of saving, naming the whole size and the bound, and keeps the old file; pieces past
// the bound are counted, not written. The innermost bound counts, and none outside them.
TEST(SafeSave, ASaveOverItsBoundIsRefusedAndTheOldFileKept) {
  constexpr std::uint64_t bound = 1000;
  auto english = std::make_unique<TLang>();
  english->UsesEnglish = 1;
  TAppContext::Instance().Install(std::move(english));
  TTempDir dir;
  const std::string root = dir.Root.string();
  const std::string path = dir.Path("State.sta");
  // Each way saves `size` bytes in pieces of at most 300.
  struct Way {
    const char* Name;
    void (*Save)(const std::string& root, const std::string& path, std::size_t size);
  };
  const Way ways[] = {
      {"whole", [](const std::string&, const std::string& p, std::size_t size) { SaveFileBytes(p, std::string(size, 'n')); }},
      {"pieces",
       [](const std::string&, const std::string& p, std::size_t size) {
         std::string buffer;
         std::size_t left = size;
         SaveFilePieces(p, [&]() -> std::string_view {
           buffer.assign(std::min<std::size_t>(left, 300), 'n');
           left -= buffer.size();
           return buffer;
         });
       }},
      {"remote", [](const std::string& r, const std::string& p, std::size_t size) {
         SaveRemoteFileBytes(r, p, std::string(size, 'n'));
       }},
  };
  auto refusal = [&](std::uint64_t size, std::uint64_t max) {
    return "Cannot write file \"" + path + "\": the file would hold " + std::to_string(size) +
           " bytes, more than the " + std::to_string(max) + " bytes this kind of file may hold";
  };
  // The message of the refused save of `size` bytes by `way`, empty when it was saved.
  auto save = [&](const Way& way, std::size_t size) -> std::string {
    try {
      way.Save(root, path, size);
      return {};
    } catch (const EFileError& e) {
      EXPECT_EQ(e.Path, path);
      EXPECT_EQ(e.ErrorCode, EFBIG);
      return e.what();
    }
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.Name);
    WriteBytes(path, "old");
    {
      const TSaveBound outer(2 * bound);
      {
        const TSaveBound inner(bound);
        EXPECT_EQ(save(way, bound + 1), refusal(bound + 1, bound));
        EXPECT_EQ(save(way, 2 * bound), refusal(2 * bound, bound));
        EXPECT_EQ(ReadBytes(path), "old");
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"State.sta"});
        EXPECT_EQ(save(way, bound), "");
        EXPECT_EQ(ReadBytes(path), std::string(bound, 'n'));
      }
      EXPECT_EQ(save(way, 2 * bound + 1), refusal(2 * bound + 1, 2 * bound));
      EXPECT_EQ(save(way, bound + 1), "");
    }
    EXPECT_EQ(save(way, 3 * bound), "");
    EXPECT_EQ(ReadBytes(path), std::string(3 * bound, 'n'));
  }

  // Bytes a test adds count as written: a small file reaches the bound.
  auto faults = std::make_unique<TFileFaults>();
  faults->BoundedSaveExtraBytes = bound - 10;
  TAppContext::Instance().Install(std::move(faults));
  WriteBytes(path, "old");
  {
    const TSaveBound bounded(bound);
    EXPECT_EQ(save(ways[0], 11), refusal(bound + 1, bound));
    EXPECT_EQ(ReadBytes(path), "old");
    EXPECT_EQ(save(ways[0], 10), "");
    EXPECT_EQ(ReadBytes(path), std::string(10, 'n'));
  }
  EXPECT_EQ(save(ways[0], 11), "");  // no bound: nothing added
  TAppContext::Instance().Install(std::unique_ptr<TFileFaults>());

  auto lang = std::make_unique<TLang>();
  lang->UsesEnglish = 0;
  TAppContext::Instance().Install(std::move(lang));
  {
    const TSaveBound bounded(bound);
    EXPECT_EQ(save(ways[0], bound + 1), "Не удалось записать файл \"" + path + "\": файл занял бы 1001 байт, больше "
                                        "допустимых 1000 байт для файлов этого вида");
  }
  TAppContext::Instance().Reset();
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"State.sta"});
}
