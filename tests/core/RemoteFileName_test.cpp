// Remote file names resolve inside the data root, whatever form the controller writes and
// whatever links the data folder holds.

#include "core/RemoteFileName.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/FileIO.h"
#include "core/Lang.h"
#include "tests/support/TempDir.h"

namespace {

using Kind = TRemoteFileName::TKind;

struct Case {
  const char* Name;
  Kind Expected;
  const char* Path;
};

TEST(RemoteFileName, NamesMapIntoTheRoot) {
  const std::string root = "/data/root/";
  const Case cases[] = {
      {"x.bin", Kind::Bare, "x.bin"},
      {"", Kind::Bare, ""},
      {"a.b.c", Kind::Bare, "a.b.c"},
      {"...", Kind::Bare, "..."},
      {"C:\\x.bin", Kind::Mapped, "/data/root/x.bin"},
      {"c:x.bin", Kind::Mapped, "/data/root/x.bin"},
      {"D:\\Data\\Test", Kind::Mapped, "/data/root/Data/Test"},
      {"Data\\Test.sta", Kind::Mapped, "/data/root/Data/Test.sta"},
      {"/etc/passwd", Kind::Mapped, "/data/root/etc/passwd"},
      {"//a///b/./c", Kind::Mapped, "/data/root/a/b/c"},
      {"a/../b", Kind::Mapped, "/data/root/b"},
      {"a\\b\\..\\..\\c", Kind::Mapped, "/data/root/c"},
      {"State\\", Kind::Mapped, "/data/root/State/"},
      {"C:\\", Kind::Mapped, "/data/root/"},
      {"C:", Kind::Mapped, "/data/root/"},
      {"./x", Kind::Mapped, "/data/root/x"},
      {"..", Kind::Refused, ""},
      {"..\\out", Kind::Refused, ""},
      {"../out", Kind::Refused, ""},
      {"C:\\..\\x", Kind::Refused, ""},
      {"a/../../x", Kind::Refused, ""},
      {"/..", Kind::Refused, ""},
      {"1:x", Kind::Bare, "1:x"},
  };
  for (const Case& c : cases) {
    const TRemoteFileName mapped = MapRemoteFileName(root, c.Name);
    EXPECT_EQ(mapped.Kind, c.Expected) << c.Name;
    if (c.Expected != Kind::Refused) {
      EXPECT_EQ(mapped.Path, c.Path) << c.Name;
    }
  }
}

TEST(RemoteFileName, ARootWithoutSlashAndANul) {
  EXPECT_EQ(MapRemoteFileName("/r", "a\\b").Path, "/r/a/b");
  // Where a name lies: a bare one in the root itself, with or without the root's slash.
  for (const std::string root : {"/r", "/r/"}) {
    EXPECT_EQ(RemoteFilePath(root, MapRemoteFileName(root, "x.bin")), "/r/x.bin") << root;
    EXPECT_EQ(RemoteFilePath(root, MapRemoteFileName(root, "C:\\x.bin")), "/r/x.bin") << root;
  }
  EXPECT_TRUE(MapRemoteFileName("/r", std::string("a\0b", 3)).Refused());
  EXPECT_TRUE(MapRemoteFileName("/r", std::string("C:\\a\0", 5)).Refused());
}

}  // namespace

