#pragma once
// Helpers shared by the fuzz targets.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

// A broken property is a fault like a crash: abort, so that libFuzzer keeps the input and
// the replay fails.
inline void FuzzCheck(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// The whole file, replaced by the bytes; a write that fails is a broken check.
inline void WriteFuzzFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FuzzCheck(static_cast<bool>(out), "cannot write the scratch file");
}

inline std::string ReadFuzzFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One scratch folder per process for targets that go through files, removed at exit. It
// lies in memory where the system offers it: every save flushes to disk, which would
// otherwise bound the fuzzer to a few hundred inputs a second.
class TFuzzFolder {
 public:
  static const TFuzzFolder& Instance() {
    static const TFuzzFolder folder;
    return folder;
  }
  std::string Path(const std::string& name) const { return (Root / name).string(); }

 private:
  TFuzzFolder() {
    std::error_code error;
    const std::filesystem::path memory = "/dev/shm";
    const std::filesystem::path base =
        std::filesystem::is_directory(memory, error) ? memory : std::filesystem::temp_directory_path();
    std::string pattern = (base / "kvezo-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    Root = pattern;
  }
  ~TFuzzFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Root, ignored);
  }
  std::filesystem::path Root;
};
