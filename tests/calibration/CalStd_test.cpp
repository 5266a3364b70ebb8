#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calibration/CalKit.h"
#include "calibration/CalStd.h"
#include "core/Errors.h"
#include "core/Lang.h"

namespace {

class CalStdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Std = CreateFObject<TCalStd>(Kit.get());
    Std->OnChange = [this](TObject* sender) {
      ++Events;
      EXPECT_EQ(sender, Std);
    };
  }

  TOwned<TCalKit> Kit{CreateFObject<TCalKit>(nullptr)};
  TCalStd* Std = nullptr;
  int Events = 0;
};

TEST_F(CalStdTest, NewStandardHasDefaultValuesAndJoinsItsKit) {
  EXPECT_EQ(Kit->GetStdCount(), 1);
  EXPECT_EQ(Kit->GetStd(0), Std);
  EXPECT_EQ(Std->Label, "No Name");
  EXPECT_EQ(Std->No, 0);
  EXPECT_EQ(Std->StdType, stUndefined);
  for (double v : {Std->C0, Std->C1, Std->C2, Std->C3, Std->L0, Std->L1, Std->L2, Std->L3, Std->OffsetDelay,
                   Std->OffsetLoss})
    EXPECT_EQ(v, 0.0);
  EXPECT_EQ(Std->OffsetZ0, 50.0);
  EXPECT_EQ(Std->ArbImpedance, 50.0);
  EXPECT_TRUE(Std->PolynomialModel);

  FreeFObject(Std);
  EXPECT_EQ(Kit->GetStdCount(), 0);
}

TEST_F(CalStdTest, KindNamesAndMnemonicsTreatEveryOtherByteAsUndefined) {
  struct Row {
    int type;
    const char *name, *text;
  };
  const Row rows[] = {{0, "Open", "OPEN"},  {1, "Short", "SHOR"}, {2, "Load", "LOAD"},
                      {3, "Thru", "THRU"},  {4, "Undef", "NONE"}, {7, "Undef", "NONE"},
                      {255, "Undef", "NONE"}};
  for (const Row& row : rows) {
    Std->StdType = static_cast<TStdType>(row.type);
    EXPECT_EQ(Std->GetTypeName(), row.name) << row.type;
    EXPECT_EQ(Std->GetTypeText(), row.text) << row.type;
  }

  // Display names and the new standard's label follow the interface language.
  TLang russian;
  russian.SetTable({{"Short", "КЗ"}, {"No Name", "Без имени"}});
  TAppContext::Instance().Attach<TLang>(&russian);
  Std->StdType = stShort;
  EXPECT_EQ(Std->GetTypeName(), "КЗ");
  EXPECT_EQ(Std->GetTypeText(), "SHOR");
  EXPECT_EQ(CreateFObject<TCalStd>(Kit.get())->Label, "Без имени");
}

TEST_F(CalStdTest, TypeTextTakesTheFirstMnemonicItBeginsWith) {
  struct Row {
    const char* text;
    int type;  // -1: refused
  };
  const Row rows[] = {
      {"OPEN", stOpen},   {"open", stOpen},        {"Opened", stOpen},   {"SHOR", stShort},
      {"short", stShort}, {"SHORT-F", stShort},    {"load", stLoad},     {"LOADS", stLoad},
      {"thru", stThru},   {"thru-line", stThru},   {"THRU", stThru},     {"LOA", -1},
      {"SH", -1},         {"", -1},                {" OPEN", -1},        {"NONE", -1},
      {"undef", -1},      {"XOPEN", -1},
  };
  for (const Row& row : rows) {
    Std->StdType = static_cast<TStdType>(9);
    Events = 0;
    if (row.type < 0) {
      try {
        Std->SetTypeText(row.text);
        ADD_FAILURE() << "accepted \"" << row.text << "\"";
      } catch (const ECommandError& e) {
        EXPECT_EQ(e.Code, 216) << row.text;
        EXPECT_STREQ(e.what(), "Invalid standard type specifier");
      }
      EXPECT_EQ(Std->StdType, 9) << row.text;
      EXPECT_EQ(Events, 0) << row.text;
    } else {
      Std->SetTypeText(row.text);
      EXPECT_EQ(Std->StdType, row.type) << row.text;
      EXPECT_EQ(Events, 1) << row.text;
    }
  }
}

TEST_F(CalStdTest, NumberIsClampedToOneThroughNinetyNine) {
  const int cases[][2] = {{-3, 1}, {0, 1}, {1, 1}, {42, 42}, {99, 99}, {100, 99}, {150, 99}, {-2147483647 - 1, 1}};
  for (const auto& c : cases) {
    Std->SetNo(c[0]);
    EXPECT_EQ(Std->No, c[1]) << c[0];
  }
  // A clamped value equal to the stored one is no change.
  Std->SetNo(99);
  Events = 0;
  Std->SetNo(150);
  EXPECT_EQ(Events, 0);
}

// Every setter fires once for a change as small as one ulp, and never for an equal value.
TEST_F(CalStdTest, SettersFireOnlyOnAnExactChange) {
  struct Field {
    const char* name;
    double TCalStd::*field;
    void (*set)(TCalStd&, double);
  };
#define FIELD(Name) {#Name, &TCalStd::Name, [](TCalStd& s, double v) { s.Set##Name(v); }}
  const Field fields[] = {
      FIELD(C0), FIELD(C1), FIELD(C2), FIELD(C3), FIELD(L0), FIELD(L1), FIELD(L2), FIELD(L3),
      FIELD(OffsetDelay), FIELD(OffsetZ0), FIELD(OffsetLoss), FIELD(ArbImpedance),
  };
#undef FIELD
  for (const Field& f : fields) {
    const double value = 1.25e-13;
    f.set(*Std, value);
    Events = 0;
    f.set(*Std, value);
    EXPECT_EQ(Events, 0) << f.name;
    const double next = std::nextafter(value, 1.0);
    f.set(*Std, next);
    EXPECT_EQ(Events, 1) << f.name;
    EXPECT_EQ(Std->*f.field, next) << f.name;
  }

  Events = 0;
  Std->SetLabel("Open -F-");
  Std->SetLabel("Open -F-");
  Std->SetLabel("open -f-");
  EXPECT_EQ(Events, 2);
  EXPECT_EQ(Std->Label, "open -f-");
  Std->SetStdType(stLoad);
  Std->SetStdType(stLoad);
  EXPECT_EQ(Events, 3);
}

}  // namespace
