#include "engine/link/FirmwareLoaders.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/DataFolders.h"
#include "core/FloatText.h"
#include "core/Lang.h"
#include "engine/link/Device.h"
#include "engine/link/FirmwareImage.h"
#include "engine/link/InstrumentConfig.h"
#include "engine/link/UsbLink.h"
#include "engine/link/UsbProtocol.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

bool Emulated() { return UsbTransport && UsbTransport->IsEmulation(); }

void Tell(std::string* problem, const std::string& text) {
  if (problem) *problem = text;
}

bool Missing(const TFirmwareImage& image, std::string* problem) {
  Tell(problem, image.Problem());
  return false;
}

bool Malformed(const TFirmwareImage& image, int lineNumber, std::string* problem) {
  Tell(problem, std::string(LangText("Line ", "Строка ")) + std::to_string(lineNumber) +
                    LangText(" of ", " файла ") + image.Origin() +
                    LangText(" is not valid.", " содержит ошибку."));
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of `digits` hexadecimal digits at `position`, or -1 when the text is shorter
// or holds another character there.
long HexAt(std::string_view text, std::size_t position, std::size_t digits) {
  if (position + digits > text.size()) return -1;
  long value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const int digit = HexDigit(text[position + i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// A line that holds exactly `digits` hexadecimal digits, blanks around them allowed.
long WholeHex(const std::string& line, std::size_t digits) {
  const std::string_view text = TrimBlanks(line);
  return text.size() == digits ? HexAt(text, 0, digits) : -1;
}

bool VendorOut(TUsbHandle handle, std::uint8_t request, std::uint16_t value, std::uint16_t index,
               TBytes data = {}) {
  return UsbVendorRequest(handle, request, value, nullptr, data.size(), data.empty() ? nullptr : data.data(),
                          TUsbDirection::Out, index);
}

// Numbered lines of an image.
class TLines {
 public:
  explicit TLines(TFirmwareImage& image) : Image(image) {}
  bool Next(std::string& line) {
    if (Image.ReadLine(line) == 0) return false;
    ++Number;
    return true;
  }
  int Number = 0;

 private:
  TFirmwareImage& Image;
};

// ---- Controller firmware ----

struct TAnchorRecord {
  std::uint16_t Address;
  TBytes Data;
};

bool ParseIntelHex(TFirmwareImage& image, std::vector<TAnchorRecord>& records, std::string* problem) {
  TLines lines(image);
  for (std::string line; lines.Next(line);) {
    if (line.size() < 8) break;  // the end of the download
    const long count = HexAt(line, 1, 2);
    const long address = HexAt(line, 3, 4);
    if (count < 0 || address < 0) return Malformed(image, lines.Number, problem);
    // Bytes past the end of the 16-bit address space have nowhere to go; found only while
    // sending, the record would leave the controller held in reset with half an image.
    if (address + count > 0x10000) return Malformed(image, lines.Number, problem);
    TAnchorRecord record{static_cast<std::uint16_t>(address), {}};
    for (long i = 0; i < count; ++i) {
      const long byte = HexAt(line, 9 + 2 * static_cast<std::size_t>(i), 2);
      if (byte < 0) return Malformed(image, lines.Number, problem);
      record.Data.push_back(static_cast<std::uint8_t>(byte));
    }
    records.push_back(std::move(record));
  }
  return true;
}

// ---- DSP boot records ----

struct TBootRecord {
  std::uint8_t Flag = 0;
  std::uint32_t Address = 0;
  int Words = 0;
  TBytes Data;  // Words x 4 bytes
  bool Sent() const { return Flag != 5; }
};

bool ParseBootRecords(TFirmwareImage& image, std::vector<TBootRecord>& records, std::string* problem) {
  TLines lines(image);
  std::string line;
  auto nextByte = [&](std::uint8_t& byte) {
    if (!lines.Next(line)) {
      Malformed(image, lines.Number + 1, problem);
      return false;
    }
    const long value = WholeHex(line, 2);
    if (value < 0) {
      Malformed(image, lines.Number, problem);
      return false;
    }
    byte = static_cast<std::uint8_t>(value);
    return true;
  };
  auto nextWord = [&](int bytes, std::uint32_t& word) {
    word = 0;
    for (int i = 0; i < bytes; ++i) {
      std::uint8_t byte = 0;
      if (!nextByte(byte)) return false;
      word |= static_cast<std::uint32_t>(byte) << (8 * i);
    }
    return true;
  };
  for (int skip = 0; skip < 2; ++skip) {
    if (!lines.Next(line)) return Malformed(image, lines.Number + 1, problem);
  }
  for (;;) {
    TBootRecord record;
    std::uint8_t ignored = 0;
    std::uint32_t count = 0;
    if (!nextByte(record.Flag) || !nextByte(ignored) || !nextWord(4, record.Address) || !nextWord(2, count)) {
      return false;
    }
    if (count > static_cast<std::uint32_t>(MaxBootRecordWords)) {
      Tell(problem, std::string(LangText("A record of ", "Запись файла ")) + image.Origin() +
                        LangText(" holds more than 2500 words (line ", " длиннее 2500 слов (строка ") +
                        std::to_string(lines.Number) + ").");
      return false;
    }
    record.Words = static_cast<int>(count);
    record.Data.assign(count * 4, 0);
    if (!(record.Flag & 4)) {
      for (std::uint8_t& byte : record.Data) {
        if (!nextByte(byte)) return false;
      }
    }
    const bool last = record.Flag & 2;
    records.push_back(std::move(record));
    if (last) return true;
  }
}

// The boot records of the program `name`; false, the problem told, when the program is
// missing or damaged.
bool ReadBootRecords(const std::string& name, std::vector<TBootRecord>& records, std::string* problem) {
  TFirmwareImage image(name);
  if (!image.Found()) return Missing(image, problem);
  return ParseBootRecords(image, records, problem);
}

// Walks the sent records in the pieces they travel in, in order: `piece` gets a piece's
// DSP address, its word count and its first byte, and false from it ends the walk.
template <class TPiece>
bool ForEachBootPiece(const std::vector<TBootRecord>& records, TPiece piece) {
  for (const TBootRecord& record : records) {
    if (!record.Sent()) continue;
    std::uint32_t address = record.Address;
    for (int done = 0; done < record.Words;) {
      const int words = std::min(BootRecordPieceWords, record.Words - done);
      if (!piece(address, words, record.Data.begin() + done * 4)) return false;
      address += static_cast<std::uint32_t>(words);
      done += words;
    }
  }
  return true;
}

// ---- DSP hex program ----

struct THexWrite {
  std::uint16_t Address;
  TBytes Words;  // 3 bytes each
};

bool ParseHexProgram(TFirmwareImage& image, std::vector<THexWrite>& writes, std::string* problem) {
  enum { Seeking, StartAddress, DataLines } state = Seeking;
  std::uint16_t address = 0;
  bool skipLine = false;
  TBytes gathered;
  auto flush = [&] {
    if (gathered.empty()) return;
    writes.push_back({address, gathered});
    address = static_cast<std::uint16_t>(address + gathered.size() / 3);
    gathered.clear();
  };
  TLines lines(image);
  for (std::string line; lines.Next(line);) {
    switch (state) {
      case Seeking:
        if (line.rfind("@PA", 0) == 0) state = StartAddress;
        break;
      case StartAddress: {
        const long value = WholeHex(line, 4);
        if (value < 0) return Malformed(image, lines.Number, problem);
        // Address 0 holds the start word, written last.
        skipLine = value == 0;
        address = static_cast<std::uint16_t>(value == 0 ? 1 : value);
        state = DataLines;
        break;
      }
      case DataLines: {
        if (line.rfind('#', 0) == 0) {
          flush();
          state = Seeking;
          break;
        }
        if (skipLine) {
          skipLine = false;
          break;
        }
        const long word = WholeHex(line, 6);
        if (word < 0) return Malformed(image, lines.Number, problem);
        gathered.push_back(static_cast<std::uint8_t>(word >> 16));
        gathered.push_back(static_cast<std::uint8_t>(word >> 8));
        gathered.push_back(static_cast<std::uint8_t>(word));
        if (gathered.size() == 3 * HexWordsPerWrite) flush();
        break;
      }
    }
  }
  // A block cut off before its closing line would lose its last words.
  if (state != Seeking) return Malformed(image, lines.Number + 1, problem);
  return true;
}

// ---- DSP boot stream ----

bool ParseBootStream(TFirmwareImage& image, TBytes& stream, std::string* problem) {
  TLines lines(image);
  for (std::string line; lines.Next(line);) {
    const std::string_view text = TrimBlanks(line);
    const bool prefixed = text.size() == 4 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const long byte = prefixed ? HexAt(text, 2, 2) : -1;
    if (byte < 0) return Malformed(image, lines.Number, problem);
    stream.push_back(static_cast<std::uint8_t>(byte));
  }
  return true;
}

}  // namespace

bool LoadControllerFirmware(TUsbHandle handle, const std::string& name, std::string* problem) {
  if (Emulated()) {
    UsbTransport->MarkFirmwareLoaded();
    return true;
  }
  return DownloadControllerFirmware(handle, name, problem);
}

bool DownloadControllerFirmware(TUsbHandle handle, const std::string& name, std::string* problem) {
  TFirmwareImage image(name);
  if (!image.Found()) return Missing(image, problem);
  std::vector<TAnchorRecord> records;
  if (!ParseIntelHex(image, records, problem)) return false;
  std::size_t total = 0;
  for (const TAnchorRecord& record : records) total += record.Data.size();
  // An image without a data byte would only stop and restart the controller.
  if (total == 0) {
    Tell(problem, std::string(LangText("Firmware image ", "Образ микропрограммы ")) + image.Origin() +
                      LangText(" holds no data.", " не содержит данных."));
    return false;
  }
  if (!UsbSetCpuReset(handle, 1)) return false;
  for (const TAnchorRecord& record : records) {
    if (!UsbAnchorDownload(handle, record.Data.data(), record.Data.size(), record.Address)) return false;
  }
  return UsbSetCpuReset(handle, 0);
}

bool LoadDspProgram(TUsbHandle handle, const std::string& name, std::string* problem) {
  if (Emulated()) return true;
  // The row's kind of DSP image picks the loader, the controller only the format within a
  // kind: a boot stream fed to the record parser, or a row without a DSP program fed to the
  // hex loader, could only fail.
  switch (Device ? Device->DspKind : 1) {
    case 0:  // nothing to load
      return true;
    case 2:
      // The stream boots the DSP only before re-enumeration, through the cold controller;
      // the warm one has no way to take it again, so the running program stays, and the
      // caller's init request sets the measurement hardware up afresh.
      return true;
    default:
      return Device && Device->IsFX2 ? LoadDspBootRecords(handle, name, problem)
                                     : LoadDspHexProgram(handle, name, problem);
  }
}

bool LoadDspBootRecords(TUsbHandle handle, const std::string& name, std::string* problem) {
  std::vector<TBootRecord> records;
  if (!ReadBootRecords(name, records, problem)) return false;
  if (!VendorOut(handle, vrDspBootBegin, 0, 0)) return false;
  auto write = [handle](std::uint32_t address, int words, TBytes::const_iterator first) {
    return VendorOut(handle, vrDspWrite, static_cast<std::uint16_t>(address), static_cast<std::uint16_t>(words),
                     TBytes(first, first + words * 4));
  };
  return ForEachBootPiece(records, write) && VerifyDspBootRecords(handle, name, problem) && VendorOut(handle, vrDspStart, 0, 0);
}

bool VerifyDspBootRecords(TUsbHandle handle, const std::string& name, std::string* problem) {
  std::vector<TBootRecord> records;
  if (!ReadBootRecords(name, records, problem)) return false;
  auto compare = [handle](std::uint32_t address, int words, TBytes::const_iterator first) {
    TBytes readBack(static_cast<std::size_t>(words) * 4);
    int transferred = 0;
    return UsbVendorRequest(handle, vrDspRead, static_cast<std::uint16_t>(address), &transferred, readBack.size(),
                            readBack.data(), TUsbDirection::In, static_cast<std::uint16_t>(words)) &&
           transferred == static_cast<int>(readBack.size()) && std::equal(readBack.begin(), readBack.end(), first);
  };
  return ForEachBootPiece(records, compare);
}

bool LoadDspHexProgram(TUsbHandle handle, const std::string& name, std::string* problem) {
  TFirmwareImage image(name);
  if (!image.Found()) return Missing(image, problem);
  std::vector<THexWrite> writes;
  if (!ParseHexProgram(image, writes, problem)) return false;
  if (!VendorOut(handle, vrDspBootBegin, 0, 0)) return false;
  for (const THexWrite& write : writes) {
    if (!VendorOut(handle, vrDspWrite, static_cast<std::uint16_t>(write.Words.size() / 3), write.Address,
                   write.Words)) {
      return false;
    }
  }
  const std::array<std::uint8_t, 3> start = CurrentInstrumentConfig().DspStartWord();
  return VendorOut(handle, vrDspWrite, 1, 0, TBytes(start.begin(), start.end()));
}

std::string DefaultBootStreamFile() { return GetExeFolder() + "dsp9281.ldr"; }

bool LoadDspBootStream(TUsbHandle handle, const std::string& name, std::string* problem,
                       const std::string& preferredFile) {
  if (Emulated()) {
    UsbTransport->MarkFirmwareLoaded();
    return true;
  }
  std::error_code ec;
  TFirmwareImage image = !preferredFile.empty() && std::filesystem::is_regular_file(preferredFile, ec)
                             ? TFirmwareImage::FromFile(preferredFile)
                             : TFirmwareImage(name);
  if (!image.Found()) return Missing(image, problem);
  TBytes stream;
  if (!ParseBootStream(image, stream, problem)) return false;
  if (stream.empty()) {
    Tell(problem, std::string(LangText("Firmware image ", "Образ микропрограммы ")) + image.Origin() +
                      LangText(" holds no data.", " не содержит данных."));
    return false;
  }
  // The piece's offset travels in 16 bits; a stream of 65536 bytes or more would put a
  // piece (or its end write) at offset 0 again, which the box takes for a new start.
  if (stream.size() >= 0x10000) {
    Tell(problem, std::string(LangText("Firmware image ", "Образ микропрограммы ")) + image.Origin() +
                      LangText(" holds ", " содержит ") + std::to_string(stream.size()) +
                      LangText(" bytes; a boot stream must be shorter than 65536 bytes.",
                               " байт; поток загрузки должен быть короче 65536 байт."));
    return false;
  }
  // The box is told of no end: it takes the first piece shorter than a whole one as the
  // last, as USB transfers end. A stream of whole pieces therefore ends with an empty write
  // at its end offset.
  for (std::size_t offset = 0;; offset += BootStreamPieceBytes) {
    const std::size_t length = std::min<std::size_t>(BootStreamPieceBytes, stream.size() - offset);
    if (!VendorOut(handle, vrDspWrite, static_cast<std::uint16_t>(offset), static_cast<std::uint16_t>(length),
                   TBytes(stream.begin() + static_cast<std::ptrdiff_t>(offset),
                          stream.begin() + static_cast<std::ptrdiff_t>(offset + length)))) {
      return false;
    }
    if (length < BootStreamPieceBytes) break;
  }
  return true;
}
