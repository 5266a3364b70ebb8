// The identity record: building it from a model item and a serial, reading it back into
// the dialog's controls, writing it with its read-back, and the instrument booting under
// the ids written.

#include <gtest/gtest.h>

#include <tuple>

#include "engine/link/Device.h"
#include "service/model/eeprom/EepromDialog.h"
#include "tests/service/eeprom/EepromBench.h"

namespace {

using namespace EepromMap;

// Checks the 16-byte identity record from the plain conversions up to a reconnected instrument.
// Bytes 1 to 6 hold vendor, product and release, low byte first, and bytes 8 to 15 hold the
// serial. Expected records are composed here without a bounds check, so a serial passed in must
// not exceed eight characters; a shorter one leaves NULs behind it. The conversions are compared
// value by value first, then the dialog drives them against the fake device and the stored bytes
// are compared. The log is cleared before an action whose writes are counted.
TIdentityRecord IdentityRecordOf(std::initializer_list<std::uint8_t> head, const std::string& serial) {
  TIdentityRecord r{};
  std::copy(head.begin(), head.end(), r.begin());
  std::copy(serial.begin(), serial.end(), r.begin() + 8);
  return r;
}

// Runs on the second model, whose own record matches no item, so a dialog that has just read it
// shows item -1. The dialog is only constructed here; a test that needs the stored record in the
// controls calls FormCreate itself.
class EepromIdentityTest : public EepromBenchTest {
 protected:
  EepromIdentityTest() : EepromBenchTest(TServiceBench::SecondModelRow) {}
  TEEPROMModel Dialog{{}};
};

TEST_F(EepromIdentityTest, EachItemIsItsRowsColdTripleWithTheSerialPaddedOrCut) {
  for (int item = 0; item < IdentityItemCount; ++item) {
    const int row = IdentityItems[item].Row;
    const TIdentityIdTexts ids = IdentityItemIds(item);
    // The texts are compared as optional words, so a text that does not parse shows up as a
    // mismatch instead of passing as some number.
    EXPECT_EQ(std::tuple(IdWordFromText(ids.Vendor), IdWordFromText(ids.Product), IdWordFromText(ids.Release)),
              std::tuple(std::optional<std::uint16_t>(Device->GetColdVendorId(row)),
                         std::optional<std::uint16_t>(Device->GetColdProductId(row)),
                         std::optional<std::uint16_t>(Device->GetColdDeviceRelease(row))))
        << item;
    EXPECT_EQ(Device->GetWarmDeviceRelease(row), IdentityItems[item].Release + 1) << item;
  }
  // An index outside the list gives empty texts, while item 1 stands for row 3, the row the
  // expected records below are built from.
  EXPECT_EQ(IdentityItemIds(-1).Vendor, "");
  EXPECT_EQ(IdentityItemIds(1).Vendor, IdWordText(Device->GetColdVendorId(3)));

  const std::uint16_t vendor = Device->GetColdVendorId(3), product = Device->GetColdProductId(3);
  const auto lo = [](std::uint16_t w) { return static_cast<std::uint8_t>(w & 0xFF); };
  const auto hi = [](std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); };
  // Covers padding with zeros on the left, trimming before padding, cutting to the first eight
  // characters, an empty serial and one that already fits.
  const std::tuple<std::string, std::string> serials[] = {{"A5", "000000A5"},
                                                          {"  77  ", "00000077"},
                                                          {"123456789", "12345678"},
                                                          {"", "00000000"},
                                                          {"K9A01234", "K9A01234"}};
  for (const auto& [typed, stored] : serials) {
    std::string error;
    const auto record = BuildIdentityRecord(1, typed, std::nullopt, error);
    ASSERT_TRUE(record) << error;
    // Item 1 has release 0x0100, which is stored low byte first as 0x00, 0x01.
    EXPECT_EQ(*record,
              IdentityRecordOf({0xC0, lo(vendor), hi(vendor), lo(product), hi(product), 0x00, 0x01, 0x01}, stored))
        << typed;
  }
}

TEST(EepromIdentityText, IdWordsAreExactlyFourHexDigits) {
  EXPECT_EQ(IdWordText(0xABC), "0ABC");
  EXPECT_EQ(IdWordFromText("abCD"), 0xABCD);
  EXPECT_EQ(IdWordFromText("0100"), 0x0100);
  // The last three are four characters long but hold a space, a prefix or a sign, which
  // strtol-style parsing would accept.
  for (const char* bad : {"", "123", "12345", "12G4", " 123", "0x12", "-001"}) EXPECT_FALSE(IdWordFromText(bad)) << bad;
  EXPECT_EQ(PaddedSerialText(" 12 "), "00000012");
  // Padding alone does not shorten: nine characters stay nine here, and the cut to eight appears
  // only in the built record.
  EXPECT_EQ(PaddedSerialText("123456789"), "123456789");
}

