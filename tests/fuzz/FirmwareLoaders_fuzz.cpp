// The firmware loaders on images of arbitrary bytes, each against a fake instrument of a
// model row that boots that way: the controller's Intel HEX, the DSP boot records, the DSP
// hex program and the DSP boot stream. An image the loader refuses must leave the
// instrument untouched; one it accepts must be taken by the instrument whole and started,
// unless the read-back of the boot records differs.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "KvezoResources.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/Lang.h"
#include "core/ResourceFile.h"
#include "engine/link/Device.h"
#include "engine/link/FirmwareLoaders.h"
#include "engine/link/InstrumentConfig.h"
#include "engine/link/UsbProtocol.h"
#include "tests/fuzz/RangeFuzz.h"
#include "tests/support/FakeInstrument.h"
#include "tests/support/ManualEventLoop.h"

namespace {

using TLoader = std::function<bool(TUsbHandle, const std::string&, std::string*)>;

constexpr const char* StartWordText = "A1B2C3";

struct TBoot {
  const char* Name;
  int Row;  // a model row whose instrument boots this way
  bool Warm;  // the instrument runs its controller firmware
  TLoader Load;
  // What an accepted image leaves in the instrument.
  std::function<bool(const FakeInstrument&)> Done;
};

bool StreamOnly(TUsbHandle handle, const std::string& name, std::string* problem) {
  return LoadDspBootStream(handle, name, problem, "");
}

const TBoot Boots[] = {
    {"controller firmware", 3, false, DownloadControllerFirmware, [](const FakeInstrument& f) { return f.Reenumerations() == 1; }},
    {"boot records", 3, true, LoadDspBootRecords, [](const FakeInstrument& f) { return f.DspStarted(); }},
    {"hex program", 0, true, LoadDspHexProgram,
     [](const FakeInstrument& f) { return f.DspWord(0) == std::vector<std::uint8_t>{0xA1, 0xB2, 0xC3}; }},
    {"boot stream", 6, false, StreamOnly,
     [](const FakeInstrument& f) { return !f.DspStream().empty() && f.DspStream().size() <= 0x10000; }},
};

// The configuration with the scratch firmware folder and a known DSP start word.
TInstrumentConfig MakeConfig(const std::string& folder) {
  TStrings lines = TInstrumentConfig::Load("").Lines();
  for (std::string& line : lines) {
    if (line.rfind("Folder=", 0) == 0) line = "Folder=" + folder;
    if (line.rfind("DspStartWord=", 0) == 0) line = std::string("DspStartWord=") + StartWordText;
  }
  return TInstrumentConfig(lines, "fuzz");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FakeClock clock;
  static ManualEventLoop loop(clock);
  static TLang language;
  static const std::string folder = TFuzzFolder::Instance().Path("firmware");
  TAppContext& context = TAppContext::Instance();
  // What every input shares is made once: the resources, the configuration and each
  // row's fake instrument setup.
  static TResourceTable resources(KvezoResources());
  context.Attach<TResourceTable>(&resources);
  static TInstrumentConfig config = MakeConfig(folder);
  language.UsesEnglish = 1;
  context.Attach<TLang>(&language);
  context.Attach<TInstrumentConfig>(&config);
  static const std::vector<FakeInstrument::TSetup> setups = [] {
    std::vector<FakeInstrument::TSetup> list;
    for (const TBoot& boot : Boots) list.push_back(FakeInstrument::ForRow(boot.Row, boot.Warm));
    return list;
  }();
  std::filesystem::create_directories(folder);
  WriteFuzzFile(folder + "/Image", std::string_view(reinterpret_cast<const char*>(data), size));

  for (std::size_t b = 0; b < std::size(Boots); ++b) {
    const TBoot& boot = Boots[b];
    InstallFuzzInstrument(boot.Row);
    FakeInstrument fake(loop, setups[b]);
    context.Attach<IUsbTransport>(&fake);
    TUsbHandle handle = NoUsbHandle;
    FuzzCheck(fake.OpenDevice("Ezusb-0", handle), "the fake instrument does not open");
    std::string problem;
    const bool loaded = boot.Load(handle, "Image", &problem);
    if (!problem.empty()) {
      FuzzCheck(!loaded, "a load succeeded with a problem");
      FuzzCheck(fake.ControlLog().empty(), "a refused image reached the instrument");
    } else {
      const std::vector<TFakeCall> calls = fake.ControlLog();
      for (const TFakeCall& call : calls) FuzzCheck(call.Accepted, "the instrument refused part of an accepted image");
      if (loaded) {
        FuzzCheck(boot.Done(fake), "an accepted image did not finish the boot");
      } else {
        // Boot records that overwrite each other read back differently: the load fails
        // at the read-back, before the start.
        FuzzCheck(!calls.empty() && calls.back().Request == vrDspRead && !fake.DspStarted(),
                  "a load failed without a reason");
      }
    }
    fake.CloseDevice(handle);
    context.Attach<IUsbTransport>(nullptr);
  }
  context.Reset();
  loop.pumpUntil([] { return false; }, 0);
  return 0;
}
