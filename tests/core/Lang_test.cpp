#include <gtest/gtest.h>

#include "core/AppContext.h"
#include "core/Lang.h"

namespace {

TEST(Lang, RegistryKeyCarriesTheProgramName) {
  EXPECT_EQ(TLang::GetRegistryKey(), "\\Software\\MERVAK\\Kvezo");
  TAppContext::Instance().ProgramName = "KvezoTest";
  EXPECT_EQ(TLang::GetRegistryKey(), "\\Software\\MERVAK\\KvezoTest");
  TAppContext::Instance().Reset();
  EXPECT_EQ(TAppContext::Instance().ProgramName, "Kvezo");
}

}  // namespace
