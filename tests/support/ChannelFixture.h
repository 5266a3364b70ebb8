/*
 * Lets a test drive a real TChannel and read back what reached its window and its calibration
 * data. The view counts layout, update and repaint requests, and the counting data adds to the
 * fixture's CalClears through a pointer. SetUp runs the base fixture first, then installs the
 * factory before it makes the channel on Scanner. The view gets its channel pointer last, because
 * the channel's constructor already takes the view.
 */
#pragma once
// A channel under a recording window, with calibration data that only counts its clears,
// on the scan-range fixture's scanner and model.

#include <memory>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/IniFiles.h"
#include "engine/CalDataBase.h"
#include "tests/support/ScanRangeFixture.h"
#include "traces/Channel.h"
#include "traces/Trace.h"
#include "traces/View.h"

class TRecordingView : public TViewBase {
 public:
  int Layouts = 0;
  int Updates = 0;
  int Repaints = 0;
  std::vector<bool> MaximizeCalls;
  void UpdateLayout() override { ++Layouts; }
  void RequestUpdate() override { ++Updates; }
  void InvalidatePanels() override { ++Repaints; }
  void SetMaximizeTrace(bool on) override {
    MaximizeCalls.push_back(on);
    MaximizeTrace = on;
  }
  // Two of the window's own keys around the real channel, as the display writes them.
  void SaveToIni(TCustomIniFile* ini, const std::string& section, int saveType) override {
    WriteIntegerIfNotDefault(ini, section, "Divisions", Divisions, 10);
    WriteBoolIfNotDefault(ini, section, "MaximizeTrace", MaximizeTrace != 0, false);
    if (Channel) Channel->SaveToIni(ini, section, saveType);
  }
  // The defaults match those in SaveToIni, so a missing key reads as 10 or false. The flag goes
  // through SetMaximizeTrace, so each load also adds an entry to MaximizeCalls, after the channel
  // has loaded.
  void LoadFromIni(TCustomIniFile* ini, const std::string& section, int saveType) override {
    Divisions = ini->ReadInteger(section, "Divisions", 10);
    if (Channel) Channel->LoadFromIni(ini, section, saveType);
    SetMaximizeTrace(ini->ReadBool(section, "MaximizeTrace", false));
  }
  TChannel* Channel = nullptr;  // the window's channel, once created
};

class TCountingCalData : public TCalDataBase {
 public:
  explicit TCountingCalData(int* clears) : Clears(clears) {}
  void ClearAll() override {
    // Counted before OnChange, so a handler already sees the new total.
    ++*Clears;
    if (OnChange) OnChange(this);
  }
  void SaveToIni(TCustomIniFile*, const std::string&) const override {}
  void LoadFromIni(const TCustomIniFile*, const std::string&) override {}
  int* Clears;
};

class ChannelTest : public ScanRangeTest {
 protected:
  void SetUp() override {
    ScanRangeTest::SetUp();
    auto factory = std::make_unique<TCalDataFactory>();
    factory->Create = [this] { return std::make_unique<TCountingCalData>(&CalClears); };
    TAppContext::Instance().Install(std::move(factory));
    Channel = MakeOwned<TChannel>(&View, Scanner.get());
    View.Channel = Channel.get();
  }
  void TearDown() override { Channel.Reset(); }

  TTrace* Trace(int i) const { return Channel->Trace(i); }
  std::vector<TMeasParam> Parameters() const {
    std::vector<TMeasParam> out;
    for (int i = 0; i < Channel->Count(); ++i) out.push_back(Trace(i)->Parameter);
    return out;
  }

  int CalClears = 0;
  // Declared before Channel and so destroyed after it: the channel holds this view's address.
  TRecordingView View;
  TOwned<TChannel> Channel;
};
