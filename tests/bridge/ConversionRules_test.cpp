// How the marker, ripple limit, display, gate, analysis, time domain, colour, file and clock
// rows convert their parameters: the integer rules, reals with and without MINimum and
// MAXimum and power units, units a slot refuses, and every keyword a choice row sends.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bridge/ScpiCommandTable.h"
#include "bridge/ScpiParameters.h"
#include "bridge/ScpiValues.h"
#include "tests/bridge/LinkFixture.h"

namespace {

// What one message does: the call it makes (empty: none) and the error it queues.
struct CrCase {
  // The whole message as sent, header and parameter; it must be a command that gives no reply. The
  // pointer is only borrowed, so a caller's temporary string has to live until CrRun returns.
  const char* Message;
  // The full log line the fixture's server must hold: the key, "put", the type tag and the
  // formatted value.
  std::string Call;
  // nullptr means the error queue must stay empty, so a case that lists only a call also proves
  // that no error was raised.
  const char* Error = nullptr;
};

// Sends one message and compares the complete server log and the complete error queue with the
// case. A second call, or a call made in spite of an error, therefore fails as surely as a missing
// one.
void CrRun(const CrCase& c) {
  SCOPED_TRACE(c.Message);
  // A new fixture for each case keeps calls and errors of one message out of the next comparison.
  LinkFixture f;
  // Ask also does the sending, so this line must come before the log and the errors are read.
  EXPECT_FALSE(f.Ask(c.Message).has_value());
  EXPECT_EQ(f.Server.Log, c.Call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Call});
  EXPECT_EQ(f.Errors(), c.Error ? std::vector<std::string>{c.Error} : std::vector<std::string>{});
}

// Finds the descriptor of a command table row by its number, or gives nullptr when no descriptor
// has it. Callers assert on the result before they dereference it.
const ScpiRowDescriptor* CrDescriptor(int row) {
  // Static because the function returns pointers into this vector; it is built once and never
  // changed, so they stay valid for later calls.
  static const std::vector<ScpiRowDescriptor> all = AllRowDescriptors();
  for (const ScpiRowDescriptor& d : all)
    if (RowIndex(d.Row) == static_cast<std::size_t>(row)) return &d;
  return nullptr;
}

// These strings are compared whole with the queue entries, so number, sign, comma and wording all
// count.
constexpr const char* CrOverflow = "106, Numeric parameter overflow";
constexpr const char* CrDataType = "-104, Data type error";
constexpr const char* CrUnits = "107, Wrong units in numeric data";

}  // namespace

