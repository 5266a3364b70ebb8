// The refusal's reason in both languages: every reason has its own text in each, and a
// refusal stays command error 200 for the remote clients.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

#include "calibration/CalibrationRefusal.h"
#include "core/AppContext.h"
#include "core/Lang.h"

namespace {

constexpr TCalRefusal Reasons[] = {TCalRefusal::CountMismatch,  TCalRefusal::BadPort,   TCalRefusal::FrequencyOffset,
                                   TCalRefusal::NonFinite,      TCalRefusal::PowerRunActive, TCalRefusal::NoChannel,
                                   TCalRefusal::BadRequest};

TEST(CalibrationRefusal, EveryReasonHasItsOwnTextInEachLanguage) {
  TLang language;
  TAppContext::Instance().Attach<TLang>(&language);
  std::set<std::string> english, russian;
  for (TCalRefusal reason : Reasons) {
    language.UsesEnglish = 1;
    const std::string en = CalRefusalText(reason);
    language.UsesEnglish = 0;
    const std::string ru = CalRefusalText(reason);
    EXPECT_FALSE(en.empty());
    EXPECT_NE(en, ru);
    // Cyrillic letters take two bytes in UTF-8, so the Russian text has bytes above 0x7F.
    EXPECT_TRUE(std::any_of(ru.begin(), ru.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; })) << en;
    english.insert(en);
    russian.insert(ru);
  }
  EXPECT_EQ(english.size(), std::size(Reasons));
  EXPECT_EQ(russian.size(), std::size(Reasons));
  TAppContext::Instance().Attach<TLang>(nullptr);

  const ECalibrationRefused refusal(TCalRefusal::NonFinite);
  const ECommandError& error = refusal;
  EXPECT_EQ(error.Code, 200);
  EXPECT_STREQ(error.what(), "Execution error");
}

}  // namespace