TEST(RemoteFileName, ControlCharactersAreRefused) {
  for (const std::string& name : {std::string("a\nb"), std::string("a\rb"), std::string("x\x01"), std::string("\x1f"),
                                 std::string("C:\\a\tb"), std::string("x\x7f.sta"), std::string("/a\nb/c")}) {
    EXPECT_TRUE(MapRemoteFileName("/r", name).Refused()) << name;
  }
  // The refusal names the first control character, the name quoted as the user's text.
  EXPECT_EQ(MapRemoteFileName("/r", "a\x1B[1m\x7F").ControlByte, 0x1B);
  EXPECT_EQ(MapRemoteFileName("/r", "../up").ControlByte, -1);
  TLang language;
  TAppContext::Instance().Attach<TLang>(&language);
  for (const unsigned char english : {0, 1}) {
    language.UsesEnglish = english;
    const TEnglishWords words;
    const std::string reason = ControlCharacterRefusal(
        "a\x01"
        "b",
        0x01);
    EXPECT_EQ(reason, english ? "Cannot use file \"a\x01"
                                "b\": the name holds the control character \\x01"
                              : "\u041d\u0435\u043b\u044c\u0437\u044f \u0438\u0441\u043f\u043e\u043b\u044c"
                                "\u0437\u043e\u0432\u0430\u0442\u044c \u0444\u0430\u0439\u043b \"a\x01"
                                "b\": \u0432 \u0438\u043c\u0435\u043d\u0438 \u0435\u0441\u0442\u044c "
                                "\u0443\u043f\u0440\u0430\u0432\u043b\u044f\u044e\u0449\u0438\u0439 "
                                "\u0441\u0438\u043c\u0432\u043e\u043b \\x01");
    EXPECT_EQ(words.InEnglish(reason),
              "Cannot use file \"a\x01"
              "b\": the name holds the control character \\x01");
  }
  TAppContext::Instance().Attach<TLang>(nullptr);
  // Bytes above DEL are letters of UTF-8 names.
  EXPECT_EQ(MapRemoteFileName("/r", "\xd0\xa4\xd0\xb0\xd0\xb9\xd0\xbb").Path, "\xd0\xa4\xd0\xb0\xd0\xb9\xd0\xbb");
  EXPECT_EQ(MapRemoteFileName("/r", "a b~").Path, "a b~");
}

// A data root holding links out of it (absolute, relative, to a folder, to a file, a
// dangling one and a loop) and links that stay inside, resolved by the kernel's walk and
// by our own.
TEST(RemoteFileName, LinksAreFollowedOnlyWhileTheyStayInside) {
  TTempDir dir;
  const std::string root = dir.Path("root");
  const std::string outside = dir.Path("outside");
  std::filesystem::create_directories(root + "/sub/deep");
  std::filesystem::create_directories(outside);
  std::ofstream(outside + "/secret") << "s";
  std::ofstream(root + "/sub/f") << "f";
  std::filesystem::create_symlink(outside, root + "/away");
  std::filesystem::create_symlink("../outside", root + "/up");
  std::filesystem::create_symlink(outside + "/secret", root + "/secret");
  std::filesystem::create_symlink(outside + "/new", root + "/dangling");
  std::filesystem::create_symlink("sub/deep/../../..", root + "/climb");
  std::filesystem::create_symlink("sub", root + "/inner");
  std::filesystem::create_symlink("../f", root + "/sub/deep/tofile");
  std::filesystem::create_symlink("loop", root + "/loop");
  std::filesystem::create_symlink("../root/sub", root + "/roundabout");
  struct TCase {
    const char* Name;
    bool Inside;
  };
  const TCase cases[] = {
      {"away/x", false},       {"away", false},          {"up/secret", false},   {"secret", false},
      {"dangling", false},     {"climb/outside", false}, {"loop", false},
      {"sub/f", true},         {"inner/f", true},        {"inner/new", true},    {"sub/deep/tofile", true},
      {"missing/more/x", true}, {"", true},              {"sub/", true},         {"roundabout/f", false},
  };
  for (const bool walk : {false, true}) {
    UseComponentWalkForRemoteNames(walk);
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (walk ? " (walk)" : ""));
      EXPECT_EQ(InsideDataRoot(root, root + "/" + c.Name), c.Inside);
      EXPECT_EQ(ResolveRemoteFileName(root, std::string("C:\\") + c.Name).Refused(), !c.Inside);
    }
    EXPECT_FALSE(InsideDataRoot(root, outside + "/secret"));
    // The file system's ".." after a link is the link's; a remote name's ".." is taken
    // back as text before anything is looked at.
    EXPECT_FALSE(InsideDataRoot(root, root + "/away/../sub"));
    EXPECT_FALSE(ResolveRemoteFileName(root, "C:\\away\\..\\sub").Refused());
    EXPECT_TRUE(ResolveRemoteFileName(root, "secret").Refused());  // a bare name lies in the root
    const int fd = OpenInsideDataRoot(root, root + "/inner/f", O_RDONLY);
    ASSERT_GE(fd, 0);
    char c = 0;
    EXPECT_EQ(::read(fd, &c, 1), 1);
    EXPECT_EQ(c, 'f');
    ::close(fd);
    EXPECT_EQ(OpenInsideDataRoot(root, root + "/secret", O_RDONLY), -1);
    EXPECT_EQ(errno, EXDEV);
  }
  UseComponentWalkForRemoteNames(false);
}