// The signed rule: the magnitude cut toward zero, at most 2147483647, then the sign;
// beyond it 106 and no call.
TEST(HandlerConversionRules, SignedIntegerRows) {
  struct Row {
    int Number;
    const char* Header;
    const char* Key;
  };
  // The numeric suffixes in the headers differ from row to row so that a suffix lost on the way
  // shows in the key. Where a header has none, as in CALC:RLIM, the key carries 1.
  const Row rows[] = {
      {188, "CALC3:MARK:COUN", "CALCulate(3).SELected.MARKer(1).COUNt"},
      {199, "CALC:RLIM:DISP:SEL", "CALCulate(1).SELected.RLIMit.DISPlay.SELect"},
      {209, "STAT:QUES:RLIM:ENAB", "STATus.QUEStionable.RLIMit.ENABle"},
      {211, "STAT:QUES:RLIM:NTR", "STATus.QUEStionable.RLIMit.NTRansition"},
      {213, "STAT:QUES:RLIM:PTR", "STATus.QUEStionable.RLIMit.PTRansition"},
      {217, "STAT:QUES:RLIM:CHAN4:ENAB", "STATus.QUEStionable.RLIMit.CHANnel(4).ENABle"},
      {219, "STAT:QUES:RLIM:CHAN5:NTR", "STATus.QUEStionable.RLIMit.CHANnel(5).NTRansition"},
      {221, "STAT:QUES:RLIM:CHAN6:PTR", "STATus.QUEStionable.RLIMit.CHANnel(6).PTRansition"},
      {406, "CALC2:PAR3:SPOR", "CALCulate(2).PARameter(3).SPORt"},
      {478, "MMEM:STOR:SNP:TYPE:S1P", "MMEMory.STORe.SNP.TYPE.S1P"},
      {503, "CALC:MST:DOM:MARK:STAR", "CALCulate(1).SELected.MSTatistics.DOMain.MARKer.STARt"},
      {505, "CALC:MST:DOM:MARK:STOP", "CALCulate(1).SELected.MSTatistics.DOMain.MARKer.STOP"},
  };
  // Each value is sent to every row above, so it must hold for all of them.
  struct Value {
    const char* Text;
    const char* Sent;  // nullptr: 106 and no call
  };
  // The limit applies to the magnitude before the sign is put back, so -2147483648 overflows
  // although a 32-bit integer could hold it. #HFFFFFFFF is 4294967295, which is above the limit
  // too and is not read as -1.
  const Value values[] = {{"-1", "-1"},       {"2.9", "2"},           {"-2.9", "-2"},          {"3E9", nullptr},
                          {"1E3", "1000"},    {"2147483647", "2147483647"}, {"-2147483647", "-2147483647"},
                          {"-2147483648", nullptr}, {"#HFFFFFFFF", nullptr}};
  for (const Row& row : rows) {
    for (const Value& v : values) {
      const std::string message = std::string(row.Header) + " " + v.Text;
      // A null Sent turns into an empty call plus the overflow error; otherwise the call is
      // expected and the queue must be empty.
      CrRun({message.c_str(), v.Sent ? std::string(row.Key) + " put I4 " + v.Sent : "", v.Sent ? nullptr : CrOverflow});
    }
    // A Boolean word is refused for its type, while a number with a suffix, as on the next line,
    // is refused for its unit.
    CrRun({(std::string(row.Header) + " ON").c_str(), "", CrDataType});
    CrRun({(std::string(row.Header) + " 5HZ").c_str(), "", CrUnits});
  }
}

// Row 205 drops the sign and passes the 32-bit pattern of the magnitude.
TEST(HandlerConversionRules, YDivisionsTakeTheMagnitude) {
  // The magnitude may reach 4294967295 and is logged as a signed number. So 3E9 appears as
  // 3000000000 - 4294967296 = -1294967296, and 4294967295 as -1, while 5E9 no longer fits and
  // gives the overflow error. The fraction is cut first, which makes -0.5 a plain 0.
  const std::string key = "DISPlay.WINDow(2).Y.SCALe.DIVisions put I4 ";
  for (const CrCase& c : {CrCase{"DISP:WIND2:Y:DIV -12", key + "12"}, CrCase{"DISP:WIND2:Y:DIV -1", key + "1"},
                          CrCase{"DISP:WIND2:Y:DIV 2.9", key + "2"}, CrCase{"DISP:WIND2:Y:DIV -0.5", key + "0"},
                          CrCase{"DISP:WIND2:Y:DIV 3E9", key + "-1294967296"},
                          CrCase{"DISP:WIND2:Y:DIV 4294967295", key + "-1"},
                          CrCase{"DISP:WIND2:Y:DIV #HFFFFFFFF", key + "-1"},
                          CrCase{"DISP:WIND2:Y:DIV 5E9", "", CrOverflow},
                          CrCase{"DISP:WIND2:Y:DIV 4DB", "", CrUnits}})
    CrRun(c);
}

