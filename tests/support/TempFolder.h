/*
 * Makes a uniquely named folder for the object's lifetime and joins names to it by plain string
 * concatenation; free helpers write, read and probe files by path.
 */
#pragma once
// A fresh folder below the temporary folder, removed with everything in it at the end.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

class TTempFolder {
 public:
  TTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvezo-test-XXXXXX").string();
    // A throw here skips the destructor, and no folder exists yet to remove.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    // The slash lets operator/ append a name directly.
    Path = pattern + "/";
  }
  ~TTempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  // The folder, ending with "/".
  const std::string& operator()() const { return Path; }
  std::string operator/(const std::string& name) const { return Path + name; }

 private:
  std::string Path;
};

inline void WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A missing or empty file adds nothing, so the result is an empty string.
  text << in.rdbuf();
  return text.str();
}

inline bool PathExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}
