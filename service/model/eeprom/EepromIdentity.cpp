/*
 * Translates between the dialog's item and serial text and the 16-byte identity record, and moves
 * that record to and from the EEPROM. Reading goes from ReadIdentityRecord through DecodeIdentity,
 * which treats a short read as no record at all. Writing goes from BuildIdentityRecord, which
 * touches no hardware, to WriteIdentityRecord, which succeeds only if the same 16 bytes read back.
 * The ids come from the device configuration and only the releases from the item table.
 */
#include "service/model/eeprom/EepromIdentity.h"

#include <algorithm>
#include <cstdio>

#include "core/TextCodec.h"
#include "engine/link/Device.h"
#include "engine/sweep/Scanner.h"
#include "service/model/eeprom/EepromWriter.h"

namespace {

constexpr std::uint8_t BootRecordMarker = 0xC0;
constexpr std::uint8_t ConfigurationByte = 0x01;
// Byte layout: 0 marker, 1-2 vendor, 3-4 product, 5-6 release, 7 configuration, 8-15 serial.
constexpr std::size_t SerialOffset = 8;
constexpr std::size_t SerialLength = 8;

std::uint16_t RecordWord(const TIdentityRecord& r, std::size_t offset) {
  // Low byte first: 0x00 followed by 0x01 gives 0x0100.
  return static_cast<std::uint16_t>(r[offset] | (r[offset + 1] << 8));
}

void PutRecordWord(TIdentityRecord& r, std::size_t offset, std::uint16_t word) {
  r[offset] = static_cast<std::uint8_t>(word & 0xFF);
  r[offset + 1] = static_cast<std::uint8_t>(word >> 8);
}

// The row's cold ids from the installed device module, or from the configuration alone.
std::uint16_t ColdId(int row, int which) {
  TDevice local;
  const TDevice* device = Device.get();
  if (!device) device = &local;
  // 0 asks for the vendor id, any other value for the product id.
  switch (which) {
    case 0:
      return device->GetColdVendorId(row);
    default:
      return device->GetColdProductId(row);
  }
}

}  // namespace

std::string IdWordText(std::uint16_t word) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(word));
  return text;
}

std::optional<std::uint16_t> IdWordFromText(const std::string& text) {
  // The fixed length rules out overflow: four digits reach 0xFFFF at most. It also refuses the
  // empty texts IdentityItemIds returns for an unknown item.
  if (text.size() != 4) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return std::nullopt;
    // "01fF" runs through 0, 1, 0x1F and 0x1FF.
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<std::uint16_t>(value);
}

TIdentityIdTexts IdentityItemIds(int item) {
  if (item < 0 || item >= IdentityItemCount) return {};
  const TIdentityItem& entry = IdentityItems[item];
  return {IdWordText(ColdId(entry.Row, 0)), IdWordText(ColdId(entry.Row, 1)), IdWordText(entry.Release)};
}

std::string IdentitySerialBytes(const std::string& text) {
  // Converted first, so that the 8 counts stored bytes: a Cyrillic letter takes two bytes in UTF-8
  // but one here. " 42" gives "00000042" and "1234567890" gives "12345678". The result is exactly
  // 8 bytes long, which BuildIdentityRecord relies on when it copies it.
  std::string bytes = Utf8ToCp1251(text);
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!bytes.empty() && blank(bytes.back())) bytes.pop_back();
  bytes.erase(bytes.begin(), std::find_if_not(bytes.begin(), bytes.end(), blank));
  if (bytes.size() < SerialLength) bytes.insert(0, SerialLength - bytes.size(), '0');
  return bytes.substr(0, SerialLength);
}

TIdentityReading DecodeIdentity(std::span<const std::uint8_t> bytes) {
  TIdentityReading reading;
  if (bytes.size() < EepromMap::IdentitySize) return reading;
  TIdentityRecord record{};
  std::copy_n(bytes.begin(), record.size(), record.begin());
  // Set before the ids are matched, so a record with unknown ids can still be kept and written
  // back.
  reading.Record = record;
  if (RecordWord(record, 3) == ColdId(IdentityItems[0].Row, 1)) {
    const std::uint16_t release = RecordWord(record, 5);
    // Only the first three items share this product row, and their releases differ: 0x0200 selects
    // item 2. Item 3 has the same release as item 1, so the release alone could not tell them
    // apart.
    for (int item = 0; item < 3; ++item) {
      if (IdentityItems[item].Release == release) reading.Item = item;
    }
  }
  const auto serial = record.begin() + SerialOffset;
  // A serial that fills all 8 bytes has no NUL; the search then ends at the field's end.
  const auto end = std::find(serial, serial + SerialLength, std::uint8_t{0});
  reading.Serial = Cp1251ToUtf8(std::string(serial, end));
  return reading;
}

TIdentityReading ReadIdentityRecord(TScanner& scanner) {
  TIdentityRecord bytes{};
  const int got = scanner.ReadEEPROM(EepromMap::IdentityAddress, bytes);
  // A negative count becomes an empty span, which decodes like any other short read.
  return DecodeIdentity(std::span(bytes).first(static_cast<std::size_t>(std::max(got, 0))));
}

std::optional<TIdentityRecord> BuildIdentityRecord(int item, const std::string& serial,
                                                   const std::optional<TIdentityRecord>& lastRead,
                                                   std::string& error) {
  TIdentityRecord record{};
  if (item >= 0 && item < IdentityItemCount) {
    const TIdentityIdTexts ids = IdentityItemIds(item);
    const std::optional<std::uint16_t> vendor = IdWordFromText(ids.Vendor);
    const std::optional<std::uint16_t> product = IdWordFromText(ids.Product);
    const std::optional<std::uint16_t> release = IdWordFromText(ids.Release);
    if (!vendor || !product || !release) {
      error = "The model's USB ids are not four hexadecimal digits.";
      return std::nullopt;
    }
    record[0] = BootRecordMarker;
    PutRecordWord(record, 1, *vendor);
    PutRecordWord(record, 3, *product);
    PutRecordWord(record, 5, *release);
    record[7] = ConfigurationByte;
  } else if (lastRead) {
    // Keeps bytes 0 to 7 as they were read; the serial is replaced below in either case.
    std::copy_n(lastRead->begin(), SerialOffset, record.begin());
  } else {
    error = "The identity record could not be read: select the model first.";
    return std::nullopt;
  }
  const std::string bytes = IdentitySerialBytes(serial);
  std::copy(bytes.begin(), bytes.end(), record.begin() + SerialOffset);
  return record;
}

bool WriteIdentityRecord(TScanner& scanner, const TIdentityRecord& record) {
  TEepromWriter writer(scanner, TEepromCaller::Identity);
  if (!writer.WriteRaw(EepromMap::IdentityAddress, record)) return false;
  TIdentityRecord back{};
  // The length is checked first, so a partly filled buffer never counts as a match.
  return writer.Read(EepromMap::IdentityAddress, back) == static_cast<int>(back.size()) && back == record;
}