// ScpiParamToNumber: watts become dBm (0 W or less -1E100), dBW + 30; only the point time
// row takes MINimum and MAXimum, as -1E100 and +1E100. The other rows' slots are plain
// numbers, where MIN and MAX are no number (-104); a unit the slot refuses is 107. No
// call is made for either.
TEST(HandlerConversionRules, NumberRows) {
  struct Row {
    int Number;
    const char* Header;
    const char* Key;
    std::vector<std::pair<const char*, const char*>> Sent;  // parameter, value sent
    std::vector<const char*> Refused;                       // units the slot refuses
  };
  // Shared by the rows whose slot takes both power and stimulus units. 1 W is 1000 mW, so 10 *
  // log10(1000) = 30 dBm; 10MW is read as 10 milliwatts and gives 10 dBm; -10 dBW + 30 = 20.
  // Values in dBm and bare numbers pass unchanged, and frequency and time are scaled to hertz and
  // seconds.
  const std::vector<std::pair<const char*, const char*>> stimulus{
      {"1W", "+3.000000000E+001"},      {"0.001W", "+0.000000000E+000"}, {"10MW", "+1.000000000E+001"},
      {"0W", "-1.000000000E+100"},      {"-1W", "-1.000000000E+100"},    {"-10DBW", "+2.000000000E+001"},
      {"2DBW", "+3.200000000E+001"},    {"-3DBM", "-3.000000000E+000"},  {"1.5GHZ", "+1.500000000E+009"},
      {"2US", "+2.000000000E-006"},     {"7", "+7.000000000E+000"}};
  // Decibels and degrees pass unscaled, while the prefixes of US and MU are applied: 2MU becomes
  // 0.002.
  const std::vector<std::pair<const char*, const char*>> response{
      {"3DB", "+3.000000000E+000"},  {"45DEG", "+4.500000000E+001"}, {"2US", "+2.000000000E-006"},
      {"2MU", "+2.000000000E-003"}, {"-1.5", "-1.500000000E+000"}};
  // Time values reach the server in seconds, and a bare number is taken as seconds already.
  const std::vector<std::pair<const char*, const char*>> seconds{{"10NS", "+1.000000000E-008"},
                                                                 {"2", "+2.000000000E+000"}};
  // The refused units belong to the single row, because slots with the same accepted values can
  // still differ. The KBESsel row takes a bare number and refuses even 1S, which the time rows
  // around it would scale.
  const std::vector<Row> rows{
      {318, "SENS3:SWE:POIN:TIME", "SENSe(3).SWEep.POINt.TIME",
       {{"MIN", "-1.000000000E+100"}, {"MAXIMUM", "+1.000000000E+100"}, {"5US", "+5.000000000E-006"}},
       {"1W", "1DBW", "1HZ"}},
      {376, "CALC:FUNC:DOM:STAR", "CALCulate(1).SELected.FUNCtion.DOMain.STARt", stimulus, {"3DEG", "1DB"}},
      {380, "CALC:FUNC:DOM:STOP", "CALCulate(1).SELected.FUNCtion.DOMain.STOP", stimulus, {"3DEG", "1DB"}},
      {397, "CALC:LIM:OFFS:STIM", "CALCulate(1).SELected.LIMit.OFFSet.STIMulus", stimulus, {"3DEG", "1DB"}},
      {383, "CALC:FUNC:PEXC", "CALCulate(1).SELected.FUNCtion.PEXCursion", response, {"1W", "1DBW", "1HZ"}},
      {388, "CALC:FUNC:TARG", "CALCulate(1).SELected.FUNCtion.TARGet", response, {"1W", "1DBM", "1HZ"}},
      {394, "CALC:LIM:OFFS:AMPL", "CALCulate(1).SELected.LIMit.OFFSet.AMPLitude", response, {"1W", "1HZ"}},
      {408, "CALC:TRAN:TIME:CENT", "CALCulate(1).SELected.TRANsform.TIME.CENTer", seconds, {"1W", "1HZ"}},
      {410, "CALC:TRAN:TIME:IMP:WIDT", "CALCulate(1).SELected.TRANsform.TIME.IMPulse.WIDTh", seconds, {"1W"}},
      {412, "CALC:TRAN:TIME:KBES", "CALCulate(1).SELected.TRANsform.TIME.KBESsel", {{"6.5", "+6.500000000E+000"}},
       {"1S", "1W"}},
      {415, "CALC:TRAN:TIME:SPAN", "CALCulate(1).SELected.TRANsform.TIME.SPAN", seconds, {"1DBW"}},
      {417, "CALC:TRAN:TIME:STAR", "CALCulate(1).SELected.TRANsform.TIME.STARt", seconds, {"10HZ"}},
      {421, "CALC:TRAN:TIME:STEP:RTIM", "CALCulate(1).SELected.TRANsform.TIME.STEP.RTIMe", seconds, {"1W"}},
      {425, "CALC:TRAN:TIME:STOP", "CALCulate(1).SELected.TRANsform.TIME.STOP", seconds, {"1DB"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Number);
    // The descriptor is checked as well as the messages, so a row moved to another conversion rule
    // fails here even if the values listed for it still come out the same.
    const ScpiRowDescriptor* d = CrDescriptor(row.Number);
    ASSERT_NE(d, nullptr);
    // The rule is read from the first argument below, so the count has to be settled before.
    ASSERT_EQ(d->Args.size(), 1u);
    EXPECT_EQ(d->Args[0].Rule, ScpiRule::Number);
    const std::string head = std::string(row.Header) + " ";
    for (const auto& [param, sent] : row.Sent)
      CrRun({(head + param).c_str(), std::string(row.Key) + " put R8 " + sent});
    for (const char* unit : row.Refused) CrRun({(head + unit).c_str(), "", CrUnits});
    // Row 318 is left out because its slot does take these words, as its own list shows. The four
    // spellings cover the short form, the long form and lower case.
    if (row.Number != 318)
      for (const char* word : {"MIN", "MAX", "MINimum", "maximum"}) CrRun({(head + word).c_str(), "", CrDataType});
  }
}

// The rows that convert with ScpiParamToDouble: their values, the units they refuse, and
// that ScpiParamToNumber would give the same double for every unit their slots admit.
TEST(HandlerConversionRules, DoubleRowsAgreeWithNumberOnTheirUnits) {
  // Message is a complete command with an accepted value. Refused is only a parameter, put behind
  // the same header later.
  struct Row {
    int Number;
    const char* Message;
    std::string Call;
    const char* Refused;
  };
  const std::vector<Row> rows{
      {325, "CALC2:CORR:EDEL:TIME 1.5NS", "CALCulate(2).SELected.CORRection.EDELay.TIME put R8 +1.500000000E-009",
       "1HZ"},
      {327, "CALC:CORR:OFFS:PHAS -45DEG", "CALCulate(1).SELected.CORRection.OFFSet.PHASe put R8 -4.500000000E+001",
       "1S"},
      {335, "DISP:WIND:TRAC:ANN:MARK:POS:X 150",
       "DISPlay.WINDow(1).TRACe(1).ANNotation.MARKer.POSition.X put R8 +1.500000000E+002", "1DB"},
      {337, "DISP:WIND2:TRAC3:ANN:MARK:POS:Y -40",
       "DISPlay.WINDow(2).TRACe(3).ANNotation.MARKer.POSition.Y put R8 -4.000000000E+001", "1S"},
      {347, "CALC2:FILT:GATE:TIME:CENT 1.5NS",
       "CALCulate(2).SELected.FILTer.GATE.TIME.CENTer put R8 +1.500000000E-009", "1W"},
      {351, "CALC:FILT:GATE:TIME:SPAN 2US", "CALCulate(1).SELected.FILTer.GATE.TIME.SPAN put R8 +2.000000000E-006",
       "1DBW"},
      {353, "CALC:FILT:GATE:TIME:STAR -1NS", "CALCulate(1).SELected.FILTer.GATE.TIME.STARt put R8 -1.000000000E-009",
       "1HZ"},
      {357, "CALC:FILT:GATE:TIME:STOP 3PS", "CALCulate(1).SELected.FILTer.GATE.TIME.STOP put R8 +3.000000000E-012",
       "1DB"},
      {371, "CALC:FSIM:SEND:ZCON:PORT2:Z0 1KOHM",
       "CALCulate(1).FSIMulator.SENDed.ZCONversion.PORT(2).Z0.R put R8 +1.000000000E+003", "1W"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Number);
    const ScpiRowDescriptor* d = CrDescriptor(row.Number);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->Args.size(), 1u);
    // Pins the rule, so that the comparison of the two converters further down is made for rows
    // that really use the Double one.
    EXPECT_EQ(d->Args[0].Rule, ScpiRule::Double);
    CrRun({row.Message, row.Call});
    const std::string message(row.Message);
    // The text up to and including the first space is the header, so "CALC2:CORR:EDEL:TIME 1.5NS"
    // becomes "CALC2:CORR:EDEL:TIME 1HZ".
    CrRun({(message.substr(0, message.find(' ') + 1) + row.Refused).c_str(), "", CrUnits});
    CrRun({(message.substr(0, message.find(' ') + 1) + "MAX").c_str(), "", CrDataType});
    // Every unit of the table that the slot admits.
    const ScpiUnits& units = ScpiCommandTable[static_cast<std::size_t>(row.Number)].Slots[0].Units;
    // Counts the units compared, since a loop that skipped every unit would otherwise pass without
    // checking anything.
    int admitted = 0;
    for (const ScpiUnitRow& unit : ScpiUnitTable) {
      if (!units.Takes(unit.Kind)) continue;
      ++admitted;
      ScpiParam param;
      // The suffix is parsed against the row's own units, as a bus message would be. The negative
      // value matters: for watts, ScpiParamToNumber gives -1E100 when the power is 0 or less, so a
      // slot that came to admit them would be put to the test here.
      ASSERT_EQ(ParseNumericParameter("-2.5" + std::string(unit.Suffix), units, param), 0) << unit.Suffix;
      // The two results start out different, so converters that left their outputs untouched could
      // not pass as equal.
      double asDouble = 0;
      double asNumber = 1;
      ASSERT_EQ(ScpiParamToDouble(param, asDouble), 0);
      ASSERT_EQ(ScpiParamToNumber(param, asNumber), 0);
      EXPECT_EQ(asDouble, asNumber) << unit.Suffix;
    }
    // A slot without a default unit may admit no suffix at all, so the bare number is compared
    // instead and the count is not required.
    if (units.Default == ScpiUnitKind::None) {
      ScpiParam param;
      ASSERT_EQ(ParseNumericParameter("-2.5", units, param), 0);
      double asDouble = 0;
      double asNumber = 1;
      ASSERT_EQ(ScpiParamToDouble(param, asDouble), 0);
      ASSERT_EQ(ScpiParamToNumber(param, asNumber), 0);
      EXPECT_EQ(asDouble, asNumber);
    } else {
      // With a default unit at least one table entry must have been compared.
      EXPECT_GT(admitted, 0);
    }
  }
}

