/*
 * Holds the list of verification items and the fixed texts of the primary and periodic summary
 * grids in Russian and English. Each summary is a list of names, one per grid row, with clauses
 * and limits attached by row number, so the position of a name is what ties the parts together.
 * The clause lists are shared by the two languages, which therefore have to keep the same row
 * layout. PrimarySummaryTexts and PeriodicSummaryTexts build the sets on first use and hand out
 * references to them.
 */
#include "service/model/verification/PerfItems.h"

// The two numbers are rows of the primary and the periodic summary: 7.6.2 has 11 and 9, where
// PerfPrimaryClauses and PerfPeriodicClauses put that clause. -1 means that the summary has no
// such test, as for 7.6.8 in the primary one. 7.6.7 is two items, at rows 25 and 30, under a
// single clause text at row 25. Moving rows in a summary means changing these numbers too.
const std::array<TVerificationItem, VerificationItemCount> VerificationItems{{
    {"7.1", "External Examination", 0, 0, ""},
    {"7.2", "Trial", 1, 1, ""},
    {"7.3", "Port Connectors Mechanical Characteristics", 2, 2, ""},
    {"7.4", "Adapters Mechanical Characteristics", 4, 4, ""},
    {"7.5", "Adapters Reflection Coefficient", 6, -1, ""},
    {"7.6.1", "Frequency Accuracy", 9, 7, "7.5.1"},
    {"7.6.2", "RF Output Level Accuracy", 11, 9, "7.5.2"},
    {"7.6.3", "Source Match", 14, -1, "7.5.3"},
    {"7.6.4", "Directivity", 17, -1, "7.5.4"},
    {"7.6.5", "Harmonic Distortion ", 19, 11, "7.5.5"},
    {"7.6.6", "Non Harmonic Spurious", 21, 13, "7.5.6"},
    {"7.6.7 (1)", "Accuracy of Transmission Measurement (Magnitude)", 25, -1, "7.5.7a"},
    {"7.6.7 (2)", "Accuracy of Transmission Measurement (Phase)", 30, -1, "7.5.7b"},
    {"7.6.8", "Accuracy of Transmission Measurement (Magnitude)", -1, 17, "7.5.8"},
    {"7.6.9", "Accuracy of Reflection Measurement (Magnitude)", 35, 21, "7.5.9"},
    {"7.6.10", "Receiver Noise Floor", 42, 28, "7.5.10"},
    {"7.6.11", "Trace Noise Magnitude", 45, 31, "7.5.11"},
}};

