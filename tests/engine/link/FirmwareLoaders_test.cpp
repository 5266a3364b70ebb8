/*
 * Runs the firmware loaders against the fake instrument and checks the vendor requests they send,
 * in order, and the memory that results. A test writes an image as text, opens the fake for a
 * model row, calls a loader and compares the control log with the expected sequence. Refused
 * images must leave that log empty, so a loader has to check an image before its first request.
 */
#include <gtest/gtest.h>

#include "engine/link/FirmwareLoaders.h"
#include "engine/link/UsbProtocol.h"
#include "tests/support/BootFixture.h"

namespace {

// The loaders on an open handle of the attached instrument.
class LoaderBench : public BootBench {
 protected:
  // The device and the fake must use the same row. A test that changes a single device field does
  // so after this call, because CopyModelRow() may overwrite it.
  FakeInstrument& Open(int row, bool warm = true) {
    Device->ModelIndex = static_cast<std::uint8_t>(row);
    Device->CopyModelRow();
    FakeInstrument& fake = Attach(row, warm);
    EXPECT_TRUE(fake.OpenDevice("Ezusb-0", Handle));
    return fake;
  }
  // The vendor requests sent, as (request, value, index, data size).
  static std::vector<std::tuple<int, int, int, std::size_t>> Requests(const FakeInstrument& fake) {
    std::vector<std::tuple<int, int, int, std::size_t>> sent;
    for (const TFakeCall& call : fake.ControlLog()) sent.emplace_back(call.Request, call.Value, call.Index, call.Data.size());
    return sent;
  }
  TUsbHandle Handle = NoUsbHandle;
};

using TSent = std::vector<std::tuple<int, int, int, std::size_t>>;

// The boot stream from its image only.
bool StreamImage(TUsbHandle handle, const std::string& name, std::string* problem) {
  // Gives LoadDspBootStream() the three-parameter form stored in the table of malformed images:
  // default arguments are lost when a function is held in a std::function, so it could not be
  // stored there directly.
  return LoadDspBootStream(handle, name, problem, "");
}

std::vector<std::uint32_t> Counting(int count, std::uint32_t first) {
  std::vector<std::uint32_t> words;
  for (int i = 0; i < count; ++i) words.push_back(first + static_cast<std::uint32_t>(i));
  return words;
}

TEST_F(LoaderBench, BootRecordsAreSentInPiecesReadBackAndStarted) {
  WriteImage("DSPFirmware7161",
             BootRecordsText({{0, 0x10, Counting(300, 0x1000)},
                              {5, 0x900, Counting(3, 0)},  // its words are not in the text and it is not sent
                              {4, 0x2000, Counting(2, 0)},  // two zero words
                              {2, 0x3000, {0xDEADBEEF}}}));
  FakeInstrument& fake = Open(3);
  std::string problem;
  ASSERT_TRUE(LoadDspProgram(Handle, "DSPFirmware7161", &problem)) << problem;
  EXPECT_EQ(problem, "");
  // The 300 words go out in pieces of at most 128: 128 + 128 + 44, at 0x10, 0x90 and 0x110. The
  // request's value is the address, its index the word count, and a word takes four bytes, so 44
  // words make 176 bytes.
  const TSent writes = {{vrDspWrite, 0x10, 128, 512},   {vrDspWrite, 0x90, 128, 512}, {vrDspWrite, 0x110, 44, 176},
                        {vrDspWrite, 0x2000, 2, 8}, {vrDspWrite, 0x3000, 1, 4}};
  // The read-back begins after the last write and repeats the same addresses and counts; the start
  // request comes at the very end, once the read-back is done.
  TSent expected = {{vrDspBootBegin, 0, 0, 0}};
  expected.insert(expected.end(), writes.begin(), writes.end());
  for (auto [request, value, index, size] : writes) expected.emplace_back(vrDspRead, value, index, 0);
  expected.emplace_back(vrDspStart, 0, 0, 0);
  TSent sent = Requests(fake);
  for (auto& row : sent) {
    if (std::get<0>(row) == vrDspRead) std::get<3>(row) = 0;  // what came back is checked below
  }
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(fake.DspWord(0x10), WordBytes(0x1000));
  EXPECT_EQ(fake.DspWord(0x10 + 299), WordBytes(0x1000 + 299));
  // The record beginning with 4 was given the words 0 and 1, but 0x2001 holds 0: such a record
  // contributes its length, and its words arrive as zeros.
  EXPECT_EQ(fake.DspWord(0x2001), WordBytes(0));
  EXPECT_EQ(fake.DspWord(0x3000), WordBytes(0xDEADBEEF));
  EXPECT_TRUE(fake.DspWord(0x900).empty());
  EXPECT_TRUE(fake.DspStarted());
}

TEST_F(LoaderBench, MalformedImagesAreRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    const char* image;  // DSP image name
    std::string text;
    std::function<bool(TUsbHandle, const std::string&, std::string*)> load;
    std::string problem;
  } cases[] = {
      {"record longer than 2500 words", "DSPFirmware7161", BootRecordsText({{2, 0, Counting(2501, 0)}}),
       LoadDspBootRecords, "holds more than 2500 words"},
      {"records without a last one", "DSPFirmware7161", BootRecordsText({{0, 0, Counting(2, 0)}}),
       LoadDspBootRecords, "Line 19 of"},
      {"record byte of three digits", "DSPFirmware7161", "H\r\nH\r\n002\r\n", LoadDspBootRecords, "Line 3 of"},
      {"hex word of five digits", "DSPFirmware7161", "@PA\r\n0010\r\n12345\r\n#\r\n", LoadDspHexProgram,
       "Line 3 of"},
      {"hex address not hex", "DSPFirmware7161", "@PA\r\n00G0\r\n123456\r\n#\r\n", LoadDspHexProgram, "Line 2 of"},
      {"hex block never closed", "DSPFirmware7161", "@PA\r\n0010\r\n123456\r\n", LoadDspHexProgram, "Line 4 of"},
      {"stream byte without prefix", "DSPFirmware9281", "0x00\r\n1F\r\n", StreamImage, "Line 2 of"},
      {"stream byte of one digit", "DSPFirmware9281", "0x00\r\n0x1\r\n", StreamImage, "Line 2 of"},
      {"empty stream", "DSPFirmware9281", "\r\n\r\n", StreamImage, "holds no data"},
      {"controller record past the 64 KiB address space", "EZFirmware716",
       ":0100000011EE\r\n:02FFFF00AABB98\r\n:00000001FF\r\n", DownloadControllerFirmware, "Line 2 of"},
      {"image missing", "NoSuchImage", "", LoadDspBootRecords,
       "\"NoSuchImage\" was found neither in " + Dir.Path("firmware") + "/ nor among the program's resources."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.text.empty()) WriteImage(c.image, c.text);
    FakeInstrument& fake = Open(3);
    std::string problem;
    EXPECT_FALSE(c.load(Handle, c.image, &problem));
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    EXPECT_TRUE(fake.ControlLog().empty());
  }
}

