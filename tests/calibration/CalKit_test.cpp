#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <numbers>

#include "calibration/CalKit.h"
#include "calibration/CalStdModels.h"
#include "core/Errors.h"
#include "core/Lang.h"
#include "engine/CalKitsBase.h"

namespace {

using TSlots = std::array<int, 7>;  // Open[0], Open[1], Short[0], Short[1], Load[0], Load[1], Thru

TSlots Slots(const TCalKit& kit) {
  return {kit.Open[0], kit.Open[1], kit.Short[0], kit.Short[1], kit.Load[0], kit.Load[1], kit.Thru};
}

class CalKitTest : public ::testing::Test {
 protected:
  // A kit holding standards of these kinds, in order, with its events counted.
  void Build(std::initializer_list<TStdType> kinds) {
    for (TStdType kind : kinds) Kit->AddStd()->SetStdType(kind);
    Kit->OnChange = [this](TObject* sender) {
      ++Events;
      EXPECT_EQ(sender, Kit.get());
    };
    Events = 0;
  }

  TOwned<TCalKit> Kit{CreateFObject<TCalKit>(nullptr)};
  int Events = 0;
};

TEST_F(CalKitTest, NewKitIsEmptyWithNoSlots) {
  EXPECT_EQ(Kit->Label, "Empty");
  EXPECT_EQ(Slots(*Kit), TSlots({-1, -1, -1, -1, -1, -1, -1}));
  EXPECT_FALSE(Kit->Modified);
  EXPECT_EQ(Kit->SelectedStd, 0);
  EXPECT_EQ(Kit->GetStdCount(), 0);
}

TEST_F(CalKitTest, AddingNumbersTheStandardAndNamesOnlyAnUnmodifiedKitUser) {
  Build({});
  TCalStd* first = Kit->AddStd();
  EXPECT_EQ(first->No, 1);
  EXPECT_EQ(first->StdType, stUndefined);
  EXPECT_EQ(Kit->Label, "User");
  EXPECT_TRUE(Kit->Modified);
  EXPECT_EQ(Events, 1);

  Kit->SetLabel("Mine");
  EXPECT_EQ(Kit->AddStd()->No, 2);
  EXPECT_EQ(Kit->Label, "Mine");
  EXPECT_EQ(Events, 3);

  // A modified kit that lost its standards keeps its name when it gets a first one again.
  Kit->SelectedStd = 1;
  Kit->DeleteSelectedStd();
  Kit->DeleteSelectedStd();
  ASSERT_EQ(Kit->GetStdCount(), 0);
  Kit->AddStd();
  EXPECT_EQ(Kit->Label, "Mine");

  // The number saturates at 99.
  for (int i = 0; i < 120; ++i) Kit->AddStd();
  EXPECT_EQ(Kit->GetStd(120)->No, 99);

  // The name follows the interface language.
  TLang russian;
  russian.SetTable({{"User", "Пользователь"}});
  TAppContext::Instance().Attach<TLang>(&russian);
  TOwned<TCalKit> fresh(CreateFObject<TCalKit>(nullptr));
  fresh->AddStd();
  EXPECT_EQ(fresh->Label, "Пользователь");
}

TEST_F(CalKitTest, ChangingAKindMovesTheStandardBetweenSlots) {
  // 0 open, 1 open, 2 load, 3 undefined.
  Build({stOpen, stOpen, stLoad, stUndefined});
  EXPECT_EQ(Slots(*Kit), TSlots({0, 0, -1, -1, 2, 2, -1}));
  Kit->SelectedStd = 1;
  Kit->AssignSelectedStd(2);
  EXPECT_EQ(Slots(*Kit), TSlots({0, 1, -1, -1, 2, 2, -1}));

  // The open on port 2 turned short: the port-2 open falls to the first open and both
  // empty short slots take it.
  Events = 0;
  Kit->GetStd(1)->SetStdType(stShort);
  EXPECT_EQ(Slots(*Kit), TSlots({0, 0, 1, 1, 2, 2, -1}));
  EXPECT_EQ(Events, 1);
  EXPECT_TRUE(Kit->Modified);

  // The last open turned short: no open is left.
  Kit->GetStd(0)->SetStdType(stShort);
  EXPECT_EQ(Slots(*Kit), TSlots({-1, -1, 1, 1, 2, 2, -1}));
  // An undefined standard turned thru fills the thru slot.
  Kit->GetStd(3)->SetStdType(stThru);
  EXPECT_EQ(Slots(*Kit), TSlots({-1, -1, 1, 1, 2, 2, 3}));
  // A byte beyond the kinds is no kind at all.
  Kit->GetStd(3)->SetStdType(static_cast<TStdType>(200));
  EXPECT_EQ(Kit->Thru, -1);
  EXPECT_EQ(Events, 4);
}

TEST_F(CalKitTest, DeletionKeepsSlotNumbersThatStillNameTheirKindAndRepairsTheOthers) {
  // 0 short, 1 open, 2 short, 3 open, 4 load, 5 thru.
  Build({stShort, stOpen, stShort, stOpen, stLoad, stThru});
  Kit->SelectedStd = 3;
  Kit->AssignSelectedStd(1);  // Open[0] = 3
  Kit->SelectedStd = 2;
  Kit->AssignSelectedStd(0);  // Short = 2, 2
  EXPECT_EQ(Slots(*Kit), TSlots({3, 1, 2, 2, 4, 4, 5}));

  // Deleting standard 1 moves the later ones down; the slots keep their numbers: 3 now
  // names the load (was 4) and falls to the first open (2, was 3); 2 now names the
  // open and falls to the first short (0); 4 now names the thru and falls to the load
  // (3); 5 lies beyond the list and falls to the thru (4); Open[1] = 1 names a short.
  Events = 0;
  Kit->SelectedStd = 1;
  Kit->DeleteSelectedStd();
  ASSERT_EQ(Kit->GetStdCount(), 5);
  EXPECT_EQ(Kit->SelectedStd, 0);
  EXPECT_EQ(Slots(*Kit), TSlots({2, 2, 0, 0, 3, 3, 4}));
  EXPECT_EQ(Events, 1);

  // Deleting the first standard (a short): Short = 0 now names the short that was 2.
  Kit->DeleteSelectedStd();
  EXPECT_EQ(Kit->GetStd(0)->StdType, stShort);
  EXPECT_EQ(Slots(*Kit), TSlots({1, 1, 0, 0, 2, 2, 3}));
}

TEST_F(CalKitTest, AssignAndPortsFollowTheSelectedStandardsKind) {
  // 0 open, 1 open, 2 thru, 3 thru, 4 undefined.
  Build({stOpen, stOpen, stThru, stThru, stUndefined});
  struct Step {
    int selected;
    int ports;
    TSlots slots;
    int reported;  // GetSelectedStdPorts afterwards
  };
  const Step steps[] = {
      {1, 2, {0, 1, -1, -1, -1, -1, 2}, 2},
      {1, 1, {1, 1, -1, -1, -1, -1, 2}, 0},
      {0, 1, {0, 1, -1, -1, -1, -1, 2}, 1},
      {0, 0, {0, 0, -1, -1, -1, -1, 2}, 0},
      {1, 7, {0, 0, -1, -1, -1, -1, 2}, 3},  // a port number that names no port
      {3, 1, {0, 0, -1, -1, -1, -1, 3}, 0},  // a thru takes the one slot, on both ports
      {2, 2, {0, 0, -1, -1, -1, -1, 2}, 0},
      {3, 5, {0, 0, -1, -1, -1, -1, 2}, 3},
      {4, 0, {0, 0, -1, -1, -1, -1, 2}, 3},  // an undefined standard goes nowhere
  };
  for (const Step& step : steps) {
    Kit->SetSelectedStd(step.selected);
    Events = 0;
    Kit->AssignSelectedStd(static_cast<std::uint8_t>(step.ports));
    EXPECT_EQ(Slots(*Kit), step.slots) << step.selected << " " << step.ports;
    EXPECT_EQ(Kit->GetSelectedStdPorts(), step.reported) << step.selected << " " << step.ports;
    EXPECT_EQ(Events, 1);
  }
}

TEST_F(CalKitTest, SelectionOutsideTheListIsRefusedOrDoesNothing) {
  Build({stOpen, stShort});
  Kit->SetSelectedStd(1);
  EXPECT_EQ(Events, 1);
  Kit->SetSelectedStd(1);
  EXPECT_EQ(Events, 1);
  for (int bad : {-1, 2, 1000}) {
    try {
      Kit->SetSelectedStd(bad);
      ADD_FAILURE() << bad;
    } catch (const ECommandError& e) {
      EXPECT_EQ(e.Code, 222);
      EXPECT_STREQ(e.what(), "Data out of range");
    }
  }
  EXPECT_EQ(Kit->SelectedStd, 1);
  EXPECT_EQ(Events, 1);

  // A selection left behind by a shorter kit: the operations on it change nothing.
  const TSlots before = Slots(*Kit);
  for (int stale : {2, -4}) {
    Kit->SelectedStd = stale;
    Kit->Modified = false;
    Events = 0;
    EXPECT_EQ(Kit->GetSelectedStdPorts(), 3);
    Kit->AssignSelectedStd(0);
    Kit->DeleteSelectedStd();
    EXPECT_EQ(Kit->GetStdCount(), 2);
    EXPECT_EQ(Slots(*Kit), before);
    EXPECT_EQ(Kit->SelectedStd, stale);
    EXPECT_FALSE(Kit->Modified);
    EXPECT_EQ(Events, 0);
  }
}

TEST_F(CalKitTest, LabelChangesOnlyWhenDifferent) {
  Build({});
  Kit->SetLabel("Empty");
  EXPECT_EQ(Events, 0);
  EXPECT_FALSE(Kit->Modified);
  Kit->SetLabel("empty");
  EXPECT_EQ(Events, 1);
  EXPECT_TRUE(Kit->Modified);
}

// Kits evaluate against the store's SystemZ0 at each call.
class CalKitModelTest : public CalKitTest {
 protected:
  void SetUp() override { Store = TAppContext::Instance().Install(std::make_unique<TCalKitsDMBase>()); }
  TCalKitsDMBase* Store = nullptr;
};

void ExpectNear(const TComplex& got, const TComplex& want, double tolerance, const char* what) {
  EXPECT_NEAR(got.Re, want.Re, tolerance) << what;
  EXPECT_NEAR(got.Im, want.Im, tolerance) << what;
}

TEST_F(CalKitModelTest, EmptySlotsAreIdealStandardsAtEveryFrequency) {
  Build({});
  for (double z0 : {50.0, 75.0, 1e-3}) {
    Store->SystemZ0 = z0;
    for (double f : {0.0, 3e5, 1e9, 2e10}) {
      for (int port : {0, 1}) {
        EXPECT_EQ(Kit->GetOpenGamma(port, f), TComplex(1));
        EXPECT_EQ(Kit->GetShortGamma(port, f), TComplex(-1));
        EXPECT_EQ(Kit->GetLoadGamma(port, f), TComplex(0));
      }
      EXPECT_EQ(Kit->GetThruSParams(f), TComplex(1));
      EXPECT_EQ(Kit->GetThruReflection(f), TComplex(0));
    }
  }
  // Only ports 0 and 1 have slots.
  Build({stOpen});
  EXPECT_EQ(Kit->GetOpenStd(0), Kit->GetStd(0));
  EXPECT_EQ(Kit->GetOpenStd(2), nullptr);
  EXPECT_EQ(Kit->GetOpenGamma(-1, 1e9), TComplex(1));
}

TEST_F(CalKitModelTest, MatchedLosslessOffsetIsAPureDelay) {
  Build({stOpen, stShort, stLoad, stThru});
  const double delay = 31.8e-12;
  for (int i = 0; i < 4; ++i) {
    TCalStd* s = Kit->GetStd(i);
    s->SetOffsetDelay(delay);
    s->SetOffsetZ0(75);
    s->SetArbImpedance(100);
  }
  Kit->GetStd(0)->SetC0(50e-15);
  Kit->GetStd(1)->SetL0(20e-12);
  Store->SystemZ0 = 75;
  for (double f : {3e5, 1.5e9, 8e9}) {
    const TComplex turn = TComplex::Polar(1, -2 * std::numbers::pi * f * delay);
    ExpectNear(Kit->GetOpenGamma(0, f), OpenTermination(*Kit->GetStd(0), f, 75) * turn * turn, 1e-14, "open");
    ExpectNear(Kit->GetShortGamma(1, f), ShortTermination(*Kit->GetStd(1), f, 75) * turn * turn, 1e-14, "short");
    ExpectNear(Kit->GetLoadGamma(0, f), TComplex(25.0 / 175.0) * turn * turn, 1e-14, "load");
    ExpectNear(Kit->GetThruSParams(f), turn, 1e-14, "thru");
    ExpectNear(Kit->GetThruReflection(f), TComplex(0), 1e-14, "thru reflection");
  }
}

TEST_F(CalKitModelTest, ModelsReadTheSystemImpedanceAtEveryCall) {
  Build({stLoad});  // ArbImpedance 50, OffsetZ0 50, no delay
  Store->SystemZ0 = 75;
  for (double f : {3e5, 1e9, 2e10}) ExpectNear(Kit->GetLoadGamma(0, f), TComplex(-0.2), 1e-15, "75 ohms");
  Store->SystemZ0 = 50;
  EXPECT_EQ(Kit->GetLoadGamma(1, 1e9), TComplex(0));
}

TEST_F(CalKitModelTest, LosslessLinesStayFiniteAtZeroHertz) {
  Build({stOpen, stShort, stLoad, stThru});
  for (int i = 0; i < 4; ++i) {
    Kit->GetStd(i)->SetOffsetDelay(40e-12);
    Kit->GetStd(i)->SetOffsetZ0(30);
  }
  Kit->GetStd(2)->SetArbImpedance(0);  // a short circuit as load
  const TComplex values[] = {Kit->GetOpenGamma(0, 0), Kit->GetShortGamma(0, 0), Kit->GetLoadGamma(0, 0),
                             Kit->GetThruSParams(0), Kit->GetThruReflection(0)};
  const TComplex expected[] = {TComplex(1), TComplex(-1), TComplex(-1), TComplex(1), TComplex(0)};
  for (int i = 0; i < 5; ++i) ExpectNear(values[i], expected[i], 1e-15, "0 Hz");
  // A zero offset impedance with no loss is no 0/0 either.
  Kit->GetStd(3)->SetOffsetZ0(0);
  EXPECT_TRUE(std::isfinite(Kit->GetThruSParams(1e9).Re));
}

}  // namespace
