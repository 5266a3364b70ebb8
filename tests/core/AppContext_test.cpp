/*
 * Checks who owns the language module in the application context: an installed one is destroyed
 * with its slot, an attached one is only pointed to, and Reset empties the slot either way.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/AppContext.h"
#include "core/Lang.h"

namespace {

struct TFakeLang : TLang {
  explicit TFakeLang(int* destroyed) : Destroyed(destroyed) {}
  ~TFakeLang() override { ++*Destroyed; }
  int* Destroyed;
};

TEST(AppContext, InstallsUnderTheBaseSlotAndDestroysOnReset) {
  int destroyed = 0;
  auto& context = TAppContext::Instance();
  TFakeLang* fake = context.Install<TLang>(std::make_unique<TFakeLang>(&destroyed));
  fake->UsesEnglish = 1;
  EXPECT_EQ(Lang.get(), fake);
  EXPECT_TRUE(UsesEnglish());
  context.Install<TLang>(std::make_unique<TLang>());  // a later module takes the slot
  EXPECT_FALSE(UsesEnglish());
  context.Reset();
  // Exactly one destruction is expected across the replacement and the Reset.
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(Lang);
  // Without a module the second text is chosen.
  EXPECT_STREQ(LangText("en", "ru"), "ru");
}

TEST(AppContext, AttachedModuleIsNotOwned) {
  TLang local;
  local.UsesEnglish = 1;
  TAppContext::Instance().Attach(&local);
  EXPECT_STREQ(LangText("en", "ru"), "en");
  TAppContext::Instance().Reset();
  EXPECT_FALSE(Lang);
  EXPECT_EQ(local.UsesEnglish, 1);
}

}  // namespace
