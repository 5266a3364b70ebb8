// Factory tests 11 to 15: their grids, report sections and the one evaluation they share.
#include "service/model/factory/FactoryTest11.h"

#include <cmath>
#include <string>

#include "controls/model/TableGrid.h"
#include "service/model/factory/FactoryReport.h"

namespace {

// The attenuator settings of the nine rows of "gr13", in dB. The power run reads them back from
// column 0, and the error functions of test 13 work on their differences, so rows and order matter
// to both.
constexpr int PowerTestAttenuations[9] = {0, 1, 2, 3, 5, 7, 11, 15, 20};

// The extremum of a block as text: empty unless some cell held a number.
std::string ExtremumText(int code, double value) { return code > ExtremumNone ? PerfValueText(value) : ""; }

// Writes consecutive protocol rows starting at firstRow; passing empty texts clears them.
void SetProtocolRows(TFactoryReport& report, int firstRow, std::initializer_list<std::string> texts) {
  int row = firstRow;
  for (const std::string& text : texts) report.SetProtocolData(row++, text);
}

// Takes the largest value of each column over the two port rows and shows it in row 2. The code of
// the first column decides for all three whether maxima are shown and whether the test is judged,
// so the other two columns have no say in completeness. Maxima of 0, 3 and 2.1 fail, because the
// third limit is 2.
void EvaluateTest11(TFactoryReport& report) {
  constexpr int test = 10;
  TTableGridModel* g = report.Grid("gr11");
  double e[3] = {0, 0, 0};
  int s[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) s[i] = RangeExtremum(e[i], 1 + i, 0, 1 + i, 1, g, false);
  for (int i = 0; i < 3; ++i) g->SetCell(1 + i, 2, s[0] > ExtremumNone ? ExtremumText(s[i], e[i]) : "");
  if (s[0] < ExtremumEmpty) {
    SetProtocolRows(report, 31, {"", "", ""});
    report.ClearConclusion(test);
  } else {
    SetProtocolRows(report, 31, {ExtremumText(s[0], e[0]), ExtremumText(s[1], e[1]), ExtremumText(s[2], e[2])});
    report.SetConclusion(test, e[0] <= 0 && e[1] <= 3 && e[2] <= 2);
  }
  report.NotifyEvaluated(test);
}

void EvaluateTest12(TFactoryReport& report) {
  constexpr int test = 11;
  TTableGridModel* g = report.Grid("gr12");
  double e[2] = {0, 0};
  int s[2] = {0, 0};
  // The shown value keeps the larger magnitude; the judgement needs every port within its
  // limit, so it takes the larger signed value: a negative compression of one port must
  // not hide the other's.
  double judged[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    s[i] = RangeExtremum(e[i], 1 + i, 0, 1 + i, 1, g, true);
    // With ports at -0.20 and 0.06 the cell shows -0.20, while the judged value is 0.06 and fails
    // the limit of 0.05.
    RangeExtremum(judged[i], 1 + i, 0, 1 + i, 1, g, false);
    g->SetCell(1 + i, 2, ExtremumText(s[i], e[i]));
  }
  // Either column being incomplete clears the test, since both protocol rows and the conclusion
  // need both receivers.
  if (s[0] < ExtremumEmpty || s[1] < ExtremumEmpty) {
    SetProtocolRows(report, 35, {"", ""});
    report.ClearConclusion(test);
  } else {
    SetProtocolRows(report, 35, {PerfValueText(e[0]), PerfValueText(e[1])});
    report.SetConclusion(test, judged[0] <= 0.05 && judged[1] <= 0.12);
  }
  report.NotifyEvaluated(test);
}

void EvaluateTest13(TFactoryReport& report) {
  constexpr int test = 12;
  const TTableGridModel* g = report.Grid("gr13");
  double unused = 0;
  // Only the return code matters here. The whole block of both ports has to be filled first,
  // because the error functions read a cell without a number as 0 and would turn a gap into a
  // large error.
  if (RangeExtremum(unused, 1, 0, 16, 8, g, false) < ExtremumEmpty) {
    SetProtocolRows(report, 38, {"", ""});
    report.ClearConclusion(test);
  } else {
    // Judged after rounding, so that the conclusion agrees with the printed figure: 0.504 becomes
    // 0.50 and passes the limit of 0.5, 0.506 becomes 0.51 and fails.
    const double a = std::floor(AttenuatorError(*g) / 0.01 + 0.5) * 0.01;
    const double s = std::floor(DacSlopeInterpolationError(*g) / 0.001 + 0.5) * 0.001;
    SetProtocolRows(report, 38, {FactoryRoundedText(a, 0.01), FactoryRoundedText(s, 0.001)});
    report.SetConclusion(test, std::fabs(a) <= 0.5 && std::fabs(s) <= 0.05);
  }
  report.NotifyEvaluated(test);
}

void EvaluateTest14(TFactoryReport& report) {
  constexpr int test = 13;
  const TTableGridModel* g = report.Grid("gr14");
  double unused = 0;
  // Both ports' level columns: an empty last column would read as levels of 0 dB.
  const bool complete = RangeExtremum(unused, 1, 0, 9, 8, g, false) >= ExtremumEmpty;
  const double e = complete ? PolynomialError(*g) : 0;
  // An undefined fit comes back as NaN and clears the conclusion instead of failing the test, just
  // as an incomplete grid does.
  if (!complete || !std::isfinite(e)) {
    report.SetProtocolData(41, "");
    report.ClearConclusion(test);
  } else {
    // Rounded to 0.001 before the comparison: 0.0206 becomes 0.021 and fails the limit of 0.02.
    const double rounded = std::floor(e / 0.001 + 0.5) * 0.001;
    report.SetProtocolData(41, FactoryRoundedText(e, 0.001));
    report.SetConclusion(test, rounded <= 0.02);
  }
  report.NotifyEvaluated(test);
}

void EvaluateTest15(TFactoryReport& report) {
  constexpr int test = 14;
  TTableGridModel* g = report.Grid("gr15");
  double e = 0;
  const int s = RangeExtremum(e, 1, 0, 1, 1, g, false);
  g->SetCell(1, 2, ExtremumText(s, e));
  // The larger port value is judged, so both ports have to be at or below the limit: -57 and -55
  // give -55 and fail.
  report.JudgeValue(test, 43, s >= ExtremumEmpty, e, e <= -56);
}

void SetPortRows(TTableGridModel* g) {
  g->SetCell(0, 0, "1");
  g->SetCell(0, 1, "2");
  g->SetCell(0, 2, "Максимум:");
}

}  // namespace