// Every item of every choice row, written long and short, sends its keyword: the short
// upper-case forms, the mixed-case long forms where the member expects them, and the
// number formats in their list order. The lists are also the command table's own.
TEST(HandlerConversionRules, EveryChoiceItemSendsItsKeyword) {
  struct Row {
    int Number;
    const char* Header;
    const char* Key;
    // The order counts: the items are joined and compared with the choice list of the command
    // table.
    std::vector<std::pair<const char*, const char*>> Items;  // item as listed, keyword sent
  };
  // Most rows send the short form, but the image, paint, spacing and alignment rows send the
  // mixed-case item itself. The SENS5:ROSC row expects SENSe(1), so the suffix of that header does
  // not reach the key.
  const std::vector<Row> rows{
      {192, "CALC2:MARK3:SET", "CALCulate(2).SELected.MARKer(3)._SET",
       {{"STARt", "STAR"}, {"STOP", "STOP"}, {"CENTer", "CENT"}, {"RLEVel", "RLEV"}, {"DELay", "DEL"}}},
      {201, "CALC:RLIM:DISP:VAL", "CALCulate(1).SELected.RLIMit.DISPlay.Value",
       {{"OFF", "OFF"}, {"ABSolute", "ABS"}, {"MARgin", "MAR"}}},
      {343, "CALC:CONV:FUNC", "CALCulate(1).SELected.CONVersion.FUNCtion",
       {{"ZREFlection", "ZREF"}, {"ZTRansmit", "ZTR"}, {"YREFlection", "YREF"}, {"YTRansmit", "YTR"},
        {"INVersion", "INV"}, {"ZTSHunt", "ZTSH"}, {"YTSHunt", "YTSH"}, {"CONJugation", "CONJ"}}},
      {349, "CALC:FILT:TIME:SHAP", "CALCulate(1).SELected.FILTer.GATE.TIME.SHAPe",
       {{"MAXimum", "MAX"}, {"WIDE", "WIDE"}, {"NORMal", "NORM"}, {"MINimum", "MIN"}}},
      {359, "CALC:FILT:TIME", "CALCulate(1).SELected.FILTer.GATE.TIME.TYPE", {{"BPASs", "BPAS"}, {"NOTCh", "NOTC"}}},
      {386, "CALC:FUNC:PPOL", "CALCulate(1).SELected.FUNCtion.PPOLarity",
       {{"POSitive", "POS"}, {"NEGative", "NEG"}, {"BOTH", "BOTH"}}},
      {390, "CALC:FUNC:TTR", "CALCulate(1).SELected.FUNCtion.TTRansition",
       {{"POSitive", "POS"}, {"NEGative", "NEG"}, {"BOTH", "BOTH"}}},
      {392, "CALC:FUNC:TYPE", "CALCulate(1).SELected.FUNCtion.TYPE",
       {{"PTPeak", "PTP"}, {"STDEV", "STDEV"}, {"MEAN", "MEAN"}, {"MAXimum", "MAX"}, {"MINimum", "MIN"},
        {"PEAK", "PEAK"}, {"APEak", "APE"}, {"ATARget", "ATAR"}}},
      {402, "CALC:MARK:BWID:TYPE", "CALCulate(1).SELected.MARKer(1).BWIDth.TYPE",
       {{"BPASs", "BPAS"}, {"NOTCh", "NOTC"}}},
      {404, "CALC:MARK:BWID:REF", "CALCulate(1).SELected.MARKer(1).BWIDth.REFerence",
       {{"MAXimum", "MAX"}, {"MARKer", "MARK"}}},
      {423, "CALC:TRAN:TIME:STIM", "CALCulate(1).SELected.TRANsform.TIME.STIMulus", {{"IMPulse", "IMP"}, {"STEP", "STEP"}}},
      {427, "CALC:TRAN:TIME", "CALCulate(1).SELected.TRANsform.TIME.TYPE", {{"BPASs", "BPAS"}, {"LPASs", "LPAS"}}},
      {438, "DISP:IMAG", "DISPlay.IMAGe", {{"NORMal", "NORMal"}, {"INVert", "INVert"}}},
      {444, "DISP:WIND3:X:SPAC", "DISPlay.WINDow(3).X.SPACing", {{"LINear", "LINear"}, {"OBASe", "OBASe"}}},
      {450, "HCOP:IMAG", "HCOPy.IMAGe", {{"NORMal", "NORMal"}, {"INVert", "INVert"}}},
      {452, "HCOP:PAIN", "HCOPy.PAINt", {{"COLor", "COLor"}, {"GRAY", "GRAY"}, {"BW", "BW"}}},
      {454, "DISP:WIND2:ANN:MARK:ALIG", "DISPlay.WINDow(2).ANNotation.MARKer.ALIGn.TYPE",
       {{"NONE", "NONE"}, {"VERTical", "VERTical"}, {"HORizontal", "HORizontal"}}},
      {460, "MMEM:LOAD:CHAN", "MMEMory.LOAD.CHANnel.STATe", {{"A", "A"}, {"B", "B"}, {"C", "C"}, {"D", "D"}}},
      {461, "MMEM:STOR:CHAN", "MMEMory.STORe.CHANnel.STATe", {{"A", "A"}, {"B", "B"}, {"C", "C"}, {"D", "D"}}},
      {476, "MMEM:STOR:SNP:FORM", "MMEMory.STORe.SNP.FORMat", {{"RI", "RI"}, {"DB", "DB"}, {"MA", "MA"}}},
      {482, "SENS5:ROSC:SOUR", "SENSe(1).ROSCillator.SOURce", {{"INTernal", "INT"}, {"EXTernal", "EXT"}}},
  };
  // Collects the row numbers tested, for the completeness check after the loop.
  std::vector<int> checked;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Number);
    checked.push_back(row.Number);
    std::string list;
    for (const auto& [item, sent] : row.Items) {
      // Rebuilds the list in the command table's form, for example "BPASs|NOTCh".
      list += (list.empty() ? "" : "|") + std::string(item);
      std::string shortForm;
      // The short form is the leading run of capitals, written here in lower case: "BPASs" gives
      // "bpas". An item in capitals throughout, such as "STDEV", gives the whole word. Sending it
      // in lower case also shows that case does not matter on input.
      for (const char* p = item; *p >= 'A' && *p <= 'Z'; ++p) shortForm += static_cast<char>(*p - 'A' + 'a');
      // Both spellings must lead to the same keyword.
      for (const std::string& written : {std::string(item), shortForm}) {
        const std::string message = std::string(row.Header) + " " + written;
        CrRun({message.c_str(), std::string(row.Key) + " put BSTR " + sent});
      }
    }
    const ScpiSlot& slot = ScpiCommandTable[static_cast<std::size_t>(row.Number)].Slots[0];
    EXPECT_EQ(slot.Type, ScpiSlotType::Choice);
    // Catches an item added, dropped, renamed or moved in the command table without a matching
    // change above.
    EXPECT_EQ(slot.Choices, list);
    // None of the items is a number, so a numeric parameter is refused by type and no call is
    // made.
    CrRun({(std::string(row.Header) + " 1").c_str(), "", CrDataType});
  }
  // No choice row of these families is left out of the table above.
  for (const ScpiCommandRow& row : ScpiCommandTable) {
    // The two index ranges bound the families covered here; a choice row with an index outside
    // them is not looked at. When a family grows past a bound, the bound has to move with it.
    if (!((row.Index >= 188 && row.Index <= 222) || (row.Index >= 318 && row.Index <= 510))) continue;
    // Only the first slot is examined, and a choice slot that has a fallback is exempt from the
    // table.
    if (row.Slots[0].Type == ScpiSlotType::Choice && !row.Slots[0].Fallback) {
      // EXPECT rather than ASSERT, so one run names every row that is absent.
      EXPECT_NE(std::find(checked.begin(), checked.end(), row.Index), checked.end()) << "choice row " << row.Index;
    }
  }
}

