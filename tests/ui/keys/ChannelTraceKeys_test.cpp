// The channel, trace and measurement keys on the main window's model: what each key sets
// on the active trace, channel or window, by the pressed key's position or tag.

#include <gtest/gtest.h>

#include "core/Errors.h"
#include "display/model/View.h"
#include "engine/ranges/MeasParam.h"
#include "tests/ui/keys/KeyFixture.h"
#include "ui/model/keys/ChannelTraceKeys.h"

namespace {

// Each test clicks keys through the fixture and reads the result back from the active trace,
// channel, view or the model itself. The state one click leaves is the start of the next, so the
// order of steps inside a test is part of what it checks. Most values are read from the model,
// while page changes, editor requests and on-screen keyboard calls are read from the fixture's
// recorders. A few calls go past the keys, straight to a handler or a setter, to show what happens
// with a key or value that a click would not pass.
TEST_F(KeysTest, TheMeasurementKeysSetParameterAndPortAsTheirTableSays) {
  struct Step {
    KeyId Key;
    TMeasParam Parameter;
    int Port;
  };
  // Each step from the trace the one before left.
  const Step steps[] = {
      {KeyId::btAbsA2, MeasParam::A, 1},  {KeyId::btAbsR1, MeasParam::R1, 1},  // R1 leaves the port
      {KeyId::btS12, MeasParam::S12, 1},  {KeyId::btAbsB1, MeasParam::B, 0},
      {KeyId::btAbsR2, MeasParam::R2, 0}, {KeyId::btS21, MeasParam::S21, 0},
      {KeyId::btAbsB2, MeasParam::B, 1},  {KeyId::btAbsA1, MeasParam::A, 0},
      {KeyId::btS22, MeasParam::S22, 0},  {KeyId::btS11, MeasParam::S11, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(KeyInfo(s.Key).Name);
    // Puts the key's own page on top first, since a step such as btS12 leaves bbMain there while
    // the next one, btAbsB1, expects bbAbsolute.
    Keys.SetTopmost(KeyInfo(s.Key).Page, true);
    Click(s.Key);
    EXPECT_EQ(Trace().Parameter, s.Parameter);
    // The steps for S-parameters, R1 and R2 expect the port the step before left: btAbsA2 sets 1,
    // btAbsR1 and btS12 still read 1, and btAbsB1 sets 0.
    EXPECT_EQ(Trace().SPort, s.Port);
    // The S-parameter keys go back to the main page; the absolute keys stay.
    EXPECT_EQ(Keys.TopmostPage(), KeyInfo(s.Key).Page == PageId::bbMeas ? PageId::bbMain : PageId::bbAbsolute);
  }
}

TEST_F(KeysTest, DataToMemoryShowsBothOnlyWhereDataAloneWasShown) {
  const struct {
    TTraceDisplay Before, After;
  } cases[] = {{TTraceDisplay::Data, TTraceDisplay::DataAndMemory},
               {TTraceDisplay::Memory, TTraceDisplay::Memory},
               {TTraceDisplay::DataAndMemory, TTraceDisplay::DataAndMemory},
               {TTraceDisplay::None, TTraceDisplay::None}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Before));
    Trace().Memory.clear();
    Trace().SetTraceDisplay(TTraceDisplay::Data);
    Trace().StoreDataToMemory();
    Trace().SetTraceDisplay(c.Before);
    ASSERT_EQ(Trace().TraceDisplay, c.Before);
    // Emptied again once the display is set, so that memory found after the click comes from
    // btMemorize and not from this preparation.
    Trace().Memory.clear();
    Click(KeyId::btMemorize);
    EXPECT_EQ(Trace().TraceDisplay, c.After);
    EXPECT_EQ(Trace().Memory.size(), Trace().WorkData.size());
    EXPECT_TRUE(Trace().HasMemory());
  }
}

