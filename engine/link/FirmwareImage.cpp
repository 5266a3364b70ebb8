/*
 * Loads a firmware text whole into memory, from a folder or else from the program's resources, and
 * hands it out line by line. Found tells whether loading worked. ReadLine moves Position through
 * the loaded bytes, and returns 0 at once when nothing was loaded.
 */
#include "engine/link/FirmwareImage.h"

#include <filesystem>

#include "core/Errors.h"
#include "core/FileIO.h"
#include "core/Lang.h"
#include "core/ResourceFile.h"
#include "engine/link/InstrumentConfig.h"

TFirmwareImage::TFirmwareImage(const std::string& name)
    : TFirmwareImage(name, CurrentInstrumentConfig().FirmwareFolder()) {}

TFirmwareImage::TFirmwareImage(const std::string& name, const std::string& folder) {
  // A name with a folder part could reach outside the firmware folder.
  const bool plainName = !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
  if (plainName) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec) && LoadFile(path)) return;
    // A file that exists but fails to read ends the search with its error, so that the built-in
    // image does not silently take its place.
    if (!Why.empty()) return;
  }
  const TResourceFile resource(name);
  if (resource.Size() > 0) {
    Bytes.assign(resource.Bytes());
    IsFound = true;
    From = name;
    return;
  }
  Why = std::string(LangText("Firmware image \"", "Образ микропрограммы \"")) + name +
        LangText("\" was found neither in ", "\" не найден ни в папке ") + folder +
        LangText(" nor among the program's resources.", ", ни среди ресурсов программы.");
}

TFirmwareImage TFirmwareImage::FromFile(const std::string& path) {
  TFirmwareImage image;
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) {
    image.LoadFile(path);
  } else {
    image.Why = std::string(LangText("File not found: ", "Файл не найден: ")) + path;
  }
  return image;
}

bool TFirmwareImage::LoadFile(const std::string& path) {
  try {
    const auto bytes = ReadFileBytes(path, MaxFirmwareImageFileBytes);
    if (!bytes) return false;
    Bytes = *bytes;
    IsFound = true;
    From = path;
    return true;
  } catch (const EFileError& error) {
    Why = error.what();
    return false;
  }
}

// Breaks are skipped before a line, not after it: "AB\r\n\r\nC" gives 2, then 1, then 0. As no
// line is empty, 0 can only mean the end.
int TFirmwareImage::ReadLine(std::string& line) {
  auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
  while (Position < Bytes.size() && isBreak(Bytes[Position])) ++Position;
  if (Position >= Bytes.size()) return 0;
  const std::size_t start = Position;
  while (Position < Bytes.size() && !isBreak(Bytes[Position])) ++Position;
  line.assign(Bytes, start, Position - start);
  return static_cast<int>(line.size());
}