// The text rows take the characters of a numeric list as they take a string's: the parser
// never hands them one, so the record is made here. Any other kind stays -104.
TEST(HandlerConversionRules, TextRowsTakeAListRecordsCharacters) {
  for (int row : {361, 440, 459, 463, 475}) {
    SCOPED_TRACE(row);
    const ScpiRowDescriptor* d = CrDescriptor(row);
    ASSERT_NE(d, nullptr);
    // The text argument is looked up by its rule, so the test does not depend on its position
    // among the row's arguments.
    const auto text = std::find_if(d->Args.begin(), d->Args.end(),
                                   [](const ScpiArgument& a) { return a.Rule == ScpiRule::Text; });
    ASSERT_NE(text, d->Args.end());
    ScpiUnit unit;
    // Source is the index of the parameter the argument reads. The reference lets the loop below
    // change the kind in the same record that ConvertArgument receives.
    ScpiParam& param = unit.Params[static_cast<std::size_t>(text->Source)];
    param.Kind = ScpiParamKind::List;
    // Holds a comma, a range and quotes, to show that the characters come through as they are,
    // neither split nor stripped.
    param.Text = "1,2:3,'x'";
    Variant out;
    ASSERT_EQ(ConvertArgument(*text, unit, out), 0);
    // Asserted first, because the next line reads the value as a string.
    ASSERT_EQ(out.kind(), Variant::Kind::String);
    EXPECT_EQ(out.asString(), "1,2:3,'x'");
    for (ScpiParamKind kind : {ScpiParamKind::Numeric, ScpiParamKind::Boolean, ScpiParamKind::Choice,
                               ScpiParamKind::None}) {
      // Only the kind changes and the text stays in place, so the refusal must come from the kind.
      // The output still holds the earlier string, which is why only the returned code is
      // compared.
      param.Kind = kind;
      EXPECT_EQ(ConvertArgument(*text, unit, out), ScpiDataTypeError);
    }
  }
}
