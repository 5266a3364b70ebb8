/*
 * Holds the titles and fixed cell texts of eight verification grids in Russian and English, and
 * the English labels, memos and button captions of their pages. Perf75GridColumns is the single
 * source for the columns: ApplyPerf75GridColumns writes the Russian set into the report's grids,
 * while AppendPerf75EnglishTexts stores the English set as entries beside the page texts. Both
 * languages come from the same expressions, so column count and row order agree between them. A
 * column with an empty string list has no fixed cell texts.
 */
#include "service/model/verification/Perf75Texts.h"

#include <array>
#include <string>

#include "controls/model/TableGrid.h"

namespace {

using TColumns = std::vector<TPerfGridColumnText>;

// These are the ten values of SourceTestFrequencies in the same order, written in MHz. A change to
// one list needs the same change in the other.
constexpr std::array<const char*, 10> P75FrequencyTitles{"0.3", "1.0", "5.0", "20.0", "100.0",
                                                         "500.0", "1000.0", "1500.0", "2500.0", "3200.0"};

// The leading columns come in by value and go out with ten more behind them. The caller supplies
// the first title because the Russian power table writes ".3" where the others have "0.3"; the
// rest come from the list, so index 1 gives the stem followed by "1.0".
TColumns P75FrequencyColumns(TColumns columns, const std::string& stem, const char* first) {
  for (std::size_t i = 0; i < P75FrequencyTitles.size(); ++i) {
    columns.push_back({stem + (i == 0 ? first : P75FrequencyTitles[i]), {}});
  }
  return columns;
}

std::vector<std::string> P75PowerRows() {
  std::vector<std::string> rows;
  for (int port = 0; port < 2; ++port) {
    // The levels follow the order of PowerTestLevels and repeat for each port. The row is 5 * port
    // + index, so -10 dBm on the second port is 5 + 2 = row 7.
    for (const char* level : {"0", "10", "-10", "-30", "-45"}) rows.emplace_back(level);
  }
  return rows;
}

// Ten entries go with the ten rows of P75PowerRows. Each port number appears once, inside its own
// block of five rows, and the other rows stay blank.
std::vector<std::string> P75PortRows() { return {"", "", "1", "", "", "", "2", "", "", ""}; }

}  // namespace

std::vector<TPerfGridColumnText> Perf75GridColumns(TPerfGrid grid, bool en) {
  switch (grid) {
    case TPerfGrid::T751:
      // The two rows follow SourceTestFrequency: row 0 is 0.3 MHz and row 1 is 3200 MHz.
      return {{en ? "Specified;Frequency;[MHz]" : "Значение установленной;частоты, МГц", {"0.3", "3200"}},
              {en ? "Measured;Frequency; [Hz]" : "Значение измеренной;частоты, Гц", {}},
              {en ? "Accuracy\\Measured" : "Относительная погрешность\\Измерения", {}},
              {en ? "Accuracy\\Max Value" : "Относительная погрешность\\Максимальная", {}}};
    case TPerfGrid::T752:
      return P75FrequencyColumns(
          {{en ? "Port #" : "Порт", P75PortRows()},
           {en ? "Specified;RF Output Level;[dBm]" : "Заданный уровень;выходного сигнала,;дБ/мВт", P75PowerRows()}},
          en ? "Measured RF Output Level [dBm]\\Frequency [MHz]\\"
             : "Измеренное значение мощности выходного сигнала, дБ/мВт\\Рабочая частота, МГц\\",
          en ? "0.3" : ".3");
    case TPerfGrid::T755:
      return P75FrequencyColumns({{en ? "Port #" : "Порт", {"1", "2"}}},
                                 en ? "Harmonic Distorsion [dBc]\\Frequency [MHz]\\"
                                    : "Уровень гармонических составляющих, дБс\\Рабочая частота, МГц\\",
                                 "0.3");
    case TPerfGrid::T756:
      return {{en ? "Non Harmonic Spurious;[dBc]" : "Уровень негармонических;составляющих, дБс", {}}};
    // The braces give the stem its own scope. Without them the later case labels would jump past
    // its initialization, which C++ rejects.
    case TPerfGrid::T753: {
      const std::string stem = en ? "Match [dB]\\" : "Модуль коэффициента отражения в режимах, дБ\\";
      return {{en ? "Port #" : "Порт", {"1", "2", en ? "Max Value:" : "Максимальное значение:"}},
              {stem + (en ? "Source" : "Источника сигнала"), {}},
              {stem + (en ? "Load" : "Приемника сигнала"), {}}};
    }
    case TPerfGrid::T754:
      return {{en ? "Port #" : "Порт", {"1", "2", en ? "Max Value:" : "Максимальное значение:"}},
              {en ? "Uncorrected Directivity;[dB]" : "Направленность,;дБ", {}}};
    case TPerfGrid::T7510: {
      const std::string stem = en ? "Receiver Noise Floor [dBm]\\" : "Уровень шума, дБм\\";
      return {{en ? "Frequency;[MHz]" : "Частота,;МГц", {"0.3 - 3200"}},
              {stem + "S21", {}},
              {stem + "S12", {}},
              {stem + (en ? "Max Value" : "Максимум"), {}}};
    }
    case TPerfGrid::T7511: {
      const std::string stem = en ? "Trace Noise Magnitude [dB]\\" : "Среднеквадратическое отклонение трассы, дБ\\";
      // This table has no column of row labels: column 0 is already S11, whereas in T7510 the
      // first column names the frequency range and the results start at column 1.
      return {{stem + "S11", {}},
              {stem + "S22", {}},
              {stem + "S21", {}},
              {stem + "S12", {}},
              {stem + (en ? "Max Value" : "Максимум"), {}}};
    }
    default:
      // The grids of the transmission and reflection tables end up here, as they get their titles
      // from their own fill functions. With an empty list ApplyPerf75GridColumns changes no
      // column.
      return {};
  }
}

