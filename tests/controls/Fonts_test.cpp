#include <gtest/gtest.h>

#include <QRawFont>
#include <QtEndian>
#include <string>
#include <vector>

#include "KvezoResources.h"
#include "core/AppContext.h"
#include "core/ResourceFile.h"

namespace {

// A font as the program carries it.
QRawFont ShippedFont(const char* name, int pixels = 11) {
  TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
  const TResourceFile file(name);
  return QRawFont(QByteArray(file.Bytes().data(), static_cast<qsizetype>(file.Size())), pixels);
}

quint32 Glyph(const QRawFont& font, char32_t c) {
  const QVector<quint32> glyphs = font.glyphIndexesForString(QString::fromUcs4(&c, 1));
  return glyphs.size() == 1 ? glyphs[0] : 0;
}

struct TNameRecord {
  int Id;
  std::string Text;  // Latin-1 or the low bytes of UTF-16, enough to find a word
};

// The records of the font's "name" table.
std::vector<TNameRecord> NameRecords(const QRawFont& font) {
  const QByteArray table = font.fontTable("name");
  auto u16 = [&](int at) { return qFromBigEndian<quint16>(table.constData() + at); };
  std::vector<TNameRecord> records;
  if (table.size() < 6) return records;
  const int count = u16(2), strings = u16(4);
  for (int i = 0; i < count && 6 + 12 * i + 12 <= table.size(); ++i) {
    const int at = 6 + 12 * i;
    const int platform = u16(at), id = u16(at + 6), length = u16(at + 8), offset = u16(at + 10);
    std::string text;
    for (int k = 0; k < length && strings + offset + k < table.size(); ++k) {
      const char c = table[strings + offset + k];
      if (platform == 1 || (k % 2) == 1) text += c;
    }
    records.push_back({id, text});
  }
  return records;
}

TEST(Fonts, FamiliesAndWeightsAreTheProgramsOwn) {
  struct Row {
    const char* resource;
    const char* family;
    bool bold;
  } rows[] = {
      {"KvezoTahoma", "Kvezo Tahoma", false}, {"KvezoTahomaBold", "Kvezo Tahoma", true},
      {"KvezoLucida", "Kvezo Lucida", false}, {"KvezoLucidaBold", "Kvezo Lucida", true},
      {"KvezoSymbol", "Kvezo Symbol", false},
  };
  for (const Row& r : rows) {
    const QRawFont font = ShippedFont(r.resource);
    ASSERT_TRUE(font.isValid()) << r.resource;
    EXPECT_EQ(font.familyName().toStdString(), r.family) << r.resource;
    EXPECT_EQ(font.weight() >= QFont::Bold, r.bold) << r.resource;

    // The stand-ins draw as the degree and the ohm sign; the real ones are still there.
    EXPECT_NE(Glyph(font, U'°'), 0u) << r.resource;
    EXPECT_EQ(Glyph(font, U'`'), Glyph(font, U'°')) << r.resource;
    EXPECT_NE(Glyph(font, U'Ω'), 0u) << r.resource;
    EXPECT_EQ(Glyph(font, U'@'), Glyph(font, U'Ω')) << r.resource;
    EXPECT_NE(Glyph(font, U'A'), Glyph(font, U'B')) << r.resource << ": nothing else remapped";

    // Only the notices (copyright, licence, its address) still speak of the originals,
    // as the Bitstream Vera licence asks of modified fonts.
    const std::vector<TNameRecord> names = NameRecords(font);
    EXPECT_GE(names.size(), 6u) << r.resource;
    for (const TNameRecord& n : names) {
      if (n.Id == 0 || n.Id == 13 || n.Id == 14) continue;
      for (const char* word : {"DejaVu", "Bitstream", "Vera"})
        EXPECT_EQ(n.Text.find(word), std::string::npos) << r.resource << " name " << n.Id << ": " << n.Text;
    }
  }
}

TEST(Fonts, TahomaHasTheCoefficientCaptionsCharacters) {
  for (const char* resource : {"KvezoTahoma", "KvezoTahomaBold"}) {
    const QRawFont font = ShippedFont(resource);
    for (char32_t c : {U'⁰', U'¹', U'²', U'³', U'⁴', U'⁵', U'⁶', U'⁷', U'⁸', U'⁹', U'⁻', U'·'})
      EXPECT_TRUE(font.supportsCharacter(c)) << resource << " U+" << std::hex << static_cast<unsigned>(c);
  }
}

TEST(Fonts, LucidaIsFixedPitch) {
  for (const char* resource : {"KvezoLucida", "KvezoLucidaBold"}) {
    const QRawFont font = ShippedFont(resource, 13);
    const QString sample = QStringLiteral("0123456789_+-.,:/eEkMGHzdBmАяWi`@");
    const QVector<quint32> glyphs = font.glyphIndexesForString(sample);
    const QVector<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
    ASSERT_EQ(advances.size(), sample.size());
    for (int i = 0; i < advances.size(); ++i)
      EXPECT_DOUBLE_EQ(advances[i].x(), advances[0].x()) << resource << " '" << sample.mid(i, 1).toStdString() << "'";
  }
}

}  // namespace