void RegisterFactoryTests11to15(TFactoryReport& report) {
  TTableGridModel* gr11 = report.AddGrid("gr11", 4, 3);
  TTableGridModel* gr12 = report.AddGrid("gr12", 3, 3);
  TTableGridModel* gr13a = report.AddGrid("gr13a", 2, 1);
  TTableGridModel* gr13 = report.AddGrid("gr13", 17, 9);
  TTableGridModel* gr14 = report.AddGrid("gr14", 10, 9);
  TTableGridModel* gr15 = report.AddGrid("gr15", 2, 3);
  SetPortRows(gr11);
  SetPortRows(gr12);
  SetPortRows(gr15);
  SetFactoryTitles(gr11, {"Порт", "Мин. ступень;аттенюатора, дБ", "Макс. ступень;аттенюатора, дБ",
                          "Макс. регулировка;ЦАП, дБ"});
  SetFactoryTitles(gr12, {"Порт", "Компрессия приемника, дБ\\Опорного сигнала",
                          "Компрессия приемника, дБ\\Тестового сигнала"});
  SetFactoryTitles(gr13a, {"Порт 1", "Порт 2"});
  SetFactoryTitles(gr15, {"Порт", "Минимальная; мощность, дБм"});
  gr13->Columns[0].SetTitle("Ступень;атт.");
  // Each port takes eight columns in "gr13", four P and then four S: 1 to 8 for the first port, 9
  // to 16 for the second. In "gr14" it takes five, the DAC code and four levels: 0 to 4 and 5 to
  // 9. The power run and the error functions compute their columns from the same layout.
  for (int p = 0; p < 2; ++p) {
    for (int i = 0; i < 4; ++i) {
      gr13->Columns[8 * p + 1 + i].SetTitle("P, дБ");
      gr13->Columns[8 * p + 5 + i].SetTitle("S, дБ");
      gr14->Columns[5 * p + 1 + i].SetTitle("дБ");
    }
    gr14->Columns[5 * p].SetTitle("Код ЦАП");
  }
  for (int row = 0; row < 9; ++row) gr13->SetCell(0, row, std::to_string(PowerTestAttenuations[row]));
  TFactoryReport* r = &report;
  // All six sections share this callback, so a change in one of them evaluates all five tests
  // again. It holds a pointer to the report, which has to outlive it.
  const auto evaluate = [r] { EvaluateFactoryTests11to15(*r); };
  report.RegisterSection({"11", {{gr11, 1, 0, 3, 1}}, evaluate, {}});
  report.RegisterSection({"12", {{gr12, 1, 0, 2, 1}}, evaluate, {}});
  report.RegisterSection({"13", {{gr13, 1, 0, 16, 8}}, evaluate, {}});
  // Starts at column 0, unlike "gr13", because the DAC codes here come from the run, while the
  // attenuator settings are fixed at registration.
  report.RegisterSection({"14", {{gr14, 0, 0, 9, 8}}, evaluate, {}});
  report.RegisterSection({"15a", {{gr15, 1, 0, 1, 1}}, evaluate, {}});
  report.RegisterSection({"13a", {{gr13a, 0, 0, 1, 0}}, evaluate, {}});
}

void EvaluateFactoryTests11to15(TFactoryReport& report) {
  EvaluateTest11(report);
  EvaluateTest12(report);
  EvaluateTest13(report);
  EvaluateTest14(report);
  EvaluateTest15(report);
}
