#pragma once
// A firmware image by its resource name: a file of that name in the configured firmware
// folder when there is one, else the program's resource of that name. Images are text,
// read line by line by the resource reader's rules (runs of CR and LF end a line and are
// skipped, so no line is empty).

#include <string>

class TFirmwareImage {
 public:
  // Looks in the firmware folder of the current instrument configuration.
  explicit TFirmwareImage(const std::string& name);
  TFirmwareImage(const std::string& name, const std::string& folder);
  // Exactly this file; not found when it does not exist.
  static TFirmwareImage FromFile(const std::string& path);

  bool Found() const { return IsFound; }
  // Where the image came from: its file, or its resource name.
  const std::string& Origin() const { return From; }
  // Why it was not found: missing (naming the image and the folder searched) or unreadable.
  const std::string& Problem() const { return Why; }

  // The next line, its length returned; 0 at the end, with `line` left as it was.
  int ReadLine(std::string& line);
  void Rewind() { Position = 0; }

 private:
  TFirmwareImage() = default;
  bool LoadFile(const std::string& path);

  std::string Bytes;
  std::size_t Position = 0;
  bool IsFound = false;
  std::string From;
  std::string Why;
};
