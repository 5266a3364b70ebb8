/*
 * Checks that a holder builds its object on the first Get or Ensure, returns that same object
 * afterwards, and lets Made look without building.
 */
#include "core/MadeOnFirstUse.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct TCountedThing {
  explicit TCountedThing(int& made) { ++made; }
  int Value = 7;
};

TEST(MadeOnFirstUse, MakesOnceOnFirstUseAndKeepsIt) {
  int made = 0;
  const TMadeOnFirstUse<TCountedThing> holder([&made] { return std::make_unique<TCountedThing>(made); });
  EXPECT_EQ(holder.Made(), nullptr);
  EXPECT_EQ(made, 0) << "nothing is made before its use";

  TCountedThing& first = holder.Get();
  // Differs from the initial 7, so a rebuilt object would show below even at the same address.
  first.Value = 8;
  EXPECT_EQ(holder.Made(), &first);
  EXPECT_FALSE(holder.Ensure()) << "made already";
  EXPECT_EQ(&holder.Get(), &first);
  EXPECT_EQ(holder.Get().Value, 8);
  EXPECT_EQ(made, 1);

  TMadeOnFirstUse<TCountedThing> other([&made] { return std::make_unique<TCountedThing>(made); });
  EXPECT_TRUE(other.Ensure());
  EXPECT_FALSE(other.Ensure());
  // One from each holder; the repeated Ensure added nothing.
  EXPECT_EQ(made, 2);

  // Without a function, by the default constructor.
  TMadeOnFirstUse<int> number;
  EXPECT_EQ(number.Made(), nullptr);
  EXPECT_EQ(number.Get(), 0);
  EXPECT_NE(number.Made(), nullptr);
}

}  // namespace