TEST_F(EepromIdentityTest, ReadingSelectsTheFirstModelsKnownReleasesOnly) {
  const std::uint16_t first = Device->GetColdProductId(2), second = Device->GetColdProductId(6);
  // The same release 0x0100 selects item 1 under the first product and nothing under the second or
  // an unknown one, so the release alone never decides.
  const struct {
    std::uint16_t Product, Release;
    int Item;
  } cases[] = {{first, 0x0000, 0},  {first, 0x0100, 1},   {first, 0x0200, 2},   {first, 0x0300, -1},
               {first, 0x0001, -1}, {second, 0x0100, -1}, {second, 0x0000, -1}, {0x1234, 0x0100, -1}};
  for (const auto& c : cases) {
    const TIdentityRecord r = IdentityRecordOf(
        {0xC0, 0xF0, 0xFF, static_cast<std::uint8_t>(c.Product & 0xFF), static_cast<std::uint8_t>(c.Product >> 8),
         static_cast<std::uint8_t>(c.Release & 0xFF), static_cast<std::uint8_t>(c.Release >> 8), 0x01},
        "S1234567");
    const TIdentityReading reading = DecodeIdentity(r);
    EXPECT_EQ(reading.Item, c.Item) << c.Product << " " << c.Release;
    EXPECT_EQ(reading.Serial, "S1234567");
    // The raw record is kept even when no item matches, which lets a later write preserve ids the
    // list does not know.
    EXPECT_EQ(reading.Record, r);
  }
  // A short read: no item, no serial, no record; a NUL ends the serial.
  const TIdentityRecord r = IdentityRecordOf({0xC0}, "AB");
  // One byte less than the full 16 is enough to reject the whole reading.
  const TIdentityReading shortRead = DecodeIdentity(std::span(r).first(15));
  EXPECT_EQ(std::tuple(shortRead.Item, shortRead.Serial, shortRead.Record.has_value()), std::tuple(-1, "", false));
  EXPECT_EQ(DecodeIdentity(r).Serial, "AB");

  // The bench's own record of the second model.
  Dialog.FormCreate();
  EXPECT_EQ(std::tuple(Dialog.Item, Dialog.Serial, Dialog.LinearTest), std::tuple(-1, Serial, "?"));
}

TEST_F(EepromIdentityTest, WithNoItemTheRecordKeepsItsIdsAndTakesTheNewSerial) {
  Dialog.FormCreate();
  const TBytes before = StoredIdentity();
  Dialog.SetSerial(" B7 ");
  Bench.Fake->ClearLog();
  Dialog.btWriteClick();
  const TBytes after = StoredIdentity();
  // Only the serial half may change: with item -1 there are no ids to put in, so the first eight
  // bytes must be the ones read before.
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 8, after.begin()));
  EXPECT_EQ(std::string(after.begin() + 8, after.end()), "000000B7");
  EXPECT_EQ(Writes().size(), 1u);
  EXPECT_EQ(Dialog.Serial, "000000B7");
  EXPECT_EQ(Dialog.Item, -1);
  // The edit holds at most eight characters.
  Dialog.SetSerial("ABCDEFGHIJ");
  EXPECT_EQ(Dialog.Serial, "ABCDEFGH");
}

TEST_F(EepromIdentityTest, AWriteWithoutARecordOrThatDoesNotTakeIsTold) {
  Bench.Fake->ShortenNextEepromRead(1);
  Dialog.ReadIdentity();
  EXPECT_EQ(std::tuple(Dialog.Item, Dialog.Serial), std::tuple(-1, ""));
  Bench.Notifier.Expect(
      {"The identity record could not be read: select the model first.", TBoxButtons::OK, BoxOK, "Error"});
  Bench.Fake->ClearLog();
  EXPECT_FALSE(Dialog.WriteIdentity());
  EXPECT_TRUE(Writes().empty());

  // A stuck serial byte: the read-back differs.
  Bench.Notifier.Expect({"EEPROM Write Error!", TBoxButtons::OK, BoxOK, "Error"});
  // Offset 9 is the second serial character, so writing 12345678 leaves 1X345678 in the memory and
  // the comparison fails.
  Bench.Fake->StickEepromByte(IdentityAddress + 9, 'X');
  Dialog.SetItem(3);
  Dialog.SetSerial("12345678");
  EXPECT_FALSE(Dialog.WriteIdentity());

  // No session: nothing to write to.
  Bench.Notifier.Expect({"EEPROM Write Error!", TBoxButtons::OK, BoxOK, "Error"});
  Bench.Scanner->CloseSession();
  EXPECT_FALSE(Dialog.WriteIdentity());
}

TEST_F(EepromIdentityTest, TheRecordOfItem716Point2MakesTheInstrumentBootAsRow3) {
  Dialog.FormCreate();
  Dialog.SetItem(1);
  Dialog.SetSerial("A5");
  Dialog.btWriteClick();
  EXPECT_EQ(std::tuple(Dialog.Item, Dialog.Serial), std::tuple(1, "000000A5"));

  Bench.Fake->Unplug();
  // The condition is never true, so the loop runs for the full time and the unplugging is handled
  // before the device is plugged in again.
  Bench.Loop.pumpUntil([] { return false; }, 100);
  Bench.Fake->Plug();
  Bench.Connect();
  // The bench started as the second model, so row 3 can only come from the ids just written.
  EXPECT_EQ(Device->ModelIndex, 3);
  EXPECT_EQ(Bench.Scanner->GetSerialNumber(), "000000A5");
}

}  // namespace
