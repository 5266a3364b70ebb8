/*
 * Checks the shipped Russian table against the list of captions the program shows, then against
 * the font that draws them. The fixture installs the resources and loads the table, whose English
 * and Russian columns are parallel: index i in one belongs to index i in the other. Together the
 * tests require one filled row for each caption, exact matching, Russian texts that are not
 * themselves keys, and glyphs and widths that suit the keys.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QRawFont>
#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "KvezoResources.h"
#include "core/AppContext.h"
#include "core/Lang.h"
#include "core/ResourceFile.h"

namespace {

// The texts the program shows through the table, one quoted text a line.
std::vector<std::string> CaptionTexts() {
  std::ifstream file(std::string(KVEZO_CONTROLS_TEST_DATA) + "/CaptionTexts.txt");
  std::vector<std::string> texts;
  // The quotes keep spaces at the ends of a text visible in the file; cutting one character from
  // each side turns "Ready" with its quotes, 7 characters, into 5. Lines too short to hold both
  // quotes are skipped.
  for (std::string line; std::getline(file, line);)
    if (line.size() >= 2) texts.push_back(line.substr(1, line.size() - 2));
  return texts;
}

class ShippedTable : public ::testing::Test {
 protected:
  ShippedTable() {
    TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
    Lang.DataModuleCreate("RU", std::nullopt, nullptr);
  }
  TLang Lang;
};

TEST_F(ShippedTable, EveryCaptionHasOneRussianText) {
  const std::vector<std::string> texts = CaptionTexts();
  // A file that cannot be opened gives an empty list, and the loop below would then pass without
  // checking anything.
  ASSERT_EQ(texts.size(), 683u);
  for (const std::string& english : texts) {
    const auto rows = std::count(Lang.English.begin(), Lang.English.end(), english);
    EXPECT_EQ(rows, 1) << "'" << english << "'";
    // Without a row the search below would return the end, and that index is out of range for the
    // Russian column.
    if (rows == 0) continue;
    const std::size_t i = std::find(Lang.English.begin(), Lang.English.end(), english) - Lang.English.begin();
    EXPECT_FALSE(Lang.Russian[i].empty()) << english;
  }
  EXPECT_EQ(Lang.English.size(), texts.size()) << "no pair beyond the captions";
}

TEST_F(ShippedTable, GivenPairsVerbatim) {
  const std::pair<const char*, const char*> pairs[] = {
      {"dB", "дБ"},          {"s", "с"},
      {"Hz", "Гц"},          {"dBm", "дБм"},
      {"Not Ready", "Не готов"}, {"Loading", "Загрузка"},
      {"Ready", "Готов"},    {"Main Menu", "Главное меню"},
      {"Kvezo-512", "Квезо-512"}, {"QX-7160", "Квезо-716"},
      {"OFF", "Откл."},      {"ON", "Вкл."},
      {"Not Def", "Не опред."},
      // The forms code elsewhere writes itself.
      {"Center", "Центр"},   {"Span", "Полоса"},
      {"Start", "Старт"},    {"Stop", "Стоп"},
      {"Scale", "Масштаб"},  {"Calibration in Progress...", "Калибровка..."},
      {"Measurement in Progress...", "Измерение..."}, {"Tr", "Гр"},
      {"Ch", "Кан"},         {"Warning", "Предупреждение"},
  };
  for (const auto& [english, russian] : pairs) EXPECT_EQ(Lang.Translate(english), russian) << english;
  // Matching is exact in case and spaces, and a text without a row comes back unchanged.
  for (const char* untouched : {"READY", "Ready ", "ready"}) EXPECT_EQ(Lang.Translate(untouched), untouched);
}

TEST_F(ShippedTable, RussianTextsTranslateToThemselvesAndKeepTheFontsStandIns) {
  const std::set<std::string> english(Lang.English.begin(), Lang.English.end());
  for (std::size_t i = 0; i < Lang.Russian.size(); ++i) {
    const std::string& russian = Lang.Russian[i];
    EXPECT_EQ(english.count(russian), 0u) << "'" << russian << "' would translate again";
    // Counting bytes is enough here: in UTF-8 no byte of a Cyrillic letter equals an ASCII
    // character.
    for (char standIn : {'`', '@'})
      EXPECT_EQ(std::count(russian.begin(), russian.end(), standIn),
                std::count(Lang.English[i].begin(), Lang.English[i].end(), standIn))
          << Lang.English[i];
  }
}

TEST_F(ShippedTable, KvezoTahomaDrawsEveryRussianCharacterWithinTheKey) {
  const TResourceFile file("KvezoTahoma");
  // The raw font answers for this file alone, whereas a QFont may borrow a missing glyph from
  // another font and hide the gap.
  const QRawFont raw(QByteArray(file.Bytes().data(), static_cast<qsizetype>(file.Size())), 11);
  ASSERT_TRUE(raw.isValid());
  QFont font(QStringLiteral("Kvezo Tahoma"));
  font.setPixelSize(11);
  const QFontMetrics metrics(font);
  for (std::size_t i = 0; i < Lang.Russian.size(); ++i) {
    const QString russian = QString::fromStdString(Lang.Russian[i]);
    for (char32_t c : russian.toUcs4())
      EXPECT_TRUE(raw.supportsCharacter(c)) << Lang.Russian[i] << ": U+" << std::hex << static_cast<unsigned>(c);
    // A caption fits the 100-pixel key, or needs little more room than its English text
    // (message texts, long captions that wrap).
    const int english = metrics.horizontalAdvance(QString::fromStdString(Lang.English[i]));
    // An English width of 60 gives 75, so the key's 100 applies; a width of 120 allows 150.
    const int limit = std::max(100, english * 5 / 4);
    EXPECT_LE(metrics.horizontalAdvance(russian), limit) << Lang.Russian[i] << " for " << Lang.English[i];
  }
}

}  // namespace
