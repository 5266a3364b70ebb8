// The user calibration of a channel over remote control: the correction switch and its
// removal, the kind that corrects each trace, the method chosen and its ports, the error
// terms in force and those a client loads, and turning the measured standards or the
// loaded terms into the channel's correction. The measurements themselves live in
// CorrectionData.cpp (their raw values) and CorrectionAcquire.cpp (measuring them).

#include <string>

#include "automation/CommandErrors.h"
#include "automation/Contract.h"
#include "automation/CorrectionModel.h"
#include "automation/MemberTable.h"
#include "automation/ModelAccess.h"
#include "automation/members/CorrectionArgs.h"
#include "calibration/CalData.h"
#include "calibration/Calibrator.h"
#include "engine/ranges/CorrRange.h"
#include "engine/ranges/MeasParam.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Channel.h"
#include "traces/Trace.h"

namespace {

constexpr const char* Correction = "ISCPI_SENSe_CORRection";
constexpr const char* Collect = "ISCPI_SENSe_CORRection_COLLect";
constexpr const char* Coefficient = "ISCPI_SENSe_CORRection_COEFficient";
constexpr const char* MethodNodes[] = {"ISCPI_SENSe_CORRection_COLLect_METHod",
                                       "ISCPI_SENSe_CORRection_COEFficient_METHod"};
constexpr const char* ResponseNodes[] = {"ISCPI_SENSe_CORRection_COLLect_METHod_RESPonse",
                                         "ISCPI_SENSe_CORRection_COEFficient_METHod_RESPonse"};

std::string KindKeyword(TCalType kind) {
  const std::string_view keyword = GetCalTypeKeyword(kind);
  return keyword.empty() ? std::string("NONE") : std::string(keyword);
}

// The kind and port stored by a method member; the port was checked before.
void ChooseMethod(const TNode& node, TCalType kind) { NodeCalData(node).CalMethod = kind; }

// SAVE: the calibrator turns what the chosen method holds (measured standards or loaded
// terms) into the channel's correction; without a chosen method nothing happens. A method
// that names no port is given `otherwisePort`.
Variant ApplyChosenMethod(const TNode& node, void (TCalibrator::*apply)(TChannel*, TCalType, std::uint8_t),
                          int otherwisePort) {
  const TCalData& data = NodeCalData(node);
  if (!IsCalType(static_cast<int>(data.CalMethod))) return Variant();
  const int port = CalMethodPort(data, otherwisePort);
  (ProgramCalibrator().*apply)(&NodeMeasuredChannel(node), data.CalMethod, static_cast<std::uint8_t>(port));
  return Variant();
}

// An error-term name: its path kind, which term of an error-term point it reads and
// which of the client's terms it loads.
struct TTermName {
  const char* Name;
  bool Reflection;
  TComplex TCorrPoint::*Term;
  TComplexes& (TCalData::*User)(int port);
};

const TTermName TermNames[] = {
    {"ES", true, &TCorrPoint::Term3, &TCalData::GetCoefES},
    {"ER", true, &TCorrPoint::Term1, &TCalData::GetCoefER},
    {"ED", true, &TCorrPoint::Term2, &TCalData::GetCoefED},
    {"EL", false, &TCorrPoint::Term3, &TCalData::GetCoefEL},
    {"ET", false, &TCorrPoint::Term1, &TCalData::GetCoefET},
    {"EX", false, &TCorrPoint::Term2, &TCalData::GetCoefEX},
};

const TTermName* FindTerm(const std::string& name) {
  for (const TTermName& t : TermNames)
    if (SameNameIgnoringCase(t.Name, name)) return &t;
  return nullptr;
}

// A reflection term lives on a path whose two ports are one, a transmission term on a
// path between the two.
void CheckTermPorts(const TTermName& term, std::int64_t receivingPort, std::int64_t sourcePort) {
  if (term.Reflection != (receivingPort == sourcePort)) Raise(CommandError::ParameterError);
}

Variant ReadTerm(const TNode& node, TArgs args) {
  const std::string name = VariantToString(args[0]);
  const std::int64_t rpt = args[1].asInt();
  const std::int64_t spt = args[2].asInt();
  const TTermName* term = FindTerm(name);
  if (term) CheckTermPorts(*term, rpt, spt);
  const TCorrRange* range = NodeRange(node).GetInterpolatedCorrRange(ZeroBased(spt), ZeroBased(rpt));
  const int n = range ? range->Count() : 0;
  std::vector<double> out(2 * static_cast<std::size_t>(n), 0.0);
  // A name outside the six is not refused: its values stay zero.
  if (term) {
    for (int i = 0; i < n; ++i) {
      const TComplex& z = range->Point(i).*(term->Term);
      out[2 * static_cast<std::size_t>(i)] = z.Re;
      out[2 * static_cast<std::size_t>(i) + 1] = z.Im;
    }
  }
  return Variant(std::move(out));
}

Variant LoadTerm(const TNode& node, TArgs args) {
  const Variant& value = args[3];
  const std::size_t n = ComplexArrayCount(value);
  const TTermName* term = FindTerm(VariantToString(args[0]));
  if (!term) Raise(CommandError::ParameterError);
  const std::int64_t spt = args[2].asInt();
  CheckTermPorts(*term, args[1].asInt(), spt);
  TComplexes& target = (NodeCalData(node).*(term->User))(ZeroBased(spt));
  // Converted whole before the term is touched; the count is compared with the sweep
  // when the terms are applied.
  target = VariantToComplexes(value, n);
  return Variant();
}

Variant TraceCalType(const TNode& node, TArgs args) {
  TChannel& channel = NodeChannel(node);
  const std::int64_t tr = args[0].asInt();
  if (tr < 1 || tr > channel.Count()) Raise(CommandError::TraceIndexOutOfRange);
  const TTrace& trace = *channel.Trace(static_cast<int>(tr - 1));
  const int source = trace.GetSourcePort();
  const int receiver = trace.GetReceiverPort();
  std::string keyword = "NONE";
  const TMeasParam code = trace.Parameter;
  if (!IsAbsoluteParam(code) && code >= 0 && code < 4 && channel.Range) {
    if (const TCorrRange* terms = channel.Range->CorrRange[static_cast<std::size_t>(code)].get())
      keyword = KindKeyword(terms->Type);
  }
  return Variant(VariantArray{Variant(keyword), Variant(static_cast<std::int32_t>(receiver + 1)),
                              Variant(static_cast<std::int32_t>(source + 1))});
}

void RegisterMethodMembers(TMemberTable& table) {
  for (const char* iface : MethodNodes) {
    table.Put(iface, "ERESponse", [](const TNode& node, TArgs args) {
      const int source = PortPairSource(args[0]);
      NodeCalData(node).SetPortTrans(source);
      ChooseMethod(node, TCalType::OnePathTwoPort);
      return Variant();
    });
    table.Put(iface, "SOLT1", [](const TNode& node, TArgs args) {
      const int port = PortArgument(args[0].asInt());
      NodeCalData(node).SetPortRefl(port);
      ChooseMethod(node, TCalType::FullOnePort);
      return Variant();
    });
    table.Put(iface, "SOLT2", [](const TNode& node, TArgs args) {
      PortPairSource(args[0]);
      ChooseMethod(node, TCalType::FullTwoPort);
      return Variant();
    });
  }
  table.Get(MethodNodes[0], "TYPE",
            [](const TNode& node, TArgs) { return Variant(KindKeyword(NodeCalData(node).CalMethod)); });

  for (const char* iface : ResponseNodes) {
    auto reflection = [](TCalType kind) {
      return [kind](const TNode& node, TArgs args) {
        const int port = PortArgument(args[0].asInt());
        NodeCalData(node).SetPortRefl(port);
        ChooseMethod(node, kind);
        return Variant();
      };
    };
    table.Put(iface, "OPEN", reflection(TCalType::ResponseOpen));
    table.Put(iface, "SHORt", reflection(TCalType::ResponseShort));
    table.Put(iface, "THRU", [](const TNode& node, TArgs args) {
      const int source = PortPairSource(args[0]);
      NodeCalData(node).SetPortTrans(source);
      ChooseMethod(node, TCalType::ResponseThru);
      return Variant();
    });
  }
}

}  // namespace

