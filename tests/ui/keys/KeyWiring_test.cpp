// The binding table against the catalogue: every key and page each handler file binds is
// listed here, bound with the kind the catalogue gives it (a value key to a value
// binding, a text key to a text binding, any other key to a click), and nothing is bound
// that no list names.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/model/SoftKeyLookup.h"
#include "ui/model/keys/KeyRegistry.h"

namespace {

struct TWiringList {
  const char* File;
  std::vector<const char*> Keys;
  std::vector<const char*> ShownPages;
  std::vector<const char*> HiddenPages;
};

// One list per handler file; a new handler file appends its own.
const std::vector<TWiringList>& WiringLists() {
  static const std::vector<TWiringList> lists = {
      {"ChannelTraceKeys",
       {"btChanLayout1", "btChanLayout2", "btChanLayout3", "btChanLayout4", "btChanLayout5", "btChanLayout6", "btChanLayout7", "btChanLayout8",
        "btChanLayout9", "btChanLayout10", "btChanLayout11", "btChanLayout12", "btChanLayout13", "btChanLayout14", "btChanLayout15", "btChanLayout16",
        "btTraceLayout1", "btTraceLayout2", "btTraceLayout3", "btTraceLayout4", "btTraceLayout5", "btTraceLayout6", "btTraceLayout7", "btTraceLayout8",
        "btTraceLayout9", "btTraceLayout10", "btTraceLayout11", "btTraceLayout12", "btTraceLayout13", "btTraceLayout14", "btTraceLayout15", "btTraceLayout16",
        "btNumTraces1", "btNumTraces2", "btNumTraces3", "btNumTraces4", "btNumTraces5", "btNumTraces6", "btNumTraces7", "btNumTraces8",
        "btNumTraces9", "btNumTraces10", "btNumTraces11", "btNumTraces12", "btNumTraces13", "btNumTraces14", "btNumTraces15", "btNumTraces16",
        "btS11", "btS21", "btS12", "btS22", "btAbsA1", "btAbsB1", "btAbsR1", "btAbsA2", "btAbsB2", "btAbsR2",
        "btTraceData", "btTraceMemory", "btTraceDataMemory", "btTraceOFF", "btDataDivMem", "btDataMulMem",
        "btDataSubMem", "btDataAddMem", "btMathOFF", "btMemorize", "btShowTitle", "btEditTitleLabel",
        "btEditTitleOSK", "btPowerSensor1", "btPowerSensor2", "btPowerSensorZeroing", "btPowerSensorZeroing1",
        "btPowerSensorZeroing2", "btPowerSensorZeroing3", "btPowerSensorCancel"},
       {},
       {"bbEditTitleLabel"}},
      {"FormatScaleKeys",
       {"btLogMag", "btSWR", "btPhase", "btExpPhase", "btGDelay", "btLinMag", "btReal", "btImag", "btSmithLog",
        "btSmithLin", "btSmithCpx", "btSmithRiX", "btSmithGjB", "btPolarLog", "btPolarLin", "btPloarCpx",
        "btScaleDiv", "btRefValue", "btRefPosition", "btDivisions", "btAutoScale", "btAutoRef", "btEDelay",
        "btPhaseOffset"},
       {},
       {}},
      {"PrintKeys",
       {"btPrintWithWord", "btPrintWithShell", "btPrintWithEmbedded", "btPrintInverted", "btPrintTime",
        "btPrintColorColor", "btPrintGrayScale", "btPrintBlackWhite"},
       {},
       {}},
      {"StimulusKeys",
       {"btStart", "btStop", "btCenter", "btSpan", "btPoints", "btDelay", "btLin", "btLog", "btSegm", "btPow",
        "btPower", "btSlope", "btSlopeEnable", "btFixFreq", "btSegmAdd", "btSegmDelete", "btSegmMode", "btListIFBW",
        "btListPower", "btListDelay", "btSegmSave", "btSegmLoad", "btSegmDisplay"},
       {"bbSegmEdit"},
       {"bbSegmEdit"}},
      {"TriggerAverageKeys",
       {"btHold", "btSingle", "btContinuous", "btHoldAll", "btContinuousAll", "btRestart", "btTriggerManual",
        "btInternal", "btExternal", "btManual", "btBus", "btIFBW", "btAverEnabled", "btAverFactor", "btSmoothing",
        "btSmoAperture"},
       {},
       {}},
  };
  return lists;
}

TKeyBindingKind KindFor(TSoftKeyKind kind) {
  switch (kind) {
    case TSoftKeyKind::Value:
      return TKeyBindingKind::Value;
    case TSoftKeyKind::Text:
      return TKeyBindingKind::Text;
    case TSoftKeyKind::Plain:
      break;
  }
  return TKeyBindingKind::Click;
}

TEST(KeyWiring, EveryListedKeyIsBoundWithItsCatalogueKindAndNothingElseIsBound) {
  const TKeyBindings bindings = MakeKeyBindings();
  std::map<KeyId, std::string> listed;
  std::set<PageId> shown, hidden;
  for (const TWiringList& list : WiringLists()) {
    SCOPED_TRACE(list.File);
    for (const char* name : list.Keys) {
      const auto key = TSoftKeyLookup::FindKey(name);
      ASSERT_TRUE(key) << name << " is no key of the catalogue";
      EXPECT_TRUE(listed.emplace(*key, list.File).second) << name << " listed twice";
      const TKeyBinding& binding = bindings.Of(*key);
      EXPECT_EQ(binding.Kind, KindFor(KeyInfo(*key).Kind)) << name;
      switch (binding.Kind) {
        case TKeyBindingKind::Click:
          EXPECT_NE(binding.Click, nullptr) << name;
          break;
        case TKeyBindingKind::Value:
          EXPECT_NE(binding.Value.Get, nullptr) << name;
          EXPECT_NE(binding.Value.Set, nullptr) << name;
          break;
        case TKeyBindingKind::Text:
          EXPECT_NE(binding.SetText, nullptr) << name;
          break;
        case TKeyBindingKind::None:
          break;
      }
    }
    for (const auto& [names, into, isShow] :
         {std::tuple{&list.ShownPages, &shown, true}, std::tuple{&list.HiddenPages, &hidden, false}}) {
      for (const char* name : *names) {
        const auto page = TSoftKeyLookup::FindPage(name);
        ASSERT_TRUE(page) << name << " is no page of the catalogue";
        EXPECT_TRUE(into->insert(*page).second) << name << " listed twice";
        EXPECT_NE(isShow ? bindings.Of(*page).Show : bindings.Of(*page).Hide, nullptr) << name;
      }
    }
  }
  for (int k = 0; k < KeyCount; ++k) {
    const KeyId key = static_cast<KeyId>(k);
    if (bindings.IsBound(key)) {
      EXPECT_TRUE(listed.count(key)) << KeyInfo(key).Name << " is bound but listed nowhere";
    }
  }
  for (int p = 0; p < PageCount; ++p) {
    const PageId page = static_cast<PageId>(p);
    if (bindings.Of(page).Show) {
      EXPECT_TRUE(shown.count(page)) << PageInfo(page).Name << " show handler unlisted";
    }
    if (bindings.Of(page).Hide) {
      EXPECT_TRUE(hidden.count(page)) << PageInfo(page).Name << " hide handler unlisted";
    }
  }
}

void Nothing(KeyContext&, KeyId) {}
void NothingOnPage(KeyContext&, PageId) {}
double Zero(KeyContext&, KeyId) { return 0; }
void Ignore(KeyContext&, KeyId, double) {}
void IgnoreText(KeyContext&, KeyId, const std::string&) {}

TEST(KeyWiring, TheTableRefusesASecondBindingAndAKindTheKeyDoesNotHave) {
  TKeyBindings bindings;
  bindings.BindClick(KeyId::btS11, Nothing);
  EXPECT_THROW(bindings.BindClick(KeyId::btS11, Nothing), std::logic_error);
  EXPECT_THROW(bindings.BindValue(KeyId::btS11, {Zero, Ignore}), std::logic_error);
  // A plain key takes no value or text binding, a value key no text binding.
  EXPECT_THROW(bindings.BindValue(KeyId::btAutoScale, {Zero, Ignore}), std::logic_error);
  EXPECT_THROW(bindings.BindText(KeyId::btScaleDiv, IgnoreText), std::logic_error);
  EXPECT_FALSE(bindings.IsBound(KeyId::btAutoScale));
  EXPECT_FALSE(bindings.IsBound(KeyId::btScaleDiv));
  bindings.BindShow(PageId::bbScale, NothingOnPage);
  EXPECT_THROW(bindings.BindShow(PageId::bbScale, NothingOnPage), std::logic_error);
  bindings.BindHide(PageId::bbScale, NothingOnPage);
  EXPECT_THROW(bindings.BindHide(PageId::bbScale, NothingOnPage), std::logic_error);
}

}  // namespace
