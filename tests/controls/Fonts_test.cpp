#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QtEndian>
#include <string>
#include <utility>
#include <vector>

#include "KvezoResources.h"
#include "controls/QPainterCanvas.h"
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

// One character as the canvas draws keys and grids (unsmoothed, fully hinted), black on
// white at a fixed pen position, so two characters' images can be laid over each other.
QImage CanvasRaster(const char* family, bool bold, int pixels, char32_t c) {
  TFont font;
  font.Name = family;
  font.Height = pixels;
  font.Bold = bold;
  QImage image(3 * pixels, 2 * pixels, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(ToQFont(font));
  painter.setPen(Qt::black);
  painter.drawText(pixels / 2, pixels * 3 / 2, QString::fromUcs4(&c, 1));
  return image;
}

int DifferingPixels(const QImage& a, const QImage& b) {
  int count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
  return count;
}

// Calls check(family, bold, pixels, where) for every face and weight the keys, their value
// boxes, the graph texts and the grids are drawn in, at every size the settings allow
// them (10-13 pixels); `where` names the three for a failure's message.
template <class TCheck>
void ForEachFaceDrawn(TCheck check) {
  struct Font {
    const char* family;
    bool bold;
  } fonts[] = {{"Kvezo Tahoma", false}, {"Kvezo Tahoma", true}, {"Kvezo Lucida", false},
               {"Kvezo Lucida", true}, {"Kvezo Symbol", false}};
  for (const Font& f : fonts)
    for (int pixels = 10; pixels <= 13; ++pixels)
      check(f.family, f.bold, pixels, std::string(f.family) + (f.bold ? " Bold " : " ") + std::to_string(pixels) + " px");
}

// "S21" must not read "521", nor "О" "0", "l" "1", or a Russian "З" a "3", at any size the
// keys, graph texts, status bar and grids are drawn (the settings keep them to 10-13 pixels).
// One or two pixels apart is what a hinting step moves and the eye takes for the same
// character (DejaVu's "З" and "3" were that far apart, or not at all); four pixels is a
// stroke of its own at these sizes.
TEST(Fonts, LookalikePairsDifferAtEverySizeDrawn) {
  constexpr int MinimumDifference = 4;
  struct Pair {
    char32_t one, other;
  } pairs[] = {{U'S', U'5'}, {U'O', U'0'}, {U'О', U'0'}, {U'l', U'1'}, {U'З', U'3'},
               // The mark in the zero's counter must not make it an "8".
               {U'8', U'0'}};
  ForEachFaceDrawn([&](const char* family, bool bold, int pixels, const std::string& where) {
    for (const Pair& p : pairs) {
      const int difference =
          DifferingPixels(CanvasRaster(family, bold, pixels, p.one), CanvasRaster(family, bold, pixels, p.other));
      EXPECT_GE(difference, MinimumDifference) << where << ": '" << QString::fromUcs4(&p.one, 1).toStdString()
                                               << "' and '" << QString::fromUcs4(&p.other, 1).toStdString() << "'";
    }
  });
}


// The inked pixels of a character's raster and their bounding box.
class TInk {
 public:
  explicit TInk(const QImage& image) : Image(image) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (At(x, y)) Box |= QRect(x, y, 1, 1);
  }
  bool At(int x, int y) const { return Image.valid(x, y) && Image.pixel(x, y) != qRgb(255, 255, 255); }
  const QRect& Bounds() const { return Box; }

  // The top row's first inked pixel is the leftmost ink of the upper three rows, with ink
  // right of it and below it: a bar and a stem meeting at a right angle. (Below, a lower
  // terminal may reach further left.)
  bool SquareShoulder() const {
    const int y = Box.top();
    int corner = Box.left();
    while (corner <= Box.right() && !At(corner, y)) ++corner;
    for (int row = y; row <= y + 2; ++row)
      for (int x = Box.left(); x < corner; ++x)
        if (At(x, row)) return false;
    return At(corner + 1, y) && At(corner, y + 1);
  }
  // In one of the two rows under the top one, ink in the box's right third standing apart
  // from the stroke the row starts with: the end of a stroke that curls down, not a bar.
  bool UpperHook() const {
    const int rightThird = Box.left() + (2 * Box.width()) / 3;
    for (int y = Box.top() + 1; y <= Box.top() + 2; ++y) {
      int x = Box.left();
      while (x <= Box.right() && !At(x, y)) ++x;
      while (x <= Box.right() && At(x, y)) ++x;
      while (x <= Box.right() && !At(x, y)) ++x;
      if (x <= Box.right() && x >= rightThird) return true;
    }
    return false;
  }
  // A column of the box's middle third that meets ink three times or more: besides the
  // top and the bottom of a ring, a mark in its counter.
  bool MarkInCounter() const {
    for (int x = Box.left() + Box.width() / 3; x <= Box.right() - Box.width() / 3; ++x) {
      int runs = 0;
      for (int y = Box.top(); y <= Box.bottom(); ++y) runs += At(x, y) && !At(x, y - 1);
      if (runs >= 3) return true;
    }
    return false;
  }
  // The bottom row reaches both sides of the stem the middle row shows: a foot.
  bool Foot() const {
    const int middle = (Box.top() + Box.bottom()) / 2;
    int stemLeft = Box.left();
    while (stemLeft <= Box.right() && !At(stemLeft, middle)) ++stemLeft;
    int stemRight = stemLeft;
    while (stemRight + 1 <= Box.right() && At(stemRight + 1, middle)) ++stemRight;
    bool left = false, right = false;
    for (int x = Box.left(); x <= Box.right(); ++x) {
      left |= x < stemLeft && At(x, Box.bottom());
      right |= x > stemRight && At(x, Box.bottom());
    }
    return left && right;
  }
  // How far the top row's ink reaches across the box.
  int TopRowReach() const {
    int reach = 0;
    for (int x = Box.left(); x <= Box.right(); ++x)
      if (At(x, Box.top())) reach = x - Box.left() + 1;
    return reach;
  }

 private:
  QImage Image;
  QRect Box;
};

