#pragma once
// A verification page on the service bench: the simulated instrument (seeded `seed`) on the
// link, the channel sweeping its first two traces over three points, the session up, the
// protocol over the bench's host and loop, and the page of type TPage on it (made with the
// constructor's further arguments `Extra`).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "controls/model/TableGrid.h"
#include "service/model/verification/PerfReport.h"
#include "tests/support/ServiceBench/InstrumentModel.h"
#include "tests/support/ServiceBench/ServiceBench.h"

template <class TPage, auto... Extra>
class PerfPageBenchTest : public ::testing::Test {
 protected:
  explicit PerfPageBenchTest(std::uint64_t seed) : Model(seed) {}

  void SetUp() override {
    Model.SetLookup(Bench.Scanner->EmulationLookup());
    Model.Attach(*Bench.Fake);
    Bench.Sweep(3, 1e9, 2e9, 1000, 2);
    Bench.Connect();
    Report = std::make_unique<TPerfReport>(true);
    Report->Host = &Bench.Host;
    Report->Loop = &Bench.Loop;
    Page = std::make_unique<TPage>(*Report, &Bench.Host, Extra...);
  }
  void TearDown() override {
    Page.reset();
    Report.reset();
    Bench.Fake->SetRequestHook(nullptr);
    Bench.Fake->SetResponder(nullptr);
    Bench.Fake->SetTemperatureSource(nullptr);
  }
  // The calibration page `page` hides: the form comes back once, on the page `name`. The
  // form's showings from then on are kept in FormShown.
  void ExpectFormBackOn(TCalibrationPage page, const std::string& name) {
    FormShown.clear();
    Report->RunModal = [this](const TPerfPageName& at) { FormShown.push_back(at); };
    Bench.Host.HideCalibrationPage(page);
    Bench.Loop.pumpUntil([this] { return !FormShown.empty(); }, 100);
    ASSERT_EQ(FormShown.size(), 1u);
    EXPECT_EQ(FormShown[0], name);
  }

  TTableGridModel& G() { return Page->Grid(); }
  // Every row of the columns `cols` holds a number of magnitude `limit` at most.
  void ExpectNumbersWithin(std::initializer_list<int> cols, double limit) {
    for (int r = 0; r < TPage::Rows; ++r) {
      for (int col : cols) {
        ASSERT_TRUE(G().GetIsNumber(col, r)) << r;
        EXPECT_LE(std::fabs(G().GetValues(col, r)), limit) << "row " << r << " column " << col;
      }
    }
  }

  TServiceBench Bench;
  TInstrumentModel Model;
  std::unique_ptr<TPerfReport> Report;
  std::unique_ptr<TPage> Page;
  std::vector<std::string> FormShown;
};
