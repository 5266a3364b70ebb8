#pragma once
// The identity record the instrument's USB controller boots from: 16 raw bytes at the end
// of the EEPROM, a C0 boot record (0xC0, vendor id, product id and device release
// little-endian, configuration byte 0x01) followed by the 8-character serial number. Each
// model item of the EEPROM dialog stands for one model row: the row's configured cold
// vendor and product ids with the item's release, which is that row's cold release too, so
// an instrument given an item's record boots as that row.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

class TScanner;

using TIdentityRecord = std::array<std::uint8_t, 16>;

struct TIdentityItem {
  const char* Caption;
  int Row;
  std::uint16_t Release;
};
inline constexpr int IdentityItemCount = 4;
inline constexpr TIdentityItem IdentityItems[IdentityItemCount] = {
    {"716.1", 2, 0x0000},
    {"716.2", 3, 0x0100},
    {"716.3", 4, 0x0200},
    {"928.1", 6, 0x0100},
};

// An id as the dialog holds it: four upper-case hexadecimal digits, high byte first.
std::string IdWordText(std::uint16_t word);
// Exactly four hexadecimal digits (either case); nothing for any other text.
std::optional<std::uint16_t> IdWordFromText(const std::string& text);

// The texts of an item's vendor id, product id and release; empty texts outside 0..3.
struct TIdentityIdTexts {
  std::string Vendor, Product, Release;
};
TIdentityIdTexts IdentityItemIds(int item);

// The serial as stored: the text in code page 1251, trimmed, padded on the left with "0"
// to 8 characters, its first 8 characters.
std::string IdentitySerialBytes(const std::string& text);

// What a read of the record gives the dialog: the item (-1 none), the serial text and,
// when all 16 bytes came, the record itself.
struct TIdentityReading {
  int Item = -1;
  std::string Serial;
  std::optional<TIdentityRecord> Record;
};
// From the bytes a read returned: fewer than 16 select no item and give an empty serial.
// The first model's product id with a known release selects items 0..2; anything else, the
// second model included, selects none. The serial is the 8 bytes up to a NUL, as text.
TIdentityReading DecodeIdentity(std::span<const std::uint8_t> bytes);
TIdentityReading ReadIdentityRecord(TScanner& scanner);

// The record of `item` with `serial`; with no item (-1) bytes 0..7 come from `lastRead`.
// Nothing, with `error` set, when there is neither an item nor a record read in full, or
// an id text is not four hexadecimal digits.
std::optional<TIdentityRecord> BuildIdentityRecord(int item, const std::string& serial,
                                                   const std::optional<TIdentityRecord>& lastRead,
                                                   std::string& error);

// Writes the record through the identity writer, reads it back and compares; false for a
// record that did not take (or no session).
bool WriteIdentityRecord(TScanner& scanner, const TIdentityRecord& record);