void ApplyPerf75GridColumns(TPerfReport& report, TPerfGrid grid) {
  TTableGridModel* g = report.Grid(grid);
  const TColumns columns = Perf75GridColumns(grid, false);
  g->BeginUpdate();
  // Both bounds are needed: a grid with fewer columns than the list takes just the first ones, and
  // a grid with more keeps its extra columns as they were.
  for (std::size_t c = 0; c < columns.size() && static_cast<int>(c) < g->ColCount(); ++c) {
    g->Columns[static_cast<int>(c)].SetTitle(columns[c].Title);
    // Skipping an empty list leaves the cells of a measured column to their readings.
    if (!columns[c].Strings.empty()) g->Columns[static_cast<int>(c)].SetStrings(columns[c].Strings);
  }
  g->EndUpdate();
}

namespace {

TPerfEnglishText P75Text(std::string name, TPerfTextKind kind, std::string text) {
  // The text becomes a list of one line, the same member that memos fill with several. The last
  // member, the grid columns, stays empty for page texts.
  return {std::move(name), kind, {std::move(text)}, {}};
}

}  // namespace

void AppendPerf75EnglishTexts(std::vector<TPerfEnglishText>& t) {
  using K = TPerfTextKind;
  // The list has to match the cases of Perf75GridColumns: a grid without a case there would be
  // appended with no columns.
  for (TPerfGrid grid : {TPerfGrid::T751, TPerfGrid::T752, TPerfGrid::T753, TPerfGrid::T754, TPerfGrid::T755,
                         TPerfGrid::T756, TPerfGrid::T7510, TPerfGrid::T7511}) {
    t.push_back({std::string(PerfGridName(grid)), K::Grid, {}, Perf75GridColumns(grid, true)});
  }
  // 7.6.1
  t.push_back(P75Text("lb751", K::Label, "7.6.1 Frequency Accuracy Test"));
  // A comma ends a memo line, while neighbouring literals without one are joined: the eight
  // literals here make six lines. A lost comma would merge two lines without any error.
  t.push_back({"me751", K::Memo,
               {"1. Connect Frequency Counter to Port 1 of the Analyzer. ", "",
                "2. Set the specified frequency of output signal by clicking the button with the corresponding "
                "frequency value.",
                "",
                "3. Measure frequency value with the Frequency Counter and enter the measured value into the "
                "corresponding cell of ",
                "the above table."},
               {}});
  // 7.6.2
  t.push_back(P75Text("lb752_1", K::Label, "7.6.2 RF Output Level Accuracy Test"));
  t.push_back(P75Text("lb752_2", K::Label,
                      "Maximum deviation of the measured RF output level from the specified value [dB]:"));
  t.push_back(P75Text("lb752Res", K::Label, "0.0"));
  t.push_back(P75Text("lb752_3", K::Label, "Measure level 0 dBm with Power Meter:"));
  t.push_back(P75Text("lb752_4", K::Label, "Measure levels 10, -10, -30, -45 dBm:"));
  // The memo me752 quotes this caption and the next one, so a renamed button needs its
  // instructions changed too.
  t.push_back(P75Text("bt752_PM", K::Button, "Power Meter"));
  t.push_back(P75Text("bt752_NA", K::Button, "Int. Receiver"));
  t.push_back({"me752", K::Memo,
               {"1. Mesure RF output level 0 dBm with the Power Meter and enter the measured values into the "
                "corresponding rows for Port 1 and Port 2. Measurement ",
                "can be carried out in manual or automatic mode.", "",
                "   1.1. Manual mode: Select Port number by clicking \"1\" or \"2\" button. Connect the Power Meter "
                "to the selected Port. Set the frequencies of output signal ",
                "   by clicking the frequency buttons and enter the measured RF output level values into the row "
                "labeled 0 dBm.",
                "",
                "   1.2. Automatic mode: Connect GPIB interface of the Power Meter to USB Port of the Analyzer using "
                "GPIB/USB adapter. Select Port number by clicking ",
                "   \"1\" or \"2\" button. Connect the Power Meter to the selected Port. Click \"Power Meter\" button "
                "to have the 0 dBm labeled row automatically filled in.",
                "", "2. Measure RF output levels 10, -10, -30, -45 dBm with the internal receiver. ", "",
                "   2.1. Connect Port 1 and Port 2 with C916NMNM.01 coaxial cable.", "",
                "   2.2. Select Port number by clicking \"1\" or \"2\" button. Then click \"Int. Receiver\" button to "
                "execute the measurement.",
                "",
                "3. To calculate the RF output level in the rows labeled 10 dBm, -10 dBm, -30 dBm, -45 dBm, add the "
                "data in these rows to the data in 0 dBm labeled row."},
               {}});
  // 7.6.5 and 7.6.6
  t.push_back(P75Text("lb755_1", K::Label, "7.6.5 Harmonic Distorsion"));
  t.push_back(P75Text("lb755_2", K::Label, "Maximum Value, dBc:"));
  t.push_back({"me755", K::Memo,
               {"1. Connect Spectrum Analyzer (e.g. Agilent E4408B) to Port 1 of the Analyzer. Set the reference "
                "level of the Spectrum Analyzer to 10 dBm. ",
                "", "2. Select source Port 1 by clicking \"1\" button.", "",
                "3. Set the frequencies of the source by frequency buttons. Measure Harmonic Distorsion using the "
                "Spectrum Analyzer and enter the measured ",
                "values into the corresponding cell of the table.", "", "4. Repeat steps 1-3 for Port 2."},
               {}});
  t.push_back(P75Text("lb756_1", K::Label, "7.6.6 Non Harmonic Spurious"));
  // The memo me756 quotes this caption word for word; the two have to change together.
  t.push_back(P75Text("bt756", K::Button, "Start Sweep 0.3 - 3200 MHz"));
  t.push_back({"me756", K::Memo,
               {"1. Connect Spectrum Analyzer (e.g. Agilent E4408B) to Port 1 of the Analyzer. Set parameters of "
                "the Spectrum Analyzer: Sweep Start to ",
                "10 kHz, Sweep Stop to 10 GHz, Filter BW to 300 kHz, Reference Level to 10 dBm. ", "",
                "2. Set the Analyzer to slow sweep mode within 300 kHz to 3.2 GHz frequency range by clicking  "
                "\"Start Sweep 0.3 - 3200 MHz\" button.",
                "",
                "3. In the process of the sweep measure the minimum difference between the useful signal and "
                "spurious signal. Enter the measured value ",
                "into the above field."},
               {}});
  // 7.6.3 and 7.6.4
  t.push_back(P75Text("lb753", K::Label, "7.6.3 Uncorrected Source Match and Uncorrected Load Match"));
  t.push_back(P75Text("bt753_R1", K::Button, "Source"));
  t.push_back(P75Text("bt753_R2", K::Button, "Load"));
  t.push_back({"me753", K::Memo,
               {"1. Select Port number by clicking \"1\" or \"2\" button.", "",
                "2. Select Port mode by clicking \"Source Match\" or \"Load Match\" button.", "",
                "3. Measure the reflection coefficient in dB of the selected Port by Network Analyzer (e.g. Agilent "
                "E5071B). Enter the measured ",
                "value into the corresponding cell of the table.", "",
                "4. Repeat steps 1-3 for all the Ports and Modes."},
               {}});
  t.push_back(P75Text("lb754_1", K::Label, "7.6.4 Uncorrected Directivity"));
  // The order of the two instructions matters. An OPEN reflects nearly the whole signal and sets
  // the reference, so what is read afterwards on a LOAD, which reflects almost nothing, shows the
  // directivity.
  t.push_back(P75Text("lb754_2", K::Label,
                      "Connect OPEN Calibration Standard to the selected Port. Execute calibration by clicking "
                      "buttons:"));
  t.push_back(P75Text("lb754_3", K::Label,
                      "Connect LOAD Calibration Standard to the selected Port. Carry out measurement by clicking "
                      "buttons:"));
  t.push_back(P75Text("bt754_C1", K::Button, "Port 1"));
  t.push_back(P75Text("bt754_C2", K::Button, "Port 2"));
  // 7.6.10 and 7.6.11
  t.push_back(P75Text("lb7510_1", K::Label, "7.6.10 Receiver Noise Floor at IFBW 10 Hz."));
  // With both ports ended in loads no test signal passes between them, so S21 and S12 show the
  // noise of the receivers.
  t.push_back(P75Text("lb7510_2", K::Label, "Connect LOADs to Port1 and Port2 of the Analyzer. Then click button."));
  t.push_back(P75Text("bt7510", K::Button, "Measurement"));
  t.push_back(P75Text("lb7511_1", K::Label, "7.6.11 Trace Noise Magnitude."));
  // Reflection noise (S11, S22) is read with an OPEN on the port, transmission noise (S21, S12)
  // with the ports joined, hence the two separate instructions.
  t.push_back(P75Text("lb7511_2", K::Label,
                      "Connect OPEN Calibration Standard to the selected Port. Carry out measurement by clicking "
                      "buttons:"));
  t.push_back(P75Text("lb7511_3", K::Label,
                      "Connect Port1 and Port2 through coaxial cable. Carry out measurement by clicking buttons:"));
}