// A data root with a folder "sub" and a link "away" to a folder outside that holds "secret".
struct TRootWithWayOut {
  TRootWithWayOut() {
    std::filesystem::create_directories(Root + "/sub");
    std::filesystem::create_directories(Outside);
    std::ofstream(Outside + "/secret") << "s";
    std::filesystem::create_symlink(Outside, Root + "/away");
  }
  TTempDir Dir;
  std::string Root = Dir.Path("root");
  std::string Outside = Dir.Path("outside");
};

// The remote save writes inside through links that stay inside, replaces a link at the
// name instead of writing through it, and writes nothing through a folder link out.
TEST(RemoteFileName, RemoteSavesStayInside) {
  const TRootWithWayOut tree;
  const std::string& root = tree.Root;
  const std::string& outside = tree.Outside;
  std::filesystem::create_symlink(outside + "/secret", root + "/secret");
  std::filesystem::create_symlink("sub", root + "/inner");
  for (const bool walk : {false, true}) {
    UseComponentWalkForRemoteNames(walk);
    SaveRemoteFileBytes(root, root + "/inner/a", "inside");
    EXPECT_EQ(ReadFileBytes(root + "/sub/a"), "inside");
    try {
      SaveRemoteFileBytes(root, root + "/away/x", "escape");
      ADD_FAILURE() << "wrote through a link out of the root";
    } catch (const EFileError& e) {
      EXPECT_EQ(e.ErrorCode, EXDEV);
    }
    EXPECT_FALSE(std::filesystem::exists(outside + "/x"));
    EXPECT_THROW(SaveRemoteFileBytes(root, root + "/sub/", "folder"), EFileError);
  }
  UseComponentWalkForRemoteNames(false);
  SaveRemoteFileBytes(root, root + "/secret", "replaced");
  EXPECT_FALSE(std::filesystem::is_symlink(root + "/secret"));
  EXPECT_EQ(ReadFileBytes(root + "/secret"), "replaced");
  EXPECT_EQ(ReadFileBytes(outside + "/secret"), "s");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(root)) left.push_back(e.path().filename().string());
  EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const std::string& n) { return n.find(".tmp") != std::string::npos; }), 0);
}

// Inside a remote-file scope the plain file functions keep their meaning for links that
// stay inside (a save through a link at the name replaces its destination and keeps the
// link) and refuse every step that the file system would lead out of the root.
TEST(RemoteFileName, TheScopeKeepsInsideLinksAndRefusesTheWayOut) {
  const TRootWithWayOut tree;
  const std::string& root = tree.Root;
  const std::string& outside = tree.Outside;
  std::filesystem::create_symlink("sub/target", root + "/alias");
  const TRemoteFileScope scope(root);
  SaveFileBytes(root + "/alias", "through");
  EXPECT_TRUE(std::filesystem::is_symlink(root + "/alias"));
  EXPECT_EQ(ReadFileBytes(root + "/sub/target"), "through");
  EXPECT_TRUE(MakeFolder(root + "/sub/a/b", true));
  EXPECT_FALSE(MakeFolder(root + "/away/made", false));
  EXPECT_FALSE(MakeFolder(root + "/away/x/y", true));
  const auto errorOf = [](const auto& step) {
    try {
      step();
    } catch (const EFileError& e) {
      return e.ErrorCode;
    }
    return 0;
  };
  EXPECT_EQ(errorOf([&] { ReadFileBytes(root + "/away/secret"); }), EXDEV);
  EXPECT_EQ(errorOf([&] { SaveFileBytes(root + "/away/secret", "x"); }), EXDEV);
  EXPECT_EQ(errorOf([&] { DeleteFileIfExists(root + "/away/secret"); }), EXDEV);
  EXPECT_EQ(errorOf([&] { ReadFileBytes(outside + "/secret"); }), EXDEV);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(outside)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"secret"});
}