void RegisterCorrectionMembers(TMemberTable& table) {
  table.Get(Correction, "STATe", [](const TNode& node, TArgs) { return Variant(NodeRange(node).CorrectionEnabled != 0); });
  table.Put(Correction, "STATe", [](const TNode& node, TArgs args) {
    NodeRange(node).SetCorrectionEnabled(VariantToBool(args[0]));
    return Variant();
  });
  // The switch stays as it is: a client that loads new terms next finds it where it was.
  table.Method(Correction, "CLEar", [](const TNode& node, TArgs) {
    TScanRange& range = NodeRange(node);
    for (int path = 0; path < 4; ++path) range.SetCorrRange(path, TOwned<TCorrRange>());
    return Variant();
  });
  table.Get(Correction, "TYPE", TraceCalType);

  table.Method(Collect, "CLEar", [](const TNode& node, TArgs) {
    NodeCalData(node).ClearAll();
    return Variant();
  });
  table.Method(Collect, "SAVE", [](const TNode& node, TArgs) {
    return ApplyChosenMethod(node, &TCalibrator::ApplyCalibration, 2);
  });

  table.Get(Coefficient, "DATA", ReadTerm);
  table.Put(Coefficient, "DATA", LoadTerm);
  table.Method(Coefficient, "SAVE", [](const TNode& node, TArgs) {
    return ApplyChosenMethod(node, &TCalibrator::ApplyCoefficients, 0);
  });

  RegisterMethodMembers(table);
}