TEST_F(LoaderBench, HexProgramSendsCountThenAddressAndSkipsTheLineOfAddressZero) {
  std::string text = "; comment\r\n@PA\r\n0000\r\nFFFFFF\r\n";
  // A word repeats its own address in three bytes, word 5 being 050505, so a word stored one place
  // off would show.
  for (int word = 1; word <= 22; ++word) {
    char line[16];
    std::snprintf(line, sizeof line, "%06X\r\n", word * 0x010101);
    text += line;
  }
  text += "#\r\nignored\r\n@PA\r\n0100\r\nabcdef\r\n#\r\n";
  WriteImage("DSPFirmware512", text);
  FakeInstrument& fake = Open(0);  // an EZ-USB row
  ASSERT_EQ(Device->IsFX2, 0);
  Device->DspKind = 1;  // row 0 has no DSP program; an EZ-USB board with one takes hex words
  ASSERT_TRUE(LoadDspProgram(Handle, "DSPFirmware512"));
  // Here the request's value is the word count and its index the address, the reverse of the boot
  // records. Words 1 to 22 split into 21 words of three bytes, 63 in total, and one more. The
  // start word for address 0 goes last, and no start request follows.
  EXPECT_EQ(Requests(fake), (TSent{{vrDspBootBegin, 0, 0, 0},
                                   {vrDspWrite, 21, 1, 63},
                                   {vrDspWrite, 1, 22, 3},
                                   {vrDspWrite, 1, 0x100, 3},
                                   {vrDspWrite, 1, 0, 3}}));
  EXPECT_EQ(fake.DspWord(1), (std::vector<std::uint8_t>{1, 1, 1}));
  EXPECT_EQ(fake.DspWord(22), (std::vector<std::uint8_t>{22, 22, 22}));
  EXPECT_EQ(fake.DspWord(0x100), (std::vector<std::uint8_t>{0xAB, 0xCD, 0xEF}));
  EXPECT_EQ(fake.DspWord(0), (std::vector<std::uint8_t>{0xA1, 0xB2, 0xC3}));  // the configured start word
}