// Counting pixels does not say that a shape reads as itself: DejaVu's "S" rasterised as a
// "5" with a square shoulder, five pixels off the digit, so "S11" read "511". What tells
// them apart at the keys' sizes is judged here: the "5" has a flat bar across its top that
// meets its stem at a right angle, the "S" a round shoulder and an upper terminal that
// curls down apart from its spine. Every face and weight the keys, their value boxes, the
// graph texts and the grids are drawn in, at every size the settings allow them (10-13).
TEST(Fonts, FiveHasASquareShoulderAndSAHookAtEverySizeDrawn) {
  ForEachFaceDrawn([](const char* family, bool bold, int pixels, const std::string& where) {
    const TInk s(CanvasRaster(family, bold, pixels, U'S')), five(CanvasRaster(family, bold, pixels, U'5'));
    ASSERT_FALSE(s.Bounds().isEmpty()) << where;
    ASSERT_FALSE(five.Bounds().isEmpty()) << where;
    EXPECT_TRUE(five.SquareShoulder()) << where << ": '5'";
    EXPECT_GE(3 * five.TopRowReach(), 2 * five.Bounds().width()) << where << ": the bar of '5'";
    EXPECT_FALSE(five.UpperHook()) << where << ": '5'";
    EXPECT_FALSE(s.SquareShoulder()) << where << ": 'S'";
    EXPECT_TRUE(s.UpperHook()) << where << ": 'S'";
  });
}

// "0" and "O" differ in width anyway, which says little when one of them stands alone
// ("0FF", "Z0"): the zero carries a mark in its counter, which must survive the fitting at
// every size (a thin slash drops out of a two-pixel counter), and the letters stay hollow.
TEST(Fonts, ZeroHasAMarkInItsCounterAndOIsHollowAtEverySizeDrawn) {
  ForEachFaceDrawn([](const char* family, bool bold, int pixels, const std::string& where) {
    EXPECT_TRUE(TInk(CanvasRaster(family, bold, pixels, U'0')).MarkInCounter()) << where << ": '0'";
    for (char32_t letter : {U'O', U'О'})
      EXPECT_FALSE(TInk(CanvasRaster(family, bold, pixels, letter)).MarkInCounter())
          << where << ": '" << QString::fromUcs4(&letter, 1).toStdString() << "'";
  });
}

// A text as the canvas draws keys (unsmoothed, fully hinted), black on white from a fixed
// pen position.
QImage TextRaster(const char* family, bool bold, int pixels, const QString& text) {
  TFont font;
  font.Name = family;
  font.Height = pixels;
  font.Bold = bold;
  QImage image(2 * pixels * static_cast<int>(text.size()), 2 * pixels, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(ToQFont(font));
  painter.setPen(Qt::black);
  painter.drawText(pixels / 2, pixels * 3 / 2, text);
  return image;
}

// The blank columns between the ink of `first` and that of `second` drawn after a space.
int WordGap(const char* family, bool bold, int pixels, const QString& first, const QString& second) {
  const TInk alone(TextRaster(family, bold, pixels, first));
  const TInk both(TextRaster(family, bold, pixels, first + u' ' + second));
  int x = alone.Bounds().right() + 1;
  while (x <= both.Bounds().right()) {
    for (int y = both.Bounds().top(); y <= both.Bounds().bottom(); ++y)
      if (both.At(x, y)) return x - alone.Bounds().right() - 1;
    ++x;
  }
  return -1;
}

// The soft-key face is narrowed and tracked tight; its word spaces must still read as
// spaces: "Список задерж." and "Z0 системы" ran together into one word at these sizes,
// while the letters of a word stand a pixel apart or touch.
TEST(Fonts, WordsStandApartInTheKeysFaceAtEverySizeDrawn) {
  constexpr int MinimumGap = 3;
  const std::pair<QString, QString> pairs[] = {{QStringLiteral("Список"), QStringLiteral("задерж.")},
                                               {QStringLiteral("Z0"), QStringLiteral("системы")},
                                               {QStringLiteral("Список"), QStringLiteral("ПЧ")},
                                               {QStringLiteral("Порядок"), QStringLiteral("частот")},
                                               {QStringLiteral("Delete"), QStringLiteral("All")}};
  for (bool bold : {false, true}) {
    for (int pixels = 10; pixels <= 13; ++pixels) {
      for (const auto& [first, second] : pairs) {
        const int gap = WordGap("Kvezo Tahoma", bold, pixels, first, second);
        EXPECT_GE(gap, MinimumGap) << "Kvezo Tahoma" << (bold ? " Bold " : " ") << pixels << " px: '"
                                   << first.toStdString() << ' ' << second.toStdString() << "'";
      }
    }
  }
}

// "1" stands on a foot reaching both sides of its stem, which "l" never has.
TEST(Fonts, OneHasAFootAndLDoesNotAtEverySizeDrawn) {
  ForEachFaceDrawn([](const char* family, bool bold, int pixels, const std::string& where) {
    EXPECT_TRUE(TInk(CanvasRaster(family, bold, pixels, U'1')).Foot()) << where << ": '1'";
    EXPECT_FALSE(TInk(CanvasRaster(family, bold, pixels, U'l')).Foot()) << where << ": 'l'";
  });
}

}  // namespace
