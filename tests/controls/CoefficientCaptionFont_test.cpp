// Every character the coefficient keys draw has a glyph of its own in the soft keys' font
// as the program carries it.

#include <gtest/gtest.h>

#include <QRawFont>
#include <QString>

#include "KvezoResources.h"
#include "controls/model/CoefficientCaption.h"
#include "core/AppContext.h"
#include "core/ResourceFile.h"

namespace {

TEST(CoefficientCaptionFont, EveryCharacterOfTheEightDisplayTextsHasAGlyph) {
  TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
  for (const char* resource : {"KvezoTahoma", "KvezoTahomaBold"}) {
    const TResourceFile file(resource);
    const QRawFont font(QByteArray(file.Bytes().data(), static_cast<qsizetype>(file.Size())), 11);
    ASSERT_TRUE(font.isValid()) << resource;
    for (const char* caption : {"C0_10`be F", "C1_10`cf F/Hz", "C2_10`dg F/Hzc", "C3_10`he F/Hzd", "L0_10`bc H",
                                "L1_10`ch H/Hz", "L2_10`dd H/Hzc", "L3_10`hc H/Hzd"}) {
      const QString shown = QString::fromStdString(CoefficientCaptionText(caption));
      ASSERT_NE(shown.toStdString(), caption);
      const QList<uint> characters = shown.toUcs4();
      const QList<quint32> glyphs = font.glyphIndexesForString(shown);
      ASSERT_EQ(glyphs.size(), characters.size()) << caption;
      for (qsizetype i = 0; i < characters.size(); ++i) {
        EXPECT_NE(glyphs[i], 0u) << resource << " " << caption << " U+" << std::hex << characters[i];
      }
      // The grave accent the caption carries is the font's degree sign: it must be gone.
      EXPECT_FALSE(shown.contains(QChar('`'))) << caption;
    }
  }
  TAppContext::Instance().Reset();
}

}  // namespace