TEST_F(LoaderBench, UsersBootStreamFileIsPreferredToTheImage) {
  WriteImage("DSPFirmware9281", "0x01\r\n0x02\r\n");
  const std::string userFile = Dir.Path("dsp9281.ldr");
  for (bool userFileExists : {false, true}) {
    SCOPED_TRACE(userFileExists);
    // Lower-case digits, the 0X prefix and bare line feeds are accepted as well.
    if (userFileExists) WriteBytes(userFile, "0xAA\n0xbb\n0XCC\n");
    FakeInstrument& fake = Open(6, false);
    ASSERT_TRUE(LoadDspBootStream(Handle, "DSPFirmware9281", nullptr, userFile));
    EXPECT_EQ(fake.DspStream(), userFileExists ? (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC})
                                               : (std::vector<std::uint8_t>{1, 2}));
  }
}

TEST_F(LoaderBench, ControllerHexStopsAtAShortLineAndTheDemonstrationOnlyMarksTheLoad) {
  WriteImage("EZFirmware716", ":0100000011EE\r\nEND\r\n:01000100FFFF\r\n");
  FakeInstrument& fake = Open(3, false);
  ASSERT_TRUE(LoadControllerFirmware(Handle, "EZFirmware716"));
  // The one-byte loads at 0xE600 come before and after the image's data. The record for address 1
  // follows the short line END and is therefore not sent.
  EXPECT_EQ(Requests(fake), (TSent{{AnchorLoadRequest, 0xE600, 0, 1},
                                   {AnchorLoadRequest, 0x0000, 0, 1},
                                   {AnchorLoadRequest, 0xE600, 0, 1}}));

  // Reports itself as an emulation and counts the marks. The loaders then succeed even for an
  // image that does not exist.
  struct TDemo : FakeInstrument {
    using FakeInstrument::FakeInstrument;
    bool IsEmulation() const override { return true; }
    void MarkFirmwareLoaded() override { ++Marked; }
    int Marked = 0;
  } demo(Loop, FakeInstrument::ForRow(3));
  TAppContext::Instance().Attach<IUsbTransport>(&demo);
  EXPECT_TRUE(LoadControllerFirmware(Handle, "NoSuchImage"));
  EXPECT_TRUE(LoadDspBootStream(Handle, "NoSuchImage"));
  EXPECT_TRUE(LoadDspProgram(Handle, "NoSuchImage"));
  EXPECT_EQ(demo.Marked, 2);
  EXPECT_TRUE(demo.Log().empty());
  // demo is a local object and the context was given its address, so the fixture's fake has to be
  // put back before demo is destroyed at the end of the test.
  TAppContext::Instance().Attach<IUsbTransport>(Fake.get());
}