TEST_F(KeysTest, LayoutTraceCountDisplayAndMathKeysUseTheirPositionOrTag) {
  Click(KeyId::btNumTraces7);
  EXPECT_EQ(Channel().Count(), 7);
  Click(KeyId::btNumTraces1);
  EXPECT_EQ(Channel().Count(), 1);
  Click(KeyId::btChanLayout6);
  // Layouts are stored by position from zero, so key 6 gives 5, while the trace count keys above
  // give the number itself.
  EXPECT_EQ(Model->ChannelLayout, 5);
  Click(KeyId::btTraceLayout6);
  EXPECT_EQ(Model->GetView(Model->ActiveViewIndex)->TraceLayout, 5);
  Click(KeyId::btMemorize);
  Click(KeyId::btTraceOFF);
  EXPECT_EQ(Trace().TraceDisplay, TTraceDisplay::None);
  Click(KeyId::btTraceMemory);
  EXPECT_EQ(Trace().TraceDisplay, TTraceDisplay::Memory);
  Click(KeyId::btDataAddMem);
  EXPECT_EQ(Trace().DataMath, TDataMath::Add);
  Click(KeyId::btMathOFF);
  EXPECT_EQ(Trace().DataMath, TDataMath::Norm);

  // A shared handler called with a key of another page does nothing.
  btChanLayout1Click(*Context, KeyId::btNumTraces3);
  // Had this acted, the count would no longer be the 1 that btNumTraces1 set.
  btNumTraces1Click(*Context, KeyId::btChanLayout3);
  btS11Click(*Context, KeyId::btAbsA2);
  btTraceDataClick(*Context, KeyId::btDataSubMem);
  EXPECT_EQ(Model->ChannelLayout, 5);
  EXPECT_EQ(Channel().Count(), 1);
  EXPECT_EQ(Trace().Parameter, MeasParam::S11);
  EXPECT_EQ(Trace().TraceDisplay, TTraceDisplay::Memory);
}

TEST_F(KeysTest, EditTitleLabelShowsAHiddenTitleAndOpensItsEditorOnce) {
  TView& view = *Model->GetView(Model->ActiveViewIndex);
  ASSERT_FALSE(view.GetShowTitle());
  Click(KeyId::btEditTitleLabel);
  EXPECT_TRUE(view.GetShowTitle());
  ASSERT_EQ(Editors.Requests.size(), 1u);
  EXPECT_EQ(Editors.Requests[0].Owner, "pnTitle");
  EXPECT_EQ(Editors.Requests[0].Kind, TEditKind::Text);
  // Writing through the request must reach the view's title, which shows that the editor was
  // opened on the active view.
  Editors.Requests[0].SetText("DUT 7");
  EXPECT_EQ(view.GetTitle(), "DUT 7");
  // "Title Label" switches it; a shown title is edited without a change.
  Click(KeyId::btShowTitle);
  EXPECT_FALSE(view.GetShowTitle());
  Click(KeyId::btShowTitle);
  Click(KeyId::btEditTitleLabel);
  EXPECT_TRUE(view.GetShowTitle());
  // One request for each btEditTitleLabel click; the two btShowTitle clicks add none.
  EXPECT_EQ(Editors.Requests.size(), 2u);
}

TEST_F(KeysTest, TheKeyboardKeyTogglesAndLeavingTheTitlePageClosesIt) {
  Click(KeyId::btEditTitleOSK);
  Bindings.Hide(*Context, PageId::bbEditTitleLabel);
  EXPECT_EQ(Services.Keyboard.Calls, (std::vector<std::string>{"Toggle", "Close"}));
}

TEST_F(KeysTest, ParameterErrorsReachADirectCaller) {
  EXPECT_THROW(Trace().SetSPort(2), ECommandError);
  EXPECT_THROW(Trace().SetParameter(77), ECommandError);
  // The keys pass only valid values.
  for (KeyId key : {KeyId::btAbsA1, KeyId::btAbsR2, KeyId::btS22}) EXPECT_NO_THROW(Click(key));
}

TEST_F(KeysTest, AbortOutsideARunOnlySetsTheFlag) {
  // The context outlives a single test, and a flag left true would let the check below pass
  // without the click.
  TAppContext::Instance().PowerSensorAbort = false;
  const TMeasParam before = Trace().Parameter;
  Click(KeyId::btPowerSensorCancel);
  EXPECT_TRUE(TAppContext::Instance().PowerSensorAbort);
  EXPECT_EQ(Trace().Parameter, before);
}

}  // namespace