namespace {

// Both title arrays keep the same column order, since PerfSummaryGrid and the column constants
// address either language by the same index. The semicolons are part of the stored text and are
// passed on unchanged.
constexpr std::array<std::string_view, SummaryColumnCount> PerfRussianTitles{
    "Наименование операции", "Номер;пункта;методики", "Данные;методики", "Данные;испытаний", "Заключение"};
constexpr std::array<std::string_view, SummaryColumnCount> PerfEnglishTitles{"Test Name", "Guide;Section", "Test;Limit",
                                                                         "Test;Result", "Conclusion"};

const std::vector<std::pair<int, std::string_view>> PerfPrimaryClauses{
    {0, "7.1"},    {1, "7.2"},    {2, "7.3"},    {4, "7.4"},    {6, "7.5"},    {8, "7.6"},
    {9, "7.6.1"},  {11, "7.6.2"}, {14, "7.6.3"}, {17, "7.6.4"}, {19, "7.6.5"}, {21, "7.6.6"},
    {25, "7.6.7"}, {35, "7.6.9"}, {42, "7.6.10"}, {44, "7.6.11"}};

// The periodic summary leaves out 7.5, 7.6.3, 7.6.4 and 7.6.7 and has 7.6.8 instead, so a clause
// usually stands at another row than in the primary list: 7.6.5 is at 11 here and at 19 there.
const std::vector<std::pair<int, std::string_view>> PerfPeriodicClauses{
    {0, "7.1"},   {1, "7.2"},   {2, "7.3"},    {4, "7.4"},    {6, "7.6"},     {7, "7.6.1"},  {9, "7.6.2"},
    {11, "7.6.5"}, {13, "7.6.6"}, {17, "7.6.8"}, {21, "7.6.9"}, {28, "7.6.10"}, {30, "7.6.11"}};

// Many rows stand again in MakePerfPeriodic*: each form is written out whole all the same,
// since Clauses and Limits address its rows by number, which shared runs would hide.
TSummaryTexts MakePerfPrimaryRussian() {
  TSummaryTexts t;
  // The index in this list is the grid row, counted from 0, and the last name is row 45. A long
  // name is split over consecutive entries, and an empty string holds a row that has only a limit
  // or nothing. Adding or removing an entry shifts the rows after it, so the clauses, the limits,
  // the English list, the item rows and the row count have to follow.
  t.Names = {"Внешний осмотр",
             "Опробование",
             "Определение основных присоединительных ",
             "размеров соединителей",
             "Определение основных геометрических размеров",
             "адаптеров-переходов",
             "Определение модуля коэффициента отражения",
             "адаптеров-переходов",
             "Определение метрологических характеристик",
             "Определение относительной погрешности установки",
             "частоты источника сигнала",
             "Определение абсолютной погрешности установки",
             "мощности источника сигнала",
             "Определение нескорректированного модуля",
             "коэффициента отражения портов в режимах:",
             "источника сигнала",
             "приемника сигнала",
             "Определение нескорректированной направленности",
             "",
             "Определение уровня гармонических составляющих",
             "источника сигнала",
             "Определение уровня негармонических составляющих",
             "источника сигнала",
             "Определение абсолютной погрешности измерения",
             "модуля коэффициента передачи |S21| и |S12|",
             "-70, +15 дБ",
             "-50, -15, 0, +5 дБ",
             "-90 дБ",
             "Определение абсолютной погрешности измерения",
             "фазы коэффициента передачи S21 и S12",
             "-70, +15 дБ",
             "-50, +5 дБ",
             "-90 дБ ",
             "Определение абсолютной погрешности измерения:",
             "Модуля коэффициента отражения |S11| и |S22|",
             "-35 дБ",
             "-25 дБ",
             "-15, -4.436 дБ",
             "Фазы коэффициента отражения S11 и S22",
             "-35 дБ",
             "-25 дБ",
             "-15, -4.436 дБ ",
             "Определение уровня собственного шума приемника",
             "",
             "Определение среднеквадратич. отклонения трассы",
             ""};
  t.Clauses = PerfPrimaryClauses;
  // A limit may read down several rows: row 19 holds the words and row 20 the value, while the
  // words at row 14 serve both -15 at row 15 (source) and -25 at row 16 (receiver). For the
  // transmission rows the limit stands beside its levels: row 25 is -70, +15 dB with ±0.2 dB.
  t.Limits = {{9, "±5.0E–6"},   {11, "±1.0 дБ"},  {14, "Не более "}, {15, "-15 дБ"},   {16, "-25 дБ"},
              {17, "Не более"}, {18, "-25 дБ"},   {19, "Не более"},  {20, "-30 дБс"},  {21, "Не более"},
              {22, "-30 дБс"},  {25, "±0.2 дБ"},  {26, "±0.1 дБ"},   {27, "±1.0 дБ"},  {30, "±2°"},
              {31, "±1°"},      {32, "±6°"},      {35, "±4.0 дБ"},   {36, "±1.5 дБ"},  {37, "±0.4 дБ"},
              {39, "±22°"},     {40, "±7°"},      {41, "±4°"},       {42, "Не более"}, {43, "-120 дБм"},
              {44, "Не более"}, {45, "0.001 дБ"}};
  t.Titles = PerfRussianTitles;
  return t;
}

// The English primary texts, laid out row for row like the Russian ones so that the shared clauses
// and the same limit rows fit.
TSummaryTexts MakePerfPrimaryEnglish() {
  TSummaryTexts t;
  // English names are mostly shorter, so empty strings fill the rows that the Russian text needs
  // for a second line, such as 3, 10 and 12. Dropping one would move the names below it away from
  // their limits: without row 10, the output level name would stand at row 10 with its ±1.0 dB
  // still at 11.
  t.Names = {"External Examination",
             "Trial",
             "Port Connectors Mechanical Characteristics",
             "",
             "Adapters Mechanical Characteristics",
             "",
             "Adapters Reflection Coefficient",
             "",
             "Analyzer Specifications Verification ",
             "Frequency Accuracy",
             "",
             "RF Output Level Accuracy",
             "",
             "",
             "Uncorrected System Perfomance:",
             "Source Match",
             "Load Match",
             "Uncorrected System Perfomance:",
             "Directivity",
             "Harmonic Distortion ",
             "",
             "Non Harmonic Spurious",
             "",
             "",
             "Accuracy of Transmission Measurement (Magnitude)",
             "-70, +15 dB",
             "-50, -15, 0, +5 dB",
             "-90 dB",
             "",
             "Accuracy of Transmission Measurement (Phase)",
             "-70, +15 dB",
             "-50, +5 dB",
             "-90 dB",
             "",
             "Accuracy of Reflection Measurement (Magnitude)",
             "-35 dB",
             "-25 dB",
             "-15, -4.436 dB",
             "Accuracy of Reflection Measurement (Phase)",
             "-35 dB",
             "-25 dB",
             "-15, -4.436 dB ",
             "Receiver Noise Floor",
             "",
             "Trace Noise Magnitude",
             ""};
  t.Clauses = PerfPrimaryClauses;
  // Uses the same row numbers as the Russian limits; only the words and units differ, so a changed
  // value has to be changed in both lists.
  t.Limits = {{9, "±5.0E–6"},  {11, "±1.0 dB"}, {14, "Maximum"}, {15, "-15 dB"},  {16, "-25 dB"},  {17, "Maximum"},
              {18, "-25 dB"},  {19, "Maximum"}, {20, "-30 dBc"}, {21, "Maximum"}, {22, "-30 dBc"}, {25, "±0.2 dB"},
              {26, "±0.1 dB"}, {27, "±1.0 dB"}, {30, "±2°"},     {31, "±1°"},     {32, "±6°"},     {35, "±4.0 dB"},
              {36, "±1.5 dB"}, {37, "±0.4 dB"}, {39, "±22°"},    {40, "±7°"},     {41, "±4°"},     {42, "Maximum"},
              {43, "-120 dBm"}, {44, "Maximum"}, {45, "0.001 dB"}};
  t.Titles = PerfEnglishTitles;
  return t;
}

// Many rows stand again in MakePerfPrimary*: written out whole for the row numbers that
// Clauses and Limits use.
TSummaryTexts MakePerfPeriodicRussian() {
  TSummaryTexts t;
  // 32 names, rows 0 to 31. Against the primary list the rows move by different amounts: frequency
  // accuracy goes from 9 to 7, harmonics from 19 to 11, and from the reflection heading on each
  // row is 14 lower, 33 becoming 19 and 45 becoming 31. A primary row number therefore cannot be
  // used here.
  t.Names = {"Внешний осмотр",
             "Опробование",
             "Проверка основных присоединительных размеров",
             "соединителей",
             "Проверка основных геометрических размеров",
             "адаптеров-переходов",
             "Определение метрологических характеристик",
             "Определение относительной погрешности установки",
             "частоты источника сигнала",
             "Определение абсолютной погрешности установки",
             "мощности источника сигнала",
             "Определение уровня гармонических составляющих",
             "источника сигнала",
             "Определение уровня негармонических составляющих",
             "источника сигнала",
             "Определение абсолютной погрешности измерения",
             "модуля коэффициента передачи |S21| и |S12|:",
             "-20, -40 дБ",
             "-60 дБ",
             "Определение абсолютной погрешности измерения:",
             "Модуля коэффициента отражения |S11| и |S22|",
             "-35 дБ",
             "-25 дБ",
             "-15, -4.436 дБ",
             "Фазы коэффициента отражения S11 и S22",
             "-35 дБ",
             "-25 дБ",
             "-15, -4.436 дБ ",
             "Определение уровня собственного шума приемника",
             "",
             "Определение среднеквадратич. отклонения трассы",
             ""};
  t.Clauses = PerfPeriodicClauses;
  // Rows 17 and 18 belong to the transmission levels, -20, -40 dB with ±0.1 dB and -60 dB with
  // ±0.2 dB. Rows 21 to 31 repeat the primary limits of rows 35 to 45, so a change to one of those
  // usually concerns both summaries.
  t.Limits = {{7, "±5.0E–6"},   {9, "±1.0 дБ"},  {11, "Не более"}, {12, "-30 дБс"}, {13, "Не более"}, {14, "-30 дБс"},
              {17, "±0.1 дБ"},  {18, "±0.2 дБ"}, {21, "±4.0 дБ"},  {22, "±1.5 дБ"}, {23, "±0.4 дБ"},  {25, "±22°"},
              {26, "±7°"},      {27, "±4°"},     {28, "Не более"}, {29, "-120 дБм"}, {30, "Не более"}, {31, "0.001 дБ"}};
  t.Titles = PerfRussianTitles;
  return t;
}

// The English periodic texts, again row for row with the Russian ones, since PerfPeriodicClauses
// serves both.
TSummaryTexts MakePerfPeriodicEnglish() {
  TSummaryTexts t;
  // The empty strings hold the row count at 32: rows 15 and 19, for example, carry the first line
  // of a two-line Russian heading, whose English form stands whole at 16 and 20.
  t.Names = {"External Examination",
             "Trial",
             "Port Connectors Mechanical Characteristics",
             "",
             "Adapters Mechanical Characteristics",
             "",
             "Analyzer Specifications Verification ",
             "Frequency Accuracy",
             "",
             "RF Output Level Accuracy",
             "",
             "Harmonic Distortion ",
             "",
             "Non Harmonic Spurious",
             "",
             "",
             "Accuracy of Transmission Measurement (Magnitude)",
             "-20, -40 dB",
             "-60 dB",
             "",
             "Accuracy of Reflection Measurement (Magnitude)",
             "-35 dB",
             "-25 dB",
             "-15, -4.436 dB",
             "Accuracy of Reflection Measurement (Phase)",
             "-35 dB",
             "-25 dB",
             "-15, -4.436 dB",
             "Receiver Noise Floor",
             "",
             "Trace Noise Magnitude",
             ""};
  t.Clauses = PerfPeriodicClauses;
  // Each row number here must name the same row as in the Russian limits: 21 to 23 are the
  // reflection magnitude levels, 25 to 27 the phase ones, and 24 between them is only a heading.
  t.Limits = {{7, "±5.0E–6"},  {9, "±1.0 dB"},  {11, "Maximum"}, {12, "-30 dBc"}, {13, "Maximum"},  {14, "-30 dBc"},
              {17, "±0.1 dB"}, {18, "±0.2 dB"}, {21, "±4.0 dB"}, {22, "±1.5 dB"}, {23, "±0.4 dB"},  {25, "±22°"},
              {26, "±7°"},     {27, "±4°"},     {28, "Maximum"}, {29, "-120 dBm"}, {30, "Maximum"}, {31, "0.001 dB"}};
  t.Titles = PerfEnglishTitles;
  return t;
}

}  // namespace

const TSummaryTexts& PrimarySummaryTexts(bool english) {
  // Both languages are built on the first call, whichever is asked for. Being static, they outlive
  // the call, so callers may keep the reference.
  static const TSummaryTexts russian = MakePerfPrimaryRussian();
  static const TSummaryTexts englishTexts = MakePerfPrimaryEnglish();
  return english ? englishTexts : russian;
}

// Works like PrimarySummaryTexts, with its own pair of static sets; rows taken from one summary do
// not fit the other.
const TSummaryTexts& PeriodicSummaryTexts(bool english) {
  static const TSummaryTexts russian = MakePerfPeriodicRussian();
  static const TSummaryTexts englishTexts = MakePerfPeriodicEnglish();
  return english ? englishTexts : russian;
}

// The view points at a string literal, so it stays valid for the whole run and owns nothing.
std::string_view PassWord(bool english) { return english ? "Pass" : "Соответствует"; }
std::string_view FailWord(bool english) { return english ? "Fail" : "Не соотв."; }