// The box takes the first piece shorter than a whole one as the stream's end: a stream of
// whole pieces gets an empty write after it, any other none; the piece offsets travel in 16
// bits, so 65536 bytes and more are refused before anything is sent.
TEST_F(LoaderBench, BootStreamEndsWithAShortPieceAndStaysWithinSixteenBitOffsets) {
  // 65535 bytes are 63 whole pieces of 1024 and one of 1023, so 64 writes. 64512 bytes are exactly
  // 63 pieces, and the empty write after them has offset 64512, which fits in 16 bits; after 65536
  // bytes it would need offset 65536, which does not.
  struct Case {
    std::size_t bytes;
    bool loads;
    std::size_t writes;    // vrDspWrite requests
    std::size_t lastSize;  // the data of the last one
  } cases[] = {
      {1, true, 1, 1},          {1023, true, 1, 1023},    {1024, true, 2, 0},     {1025, true, 2, 1},
      {2048, true, 3, 0},       {65535, true, 64, 1023},  {64512, true, 64, 0},   {65536, false, 0, 0},
      {65537, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::string text;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < c.bytes; ++i) {
      // Without the i / 256 term the pattern would repeat after 256 bytes and whole pieces would
      // be identical, so swapped pieces could pass.
      const auto byte = static_cast<std::uint8_t>(i * 7 + i / 256);
      char line[8];
      std::snprintf(line, sizeof line, "0x%02X\r\n", byte);
      text += line;
      bytes.push_back(byte);
    }
    WriteImage("DSPFirmware9281", text);
    FakeInstrument& fake = Open(6, false);
    std::string problem;
    ASSERT_EQ(StreamImage(Handle, "DSPFirmware9281", &problem), c.loads) << problem;
    const TSent sent = Requests(fake);
    ASSERT_EQ(sent.size(), c.writes);
    if (!c.loads) {
      EXPECT_NE(problem.find(std::to_string(c.bytes) + " bytes"), std::string::npos) << problem;
      continue;
    }
    EXPECT_EQ(problem, "");
    for (std::size_t i = 0; i < sent.size(); ++i) {
      const auto [request, value, index, size] = sent[i];
      EXPECT_EQ(request, vrDspWrite);
      EXPECT_EQ(static_cast<std::size_t>(value), i * BootStreamPieceBytes);
      EXPECT_EQ(static_cast<std::size_t>(index), size);
    }
    EXPECT_EQ(std::get<3>(sent.back()), c.lastSize);
    EXPECT_EQ(fake.DspStream(), bytes);
  }
}

// The reload of a running instrument follows the row's kind of DSP program: the row
// without one and the row that boots from a stream send nothing, the others their loader.
TEST_F(LoaderBench, DspProgramFollowsTheRowsKindOfImage) {
  // The stream image exists although nothing is to be sent from it, so that row 6 staying silent
  // cannot be put down to a missing file.
  WriteImage("DSPFirmware9281", "0x01\r\n0x02\r\n");
  WriteImage("DSPFirmware716", BootRecordsText({{2, 0x10, Counting(2, 5)}}));
  for (int row : {0, 2, 6}) {
    SCOPED_TRACE(row);
    FakeInstrument& fake = Open(row);
    std::string problem;
    // Having nothing to send counts as success, so rows 0 and 6 must return true as well.
    EXPECT_TRUE(LoadDspProgram(Handle, Device->DspFirmwareName, &problem)) << problem;
    const TSent sent = Requests(fake);
    if (row == 2) {
      ASSERT_FALSE(sent.empty());
      EXPECT_EQ(std::get<0>(sent.front()), vrDspBootBegin);
      EXPECT_EQ(std::get<0>(sent.back()), vrDspStart);
      EXPECT_TRUE(fake.DspStarted());
    } else {
      EXPECT_TRUE(sent.empty());
    }
  }
}

}  // namespace
