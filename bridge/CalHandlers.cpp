// The calibration rows: error-term coefficients, standard acquisition, the calibration kit
// and its standards, calibration methods, port extension, reference impedance, receiver
// calibration and the standard data transfer.
//
// Ports, kit and standard numbers take no sign and no limit at 2147483647: a value above it
// reaches the server as its 32-bit pattern and fails the server's range check there. Every
// range (ports 1 or 2, pairs that differ, kits 1..11, standards of the active kit, list
// lengths) is the server's to check. The extension's FREQuency# and LOSS# suffixes go
// unchanged: the server counts the loss points from 1, as it does the INCLude# terms.

#include <string>
#include <utility>

#include "bridge/HandlerFamilies.h"
#include "bridge/handlers/RowShorthands.h"

using namespace rows;

namespace {

// Builds the rule for an unsigned number read from the parameter at place param, counted from 0.
// Kit and standard numbers go through it as well as ports, for example in the kit's SELect, so a
// change here reaches them all.
ScpiArgument Port(int param) { return Arg(ScpiRule::Magnitude, param); }

// A set row with one value and its query ("%+.9E" for reals, "1"/"0" for booleans).
void Value(std::vector<ScpiRowDescriptor>& rows, int setRow, const std::vector<ScpiStep>& path,
           const std::string& member, ScpiRule rule) {
  // Only Boolean gets a boolean reply; every other rule falls to Real. A text or integer member
  // passed here would be answered as a real, so LABel and TYPE push their two rows directly
  // instead.
  const ScpiReply reply = rule == ScpiRule::Boolean ? ScpiReply::Boolean : ScpiReply::Real;
  rows.push_back(Call(setRow, path, member, TMemberKind::Put, {Arg(rule, 0)}));
  // The query takes the number right after the set, so one call uses up two rows: setRow 251 fills
  // 251 and 252, and the next free row is 253.
  rows.push_back(Call(setRow + 1, path, member, TMemberKind::Get, {}, reply));
}

// One list serves both the set and the query of the coefficients (rows 224 and 225), so a term
// added here is accepted by both.
const ScpiShortKeywords Terms{"ER", "ED", "ES", "ET", "EX", "EL"};
const ScpiShortKeywords StandardTypes{"OPEN", "SHOR", "LOAD", "THRU", "NONE"};

// Adds rows 223 to 232. Each path lengthens the one before it: corr, coef, method, response.
// AddMethods uses many of the same member names below COLLect, so only the path tells the two sets
// apart.
void AddCoefficients(std::vector<ScpiRowDescriptor>& rows, const std::vector<ScpiStep>& corr) {
  const auto coef = Join(corr, {Node("COEFficient")});
  const auto method = Join(coef, {Node("METHod")});
  const auto response = Join(method, {Node("RESPonse")});
  rows.push_back(Call(223, corr, "CLEar", TMemberKind::Method));
  // The list begins at parameter 3, behind the term and two ports: in ER,1,1,0.5,0 the values 0.5
  // and 0 belong to the list. The query takes the same first three parameters and returns the
  // list.
  rows.push_back(Call(224, coef, "DATA", TMemberKind::Put,
                     {KeywordArg(0, Terms), Port(1), Port(2), Arg(ScpiRule::RealList, 3)}));
  rows.push_back(Call(225, coef, "DATA", TMemberKind::Get, {KeywordArg(0, Terms), Port(1), Port(2)},
                     ScpiReply::RealArrayAscii));
  // The two parameters travel as one pair argument, unlike the two separate ports of row 224.
  // Whether they differ is left to the server.
  rows.push_back(Call(226, method, "ERESponse", TMemberKind::Put, {MagnitudePairArg(0, 1)}));
  rows.push_back(Call(227, response, "OPEN", TMemberKind::Put, {Port(0)}));
  rows.push_back(Call(228, response, "SHORt", TMemberKind::Put, {Port(0)}));
  rows.push_back(Call(229, response, "THRU", TMemberKind::Put, {MagnitudePairArg(0, 1)}));
  rows.push_back(Call(230, method, "SOLT1", TMemberKind::Put, {Port(0)}));
  rows.push_back(Call(231, method, "SOLT2", TMemberKind::Put, {MagnitudePairArg(0, 1)}));
  rows.push_back(Call(232, coef, "SAVE", TMemberKind::Method));
}

// The acquisitions return when the measurement has ended; the link applies the status
// notifications that arrive meanwhile.
void AddAcquisitions(std::vector<ScpiRowDescriptor>& rows, const std::vector<ScpiStep>& coll) {
  // These are Put rows although they start a measurement: the port, or the pair for ISOLation and
  // THRU, is the value assigned. None of them has a query.
  const auto acquire = Join(coll, {Node("ACQuire")});
  rows.push_back(Call(233, acquire, "ISOLation", TMemberKind::Put, {MagnitudePairArg(0, 1)}));
  rows.push_back(Call(234, acquire, "LOAD", TMemberKind::Put, {Port(0)}));
  rows.push_back(Call(235, acquire, "OPEN", TMemberKind::Put, {Port(0)}));
  rows.push_back(Call(236, acquire, "SHORt", TMemberKind::Put, {Port(0)}));
  rows.push_back(Call(237, acquire, "THRU", TMemberKind::Put, {MagnitudePairArg(0, 1)}));
}

// Adds rows 238 to 278. The rows up to 250 address the kit and use only the channel suffix; from
// 251 on they address one standard, chosen by the header's second suffix.
void AddKit(std::vector<ScpiRowDescriptor>& rows, const std::vector<ScpiStep>& coll) {
  const auto kit = Join(coll, {Node("CKIT")});
  const auto order = Join(kit, {Node("ORDer")});
  rows.push_back(Call(238, kit, "LABel", TMemberKind::Put, {Arg(ScpiRule::Text, 0)}));
  rows.push_back(Call(239, kit, "LABel", TMemberKind::Get, {}, ScpiReply::Text));
  // The running count gives each standard two rows: LOAD 240 and 241, OPEN 242 and 243, SHORt 244
  // and 245. The order of the names is therefore part of the numbering, and a fourth name would
  // collide with row 246.
  int row = 240;
  for (const char* standard : {"LOAD", "OPEN", "SHORt"}) {
    rows.push_back(Call(row++, order, standard, TMemberKind::Put, {Port(0), Port(1)}));
    // The query takes only the set's first parameter; the second is the value it reads back.
    rows.push_back(Call(row++, order, standard, TMemberKind::Get, {Port(0)}, ScpiReply::Integer));
  }
  // With two ports the value moves to parameter 2: 1,2,4 sets 4 for ports 1 and 2, and the query
  // with 1,2 reads it back.
  rows.push_back(Call(246, order, "THRU", TMemberKind::Put, {Port(0), Port(1), Port(2)}));
  rows.push_back(Call(247, order, "THRU", TMemberKind::Get, {Port(0), Port(1)}, ScpiReply::Integer));
  rows.push_back(Call(248, kit, "RESet", TMemberKind::Method));
  rows.push_back(Call(249, kit, "SELect", TMemberKind::Put, {Port(0)}));
  rows.push_back(Call(250, kit, "SELect", TMemberKind::Get, {}, ScpiReply::Integer));

  // A value with a unit suffix arrives scaled by the parser; the server reads it in the
  // member's own unit.
  const auto stan = Join(kit, {NodeAtSuffix("STAN", 1)});
  // Each Value line claims its own number and the next, hence the steps of two. The text members
  // LABel and TYPE sit between them on 271, 272, 275 and 276.
  Value(rows, 251, stan, "ARBitrary", ScpiRule::Double);
  Value(rows, 253, stan, "C0", ScpiRule::Double);
  Value(rows, 255, stan, "C1", ScpiRule::Double);
  Value(rows, 257, stan, "C2", ScpiRule::Double);
  Value(rows, 259, stan, "C3", ScpiRule::Double);
  Value(rows, 261, stan, "Delay", ScpiRule::Double);
  Value(rows, 263, stan, "L0", ScpiRule::Double);
  Value(rows, 265, stan, "L1", ScpiRule::Double);
  Value(rows, 267, stan, "L2", ScpiRule::Double);
  Value(rows, 269, stan, "L3", ScpiRule::Double);
  rows.push_back(Call(271, stan, "LABel", TMemberKind::Put, {Arg(ScpiRule::Text, 0)}));
  rows.push_back(Call(272, stan, "LABel", TMemberKind::Get, {}, ScpiReply::Text));
  Value(rows, 273, stan, "LOSS", ScpiRule::Double);
  rows.push_back(Call(275, stan, "TYPE", TMemberKind::Put, {KeywordArg(0, StandardTypes)}));
  rows.push_back(Call(276, stan, "TYPE", TMemberKind::Get, {}, ScpiReply::Text));
  Value(rows, 277, stan, "Z0", ScpiRule::Double);
}

// Adds rows 279 to 287 and row 305. It needs corr besides coll because the TYPE query of row 305
// hangs directly from CORRection.
void AddMethods(std::vector<ScpiRowDescriptor>& rows, const std::vector<ScpiStep>& corr,
                const std::vector<ScpiStep>& coll) {
  const auto method = Join(coll, {Node("METHod")});
  const auto response = Join(method, {Node("RESPonse")});
  rows.push_back(Call(279, coll, "CLEar", TMemberKind::Method));
  rows.push_back(Call(280, method, "ERESponse", TMemberKind::Put, {MagnitudePairArg(0, 1)}));
  rows.push_back(Call(281, response, "OPEN", TMemberKind::Put, {Port(0)}));
  rows.push_back(Call(282, response, "SHORt", TMemberKind::Put, {Port(0)}));
  rows.push_back(Call(283, response, "THRU", TMemberKind::Put, {MagnitudePairArg(0, 1)}));
  rows.push_back(Call(284, method, "SOLT1", TMemberKind::Put, {Port(0)}));
  rows.push_back(Call(285, method, "SOLT2", TMemberKind::Put, {MagnitudePairArg(0, 1)}));
  rows.push_back(Call(286, method, "TYPE", TMemberKind::Get, {}, ScpiReply::Text));
  rows.push_back(Call(287, coll, "SAVE", TMemberKind::Method));
  // The second suffix goes as an argument, not as part of the path. This row is pushed before 288,
  // so the table is not in row order and a descriptor's place must not be taken for its number.
  rows.push_back(Call(305, corr, "TYPE", TMemberKind::Get, {SuffixArg(1)}, ScpiReply::StringList));
}

// Adds rows 288 to 301. Suffixes are counted from 0 over the nodes that carry one: SENSe is 0,
// PORT is 1, and FREQuency, LOSS or INCLude is 2.
void AddExtension(std::vector<ScpiRowDescriptor>& rows, const std::vector<ScpiStep>& corr) {
  const auto ext = Join(corr, {Node("EXTension")});
  const auto port = Join(ext, {NodeAtSuffix("PORT", 1)});
  // FREQuency and LOSS are members, so their suffix is passed as an argument, while INCLude is a
  // path node and keeps its suffix in the path. Parameters are counted apart from suffixes, so the
  // value set is still parameter 0.
  const ScpiArgument point = SuffixArg(2);
  rows.push_back(Call(288, port, "FREQuency", TMemberKind::Put, {point, Arg(ScpiRule::Double, 0)}));
  rows.push_back(Call(289, port, "FREQuency", TMemberKind::Get, {point}, ScpiReply::Real));
  Value(rows, 290, Join(port, {NodeAtSuffix("INCLude", 2)}), "STATe", ScpiRule::Boolean);
  Value(rows, 292, port, "LDC", ScpiRule::Double);
  rows.push_back(Call(294, port, "LOSS", TMemberKind::Put, {point, Arg(ScpiRule::Double, 0)}));
  rows.push_back(Call(295, port, "LOSS", TMemberKind::Get, {point}, ScpiReply::Real));
  Value(rows, 296, port, "TIME", ScpiRule::Double);
  Value(rows, 298, ext, "STATe", ScpiRule::Boolean);
  // One reference impedance for the whole instrument: the header has no channel suffix.
  const std::vector<ScpiStep> input{NodeAt("SENSe", 1), Node("CORRection"), Node("IMPedance"), Node("INPut")};
  Value(rows, 300, input, "MAGNitude", ScpiRule::Double);
}

void AddReceiver(std::vector<ScpiRowDescriptor>& rows, const std::vector<ScpiStep>& corr) {
  // The second suffix belongs to the receiver. COLLect is added for row 302 alone; STATe, rows 303
  // and 304, sits directly on the receiver.
  const auto receiver = Join(corr, {NodeAtSuffix("RECeiver", 1)});
  // Returns when the receiver sweep has ended (or was aborted).
  rows.push_back(Call(302, Join(receiver, {Node("COLLect")}), "ACQuire", TMemberKind::Put, {Port(0)}));
  Value(rows, 303, receiver, "STATe", ScpiRule::Boolean);
}

// Adds rows 306 to 317. A set takes the ports and then the data, a query the ports alone. The
// replies are RealArray, not the RealArrayAscii of the coefficients in row 225.
void AddStandardData(std::vector<ScpiRowDescriptor>& rows, const std::vector<ScpiStep>& coll) {
  const auto data = Join(coll, {Node("DATA")});
  const auto thru = Join(data, {Node("THRU")});
  // The number is where the list starts, not its length. Two ports fill parameters 0 and 1, so in
  // 1,2,0.5,0 the list is 0.5 and 0; a one-port standard starts its list at 1.
  const auto list2 = Arg(ScpiRule::RealList, 2);
  const auto list1 = Arg(ScpiRule::RealList, 1);
  rows.push_back(Call(306, thru, "MATCh", TMemberKind::Put, {Port(0), Port(1), list2}));
  rows.push_back(Call(307, thru, "MATCh", TMemberKind::Get, {Port(0), Port(1)}, ScpiReply::RealArray));
  rows.push_back(Call(308, thru, "TRANsmission", TMemberKind::Put, {Port(0), Port(1), list2}));
  rows.push_back(Call(309, thru, "TRANsmission", TMemberKind::Get, {Port(0), Port(1)}, ScpiReply::RealArray));
  rows.push_back(Call(310, data, "ISOLation", TMemberKind::Put, {Port(0), Port(1), list2}));
  rows.push_back(Call(311, data, "ISOLation", TMemberKind::Get, {Port(0), Port(1)}, ScpiReply::RealArray));
  // Counts on from 311 as in AddKit: LOAD 312 and 313, OPEN 314 and 315, SHORt 316 and 317.
  int row = 312;
  for (const char* standard : {"LOAD", "OPEN", "SHORt"}) {
    rows.push_back(Call(row++, data, standard, TMemberKind::Put, {Port(0), list1}));
    rows.push_back(Call(row++, data, standard, TMemberKind::Get, {Port(0)}, ScpiReply::RealArray));
  }
}

// Together the calls fill rows 223 to 317, each number once. Their order decides only the order in
// the table, since each row carries its own number.
std::vector<ScpiRowDescriptor> MakeCal() {
  const std::vector<ScpiStep> corr{NodeAtSuffix("SENSe", 0), Node("CORRection")};
  const auto coll = Join(corr, {Node("COLLect")});
  std::vector<ScpiRowDescriptor> rows;
  AddCoefficients(rows, corr);
  AddAcquisitions(rows, coll);
  AddKit(rows, coll);
  AddMethods(rows, corr, coll);
  AddExtension(rows, corr);
  AddReceiver(rows, corr);
  AddStandardData(rows, coll);
  return rows;
}

}  // namespace

const std::vector<ScpiRowDescriptor>& CalDescriptors() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. That first call must come after Terms and StandardTypes are initialised.
  static const std::vector<ScpiRowDescriptor> table = MakeCal();
  return table;
}
