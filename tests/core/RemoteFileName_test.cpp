// Remote file names resolve inside the data root, whatever form the controller writes.

#include "core/RemoteFileName.h"

#include <gtest/gtest.h>

#include <string>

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
  EXPECT_TRUE(MapRemoteFileName("/r", std::string("a\0b", 3)).Refused());
  EXPECT_TRUE(MapRemoteFileName("/r", std::string("C:\\a\0", 5)).Refused());
}

}  // namespace
