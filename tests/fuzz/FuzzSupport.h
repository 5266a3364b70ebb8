#pragma once
// Helpers shared by the fuzz targets.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// A broken property is a fault like a crash: abort, so that libFuzzer keeps the input and
// the replay fails.
inline void FuzzCheck(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// One scratch folder per process for targets that go through files, removed at exit.
class TFuzzFolder {
 public:
  static const TFuzzFolder& Instance() {
    static const TFuzzFolder folder;
    return folder;
  }
  std::string Path(const std::string& name) const { return (Root / name).string(); }

 private:
  TFuzzFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvezo-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    Root = pattern;
  }
  ~TFuzzFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Root, ignored);
  }
  std::filesystem::path Root;
};
