// The model coefficients' keys on the real soft-key tree: the catalogue's caption stays
// the key's caption, and the face draws its display form.

#include <gtest/gtest.h>

#include <QWidget>
#include <algorithm>
#include <memory>

#include "controls/AlignLayout.h"
#include "controls/KvzButton.h"
#include "platform/RecordingCanvas.h"
#include "ui/SoftKeyTree.h"
#include "ui/model/Main.h"

namespace {

TEST(CoefficientKeys, TheFaceOfC2DrawsItsExponentAndUnitRaised) {
  QWidget bar;
  bar.resize(TMain::SoftKeyPanelWidth(11), TMain::ClientHeight);
  auto* layout = new AlignLayout(&bar);
  TSoftKeyTree tree(&bar, layout, 11);
  TKvzSpeedButton& key = *tree.Key(KeyId::btStdC2);
  EXPECT_EQ(key.Caption(), "C2_10`dg F/Hzc");
  if (key.width() < 100 || key.height() < 20) key.resize(TMain::SoftKeyPanelWidth(11), 40);

  TRecordingCanvas canvas(5, 13);
  key.PaintFace(canvas);
  const auto drawn = [&](const std::string& text) {
    return std::any_of(canvas.Records().begin(), canvas.Records().end(), [&](const TCanvasRecord& r) {
      return r.Op == TCanvasOp::DrawText && r.Text == text;
    });
  };
  EXPECT_TRUE(drawn("C2·10⁻³⁶ F/Hz²"));
  EXPECT_FALSE(drawn("C2_10`dg F/Hzc"));

  // Keys of other captions draw them as they are.
  TRecordingCanvas other(5, 13);
  TKvzSpeedButton& offset = *tree.Key(KeyId::btOffsetZ0);
  if (offset.width() < 100 || offset.height() < 20) offset.resize(TMain::SoftKeyPanelWidth(11), 40);
  offset.PaintFace(other);
  EXPECT_TRUE(std::any_of(other.Records().begin(), other.Records().end(), [](const TCanvasRecord& r) {
    return r.Op == TCanvasOp::DrawText && r.Text == "Offset Z0";
  }));
}

}  // namespace
