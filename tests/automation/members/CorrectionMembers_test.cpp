// The calibration nodes over the headless model, without sweeping: port pairs and single
// ports as tables of argument forms, the methods and their ports, the measured standards
// and the error terms as complex arrays (bounds, odd counts, non-finite elements), the
// calibration kind of each trace, and an acquisition refused while the link is down.

// GCC 12 sees the arrays of text variants built below as maybe uninitialised once the
// variant's move is inlined; every alternative is constructed, so the warning is false.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "automation/Dispatcher.h"
#include "automation/Shell.h"
#include "automation/members/CorrectionArgs.h"
#include "calibration/CalData.h"
#include "calibration/Calibrator.h"
#include "engine/ranges/CorrRange.h"
#include "engine/ranges/MeasParam.h"
#include "engine/ranges/ScanRange.h"
#include "tests/automation/PathCalls.h"
#include "tests/support/HeadlessModel.h"
#include "traces/Trace.h"

namespace {

// Both non-finite values are refused as out of range (0x800402DE), whereas the finite but huge
// 1e300 fails earlier as not convertible to a port (0x80040200).
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

// Reduces a reply to "ok" or its status as eight upper-case hex digits, so tables can compare
// plain text. The longest result, such as 0x800402DC, needs 11 bytes with its terminator. The
// buffer is local, but the returned std::string copies it before it goes away.
std::string Status(const TAutomationReply& reply) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", reply.Status);
  return reply.Ok() ? "ok" : text;
}

// The terms come back interpolated onto the sweep, which may round their last bits.
void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected, const char* what) {
  // The size check ends this helper before the loop could index past the shorter array. It ends
  // only the helper: the calling test runs on.
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-12) << what << " at " << i;
}

// Steps of 0.25 are exact in binary, so arrays built from small whole or quarter starts can be
// compared with EXPECT_EQ after a round trip. Ramp(4, -1.0) gives -1, -0.75, -0.5, -0.25.
std::vector<double> Ramp(std::size_t n, double start) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = start + 0.25 * static_cast<double>(i);
  return v;
}

// Channels count from one in a path and from zero in the model: SENSe(1) is the channel the
// fixture gets with Program.Channel(0).
constexpr const char* Sense = "SENSe(1).CORRection";

std::string At(const std::string& rest) { return std::string(Sense) + "." + rest; }

// GoogleTest builds a new fixture for each test, so each starts with its own model, and a method,
// port or term stored by one test cannot reach the next. The accessors go straight to the model,
// which lets a test prepare state or check an effect without relying on the remote call under
// test.
class CorrectionMembersTest : public ::testing::Test {
 protected:
  TChannel& Channel() const { return Program.Channel(0); }
  TScanRange& Range() const { return *Channel().Range; }
  TCalData& Data() const { return CalDataOf(*Channel().CalData); }
  // The number of sweep points. A complex array travels as real and imaginary parts in turn, so a
  // full standard holds 2 * N() numbers.
  std::size_t N() const { return static_cast<std::size_t>(Range().Count()); }

  // Error terms on a path, point i's three terms (i, 0.5), (0, i), (-i, 1).
  void InstallTerms(int path, TCalType kind) {
    // The range is built over the channel's present sweep, so its points match those a later read
    // asks for. The paths used in these tests are 0 for ports (1, 1), 1 for (2, 1) and 3 for (2,
    // 2).
    TOwned<TCorrRange> terms = MakeOwned<TCorrRange>(kind, Range().SweepView());
    for (int i = 0; i < terms->Count(); ++i) {
      terms->Point(i).Term1 = TComplex(i, 0.5);
      terms->Point(i).Term2 = TComplex(0, i);
      terms->Point(i).Term3 = TComplex(-i, 1);
    }
    // Ownership passes to the channel's range here; terms must not be used after the move.
    Range().SetCorrRange(path, std::move(terms));
  }

  THeadlessModel Program;
};

// Every member that takes a port pair applies the same check, before anything changes.
TEST_F(CorrectionMembersTest, PortPairsAreCheckedTheSameEverywhere) {
  const char* members[] = {"COLLect.METHod.SOLT2", "COEFficient.METHod.SOLT2", "COLLect.METHod.ERESponse",
                           "COEFficient.METHod.ERESponse", "COLLect.METHod.RESPonse.THRU",
                           "COEFficient.METHod.RESPonse.THRU"};
  // The pair is handed over as a Variant and not as path text, so the lower bound, the element
  // types and the non-finite values reach the member as built.
  struct Case {
    Variant Pair;
    const char* Status;
  };
  // Three refusals are told apart. 0x800402DC is a wrong shape: not an array, not two elements, or
  // the same port twice. 0x800402DE is a port outside 1 to 2 or a non-finite one. 0x80040200 is an
  // element that does not convert to a whole number: -1e9 still converts and so fails on range,
  // while 1e300 and "abc" do not.
  const Case cases[] = {
      {Variant(std::vector<double>{2, 1}), "ok"},
      {Variant(std::vector<double>{1, 2}), "ok"},
      {Variant(VariantArray{Variant(1), Variant("2")}), "ok"},
      {Variant(std::vector<double>{2, 1}, -5), "ok"},
      {Variant(std::vector<double>{1.4, 2.2}), "ok"},  // rounded to whole ports
      {Variant(std::vector<double>{2, 2}), "0x800402DC"},
      {Variant(2), "0x800402DC"},
      {Variant(std::vector<double>{}), "0x800402DC"},
      {Variant(std::vector<double>{1, 2, 1}), "0x800402DC"},
      {Variant(std::vector<double>{3, 1}), "0x800402DE"},
      {Variant(std::vector<double>{0, 1}), "0x800402DE"},
      {Variant(std::vector<double>{1, -1e9}), "0x800402DE"},
      {Variant(VariantArray{Variant(INT_MAX), Variant(1)}), "0x800402DE"},
      {Variant(VariantArray{Variant(1), Variant(INT_MIN)}), "0x800402DE"},
      {Variant(std::vector<double>{1, NaN}), "0x800402DE"},
      {Variant(std::vector<double>{Infinity, 2}), "0x800402DE"},
      {Variant(VariantArray{Variant(1), Variant("abc")}), "0x80040200"},
      {Variant(std::vector<double>{1, 1e300}), "0x80040200"},
  };
  for (const char* member : members) {
    for (const Case& c : cases) {
      // Put back before each case, because an accepted pair changes the method. None of the six
      // members selects FullOnePort, so a refused call that stored its method too early would show
      // below.
      Data().CalMethod = TCalType::FullOnePort;
      Data().SetPortTrans(1);
      const TAutomationReply reply = CallWith(At(member), c.Pair);
      EXPECT_EQ(Status(reply), c.Status) << member << " " << DescribeVariant(c.Pair);
      if (!reply.Ok()) {
        EXPECT_EQ(Data().CalMethod, TCalType::FullOnePort) << member;
        EXPECT_EQ(Data().PortTrans, 1) << member;
      }
    }
  }
  // The same pairs start no measurement: the checks come first.
  for (const char* member : {"COLLect.ACQuire.THRU", "COLLect.ACQuire.ISOLation"}) {
    // The link is down in this model, and a valid pair would be answered with 0x800402C8. Getting
    // the pair's own status shows that the ports are checked before the link.
    EXPECT_EQ(Status(CallWith(At(member), Variant(std::vector<double>{1, 1}))), "0x800402DC");
    EXPECT_EQ(Status(CallWith(At(member), Variant(std::vector<double>{1, 3}))), "0x800402DE");
    EXPECT_EQ(Status(CallWith(At(member), Variant(std::vector<double>{1, 2, 1}))), "0x800402DC");
  }
}

// The COLLect and COEFficient methods write the same stored kind, so COLLect.METHod.TYPE reports
// either. The steps follow one another on one state, and the ports chosen make the stored index
// change between them.
TEST_F(CorrectionMembersTest, MethodsStoreTheirKindAfterTheirPort) {
  EXPECT_EQ(Ask(At("COLLect.METHod.TYPE ?")), "\"RESPT\"");

  EXPECT_EQ(Ask(At("COEFficient.METHod.SOLT2 = [1, 2]")), "ok");
  EXPECT_EQ(Ask(At("COLLect.METHod.TYPE ?")), "\"SOLT2\"");
  // Storing the source port of [1, 2] would leave PortTrans at 1, as ERESponse does below. SOLT2
  // covers both directions, and neither port index moves.
  EXPECT_EQ(Data().PortRefl, 0);
  EXPECT_EQ(Data().PortTrans, 0);

  EXPECT_EQ(Ask(At("COLLect.METHod.RESPonse.SHORt = 2")), "ok");
  EXPECT_EQ(Ask(At("COLLect.METHod.TYPE ?")), "\"RESPS\"");
  // Stored ports count from zero: port 2 is kept as 1.
  EXPECT_EQ(Data().PortRefl, 1);

  EXPECT_EQ(Ask(At("COEFficient.METHod.RESPonse.OPEN = 1")), "ok");
  EXPECT_EQ(Ask(At("COLLect.METHod.TYPE ?")), "\"RESPO\"");
  EXPECT_EQ(Data().PortRefl, 0);

  EXPECT_EQ(Ask(At("COLLect.METHod.ERESponse = [1, 2]")), "ok");
  EXPECT_EQ(Ask(At("COLLect.METHod.TYPE ?")), "\"1PATH\"");
  // The pair is receiver first, then source, and the source is what gets stored: [1, 2] gives 1,
  // and [2, 1] further down gives 0.
  EXPECT_EQ(Data().PortTrans, 1);

  EXPECT_EQ(Ask(At("COEFficient.METHod.RESPonse.THRU = [2, 1]")), "ok");
  EXPECT_EQ(Ask(At("COLLect.METHod.TYPE ?")), "\"RESPT\"");
  EXPECT_EQ(Data().PortTrans, 0);

  EXPECT_EQ(Ask(At("COLLect.METHod.SOLT1 = 2")), "ok");
  EXPECT_EQ(Ask(At("COLLect.METHod.TYPE ?")), "\"SOLT1\"");
  EXPECT_EQ(Data().PortRefl, 1);

  // The integer extremes matter because ports are stored as port - 1, and taking one from
  // -2147483648 before the range check would overflow.
  for (const char* bad : {"COLLect.METHod.SOLT1 = 0", "COEFficient.METHod.SOLT1 = 3",
                          "COLLect.METHod.SOLT1 = -2147483648", "COLLect.METHod.SOLT1 = 2147483647",
                          "COLLect.METHod.RESPonse.OPEN = 0", "COEFficient.METHod.RESPonse.SHORt = 3"}) {
    // rfind with position 0 tests for a prefix. The interface name that ends the text differs
    // between the members in this list, so it is left out of the comparison.
    EXPECT_EQ(Ask(At(bad)).rfind("error 0x800402DE \"Data out of range\"", 0), 0u) << bad;
    EXPECT_EQ(Ask(At("COLLect.METHod.TYPE ?")), "\"SOLT1\"") << bad;
    EXPECT_EQ(Data().PortRefl, 1) << bad;
  }

  // A value outside the kinds, which only a damaged state could leave, reads as none.
  Data().CalMethod = static_cast<TCalType>(9);
  EXPECT_EQ(Ask(At("COLLect.METHod.TYPE ?")), "\"NONE\"");
  // Neither save treats a kind outside the known ones as an error; both answer ok.
  EXPECT_EQ(Ask(At("COLLect.SAVE()")), "ok");
  EXPECT_EQ(Ask(At("COEFficient.SAVE()")), "ok");
}

TEST_F(CorrectionMembersTest, MeasuredStandardsReadBackAsWrittenWithLowerBoundZero) {
  const std::size_t n = N();
  // Later steps overwrite element 3 and build an array one point short, which must not coincide
  // with the empty array tested separately.
  ASSERT_GT(n, 2u);
  int changes = 0;
  // Starts as a non-null marker that is never dereferenced, so the null check below proves that
  // the handler ran and was given a null sender.
  TObject* sender = reinterpret_cast<TObject*>(1);
  auto previous = Data().OnChange;
  // The handler wraps the previous one and still calls it, so whatever was listening keeps
  // working. It captures locals by reference and must be taken out again before the test body
  // ends.
  Data().OnChange = [&](TObject* s) {
    ++changes;
    sender = s;
    if (previous) previous(s);
  };

  EXPECT_TRUE(Doubles(At("COLLect.DATA.LOAD(2) ?")).empty());
  const std::vector<double> values = Ramp(2 * n, -1.0);
  EXPECT_EQ(Status(CallWith(At("COLLect.DATA.LOAD(2)"), Variant(values))), "ok");
  EXPECT_EQ(Doubles(At("COLLect.DATA.LOAD(2) ?")), values);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(sender, nullptr);
  // Port 2 is index 1, so index 0, which belongs to port 1, must still be empty.
  EXPECT_TRUE(Data().LoadData[0].empty());

  // Any lower bound; an odd last element is ignored.
  for (std::int32_t lower : {-5, 3}) {
    // One number more than n points need: 2n + 1 numbers make n whole pairs and are accepted,
    // while 2n + 2 make n + 1 points and are refused further down.
    std::vector<double> odd = Ramp(2 * n + 1, lower);
    EXPECT_EQ(Status(CallWith(At("COLLect.DATA.OPEN(1)"), Variant(odd, lower))), "ok") << lower;
    odd.pop_back();
    EXPECT_EQ(Doubles(At("COLLect.DATA.OPEN(1) ?")), odd) << lower;
  }
  // Text elements that hold numbers convert.
  VariantArray texts;
  for (double x : values) texts.push_back(Variant(FormatPathValue(Variant(x))));
  EXPECT_EQ(Status(CallWith(At("COLLect.DATA.SHORt(1)"), Variant(texts))), "ok");
  EXPECT_EQ(Doubles(At("COLLect.DATA.SHORt(1) ?")), values);

  // Refused with nothing changed.
  changes = 0;
  struct Bad {
    Variant Value;
    const char* Status;
  };
  std::vector<double> withNaN = Ramp(2 * n, 5.0);
  // Element 3 is the imaginary part of the second point, and the infinity below sits in the very
  // last element. Both arrays have the right length, so only a check of the elements, made before
  // anything is stored, can refuse them.
  withNaN[3] = NaN;
  std::vector<double> withInf = Ramp(2 * n, 5.0);
  withInf.back() = -Infinity;
  VariantArray withWord(values.begin(), values.end());
  withWord[1] = Variant("abc");
  const Bad bad[] = {
      {Variant(Ramp(2 * n + 2, 0)), "0x800402DC"},
      {Variant(Ramp(2 * n - 2, 0)), "0x800402DC"},
      {Variant(std::vector<double>{}), "0x800402DC"},
      {Variant(1.5), "0x800402DC"},
      {Variant(withNaN), "0x800402DE"},
      {Variant(withInf), "0x800402DE"},
      {Variant(withWord), "0x80040200"},
  };
  for (const Bad& b : bad) {
    EXPECT_EQ(Status(CallWith(At("COLLect.DATA.LOAD(2)"), b.Value)), b.Status) << DescribeVariant(b.Value);
    EXPECT_EQ(Doubles(At("COLLect.DATA.LOAD(2) ?")), values);
  }
  EXPECT_EQ(changes, 0);
  Data().OnChange = previous;
}

TEST_F(CorrectionMembersTest, MeasurementPortsAreCheckedBeforeAnythingElse) {
  // The data is put in directly, with one or two points instead of a whole sweep, since a read
  // returns what is stored whatever its length. The index is the source port less one: (1, 2)
  // reads index 1 and (2, 1) reads index 0.
  Data().ThruTransData[1] = {TComplex(1, 2), TComplex(3, 4)};
  Data().ThruMatchData[0] = {TComplex(5, 6)};
  Data().IsolationData[1] = {TComplex(7, 8)};
  EXPECT_EQ(Doubles(At("COLLect.DATA.THRU.TRANsmission(1, 2) ?")), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(Doubles(At("COLLect.DATA.THRU.MATCh(2, 1) ?")), (std::vector<double>{5, 6}));
  EXPECT_EQ(Doubles(At("COLLect.DATA.ISOLation(1, 2) ?")), (std::vector<double>{7, 8}));
  EXPECT_TRUE(Doubles(At("COLLect.DATA.ISOLation(2, 1) ?")).empty());

  struct Case {
    const char* Call;
    const char* Status;
  };
  // Equal ports give 0x800402DC and ports outside 1 to 2 give 0x800402DE. In the last row the
  // value 5 alone would be refused with 0x800402DC, as a single number is for LOAD in the test
  // above, so 0x800402DE there shows that the port was checked first.
  const Case cases[] = {
      {"COLLect.DATA.THRU.TRANsmission(2, 2) ?", "0x800402DC"},
      {"COLLect.DATA.THRU.TRANsmission(3, 1) ?", "0x800402DE"},
      {"COLLect.DATA.THRU.MATCh(1, 0) ?", "0x800402DE"},
      {"COLLect.DATA.ISOLation(1, 1) ?", "0x800402DC"},
      {"COLLect.DATA.ISOLation(-2147483648, 1) ?", "0x800402DE"},
      {"COLLect.DATA.ISOLation(1, 2147483647) ?", "0x800402DE"},
      {"COLLect.DATA.LOAD(0) ?", "0x800402DE"},
      {"COLLect.DATA.OPEN(3) ?", "0x800402DE"},
      {"COLLect.DATA.SHORt(-2147483648) ?", "0x800402DE"},
      // The ports before the value: a wrong value behind wrong ports reports the ports.
      {"COLLect.DATA.THRU.TRANsmission(2, 2) = 5", "0x800402DC"},
      {"COLLect.DATA.THRU.MATCh(3, 1) = 5", "0x800402DE"},
      {"COLLect.DATA.LOAD(2147483647) = 5", "0x800402DE"},
  };
  for (const Case& c : cases) EXPECT_EQ(Status(TDispatcher().Call(Parse(At(c.Call)))), c.Status) << c.Call;
}

TEST_F(CorrectionMembersTest, ErrorTermsReadTheInstalledRangeAndLoadTheUserTerms) {
  const std::size_t n = N();
  // Reads and writes of COEFficient.DATA use different stores: a read takes the terms installed on
  // the path, while a write fills the Coef arrays of the calibration data. Only path 0 is
  // installed, so only ports (1, 1) have something to read.
  InstallTerms(0, TCalType::FullOnePort);
  // Term i of each point, by name.
  auto expected = [n](int term) {
    std::vector<double> v;
    for (std::size_t i = 0; i < n; ++i) {
      const double x = static_cast<double>(i);
      const TComplex z = term == 1 ? TComplex(x, 0.5) : term == 2 ? TComplex(0, x) : TComplex(-x, 1);
      v.push_back(z.Re);
      v.push_back(z.Im);
    }
    return v;
  };
  // Names match in any case. ER reads Term1, ED Term2 and ES Term3; for point 2 that is (2, 0.5),
  // (0, 2) and (-2, 1).
  ExpectNear(Doubles(At("COEFficient.DATA(\"er\", 1, 1) ?")), expected(1), "er");
  ExpectNear(Doubles(At("COEFficient.DATA(\"ED\", 1, 1) ?")), expected(2), "ED");
  ExpectNear(Doubles(At("COEFficient.DATA(\"Es\", 1, 1) ?")), expected(3), "Es");
  // An unknown name is no error when read: it gives a zero for each number where terms are
  // installed, and an empty array where the path has none.
  EXPECT_EQ(Doubles(At("COEFficient.DATA(\"zz\", 1, 1) ?")), std::vector<double>(2 * n, 0.0));
  EXPECT_TRUE(Doubles(At("COEFficient.DATA(\"zz\", 2, 2) ?")).empty());
  EXPECT_TRUE(Doubles(At("COEFficient.DATA(\"ET\", 2, 1) ?")).empty());

  const std::vector<double> values = Ramp(2 * n + 1, 0.5);
  const std::vector<double> loaded(values.begin(), values.end() - 1);
  // The Coef arrays are indexed by source port less one, so (2, 2) lands at index 1, and so does
  // (1, 2) for EX below.
  EXPECT_EQ(Status(CallWith(At("COEFficient.DATA(\"ed\", 2, 2)"), Variant(values, 7))), "ok");
  EXPECT_EQ(ComplexVectorToVariant(Data().CoefED[1]).asDoubles(), loaded);
  // Any count: the terms are compared with the sweep when they are applied.
  EXPECT_EQ(Status(CallWith(At("COEFficient.DATA(\"EX\", 1, 2)"), Variant(std::vector<double>{1, 2, 3}))), "ok");
  EXPECT_EQ(ComplexVectorToVariant(Data().CoefEX[1]).asDoubles(), (std::vector<double>{1, 2}));
  // A load shows nowhere until it is applied.
  ExpectNear(Doubles(At("COEFficient.DATA(\"ER\", 1, 1) ?")), expected(1), "ER");

  struct Case {
    const char* Call;
    const char* Reply;
  };
  // The name is matched against the ports first, and only then are the ports checked for range. ER
  // needs equal ports, so (1, 5) is a parameter error, while (5, 5) passes that step and fails as
  // an execution error. ET needs different ports, so the two integer extremes get as far as the
  // range check too. Loads answer "Execution Error" and reads "Execution error"; the comparison is
  // case-sensitive.
  const Case cases[] = {
      {"COEFficient.DATA(\"EL\", 2, 2) = [1, 2]", "0x800402DC \"Parameter error\""},
      {"COEFficient.DATA(\"ES\", 1, 2) = [1, 2]", "0x800402DC \"Parameter error\""},
      {"COEFficient.DATA(\"zz\", 1, 1) = [1, 2]", "0x800402DC \"Parameter error\""},
      {"COEFficient.DATA(\"ER\", 1, 5) = [1, 2]", "0x800402DC \"Parameter error\""},
      {"COEFficient.DATA(\"ER\", 1, 1) = 4", "0x800402DC \"Parameter error\""},
      {"COEFficient.DATA(\"ER\", 5, 5) = [1, 2]", "0x800402C8 \"Execution Error\""},
      {"COEFficient.DATA(\"ET\", -2147483648, 2147483647) = [1, 2]", "0x800402C8 \"Execution Error\""},
      {"COEFficient.DATA(\"ER\", -2147483648, -2147483648) = [1, 2]", "0x800402C8 \"Execution Error\""},
      {"COEFficient.DATA(\"ER\", 1, 1) = [1, \"x\"]", "0x80040200"},
      {"COEFficient.DATA(\"EL\", 2, 2) ?", "0x800402DC \"Parameter error\""},
      {"COEFficient.DATA(\"ET\", 1, 1) ?", "0x800402DC \"Parameter error\""},
      {"COEFficient.DATA(\"ES\", 3, 3) ?", "0x800402C8 \"Execution error\""},
      {"COEFficient.DATA(\"zz\", 1, 3) ?", "0x800402C8 \"Execution error\""},
      {"COEFficient.DATA(\"EX\", 2147483647, -2147483648) ?", "0x800402C8 \"Execution error\""},
  };
  for (const Case& c : cases) {
    const std::string reply = Ask(At(c.Call));
    EXPECT_EQ(reply.rfind(std::string("error ") + c.Reply, 0), 0u) << c.Call << " -> " << reply;
  }
  TPathCall nan = Parse(At("COEFficient.DATA(\"ER\", 1, 1) = [1, 2]"));
  // The call is parsed with a valid array, and its last argument, the value, is then replaced to
  // bring in the NaN.
  nan.Args.back() = Variant(std::vector<double>{1, NaN});
  EXPECT_EQ(Status(TDispatcher().Call(nan)), "0x800402DE");
  // Several refused loads aimed at ER (1, 1), one with a good first element; none may leave even a
  // part behind.
  EXPECT_TRUE(Data().CoefER[0].empty());
  EXPECT_EQ(ComplexVectorToVariant(Data().CoefED[1]).asDoubles(), loaded);
}

TEST_F(CorrectionMembersTest, EachTraceShowsTheKindThatCorrectsItsPath) {
  Channel().SetTraceCount(3);
  Channel().Trace(0)->SetParameter(MeasParam::S21);
  Channel().Trace(1)->SetParameter(MeasParam::A);
  Channel().Trace(2)->SetParameter(MeasParam::S22);
  // S21 is corrected by path 1 and S22 by path 3. TYPE counts traces from one, so Trace(0) is read
  // as TYPE(1).
  InstallTerms(1, TCalType::FullTwoPort);
  InstallTerms(3, TCalType::FullOnePort);
  Range().SetCorrectionEnabled(true);
  const std::string a = Ask(At("TYPE(2) ?"));
  EXPECT_EQ(Ask(At("TYPE(1) ?")), "[\"SOLT2\",2,1]");
  // Only the kind is compared for the trace that shows A: the eight characters end just before the
  // ports.
  EXPECT_EQ(a.substr(0, 8), "[\"NONE\",") << a;
  EXPECT_EQ(Ask(At("TYPE(3) ?")), "[\"SOLT1\",2,2]");
  EXPECT_EQ(Ask(At("STATe ?")), "1");
  for (const char* bad : {"TYPE(0) ?", "TYPE(4) ?", "TYPE(-2147483648) ?", "TYPE(2147483647) ?"})
    EXPECT_EQ(Ask(At(bad)), "error 0x800402CA \"Trace index out of range\" [ISCPI_SENSe_CORRection]") << bad;

  EXPECT_EQ(Ask(At("CLEar()")), "ok");
  EXPECT_EQ(Ask(At("TYPE(1) ?")), "[\"NONE\",2,1]");
  EXPECT_EQ(Ask(At("TYPE(3) ?")), "[\"NONE\",2,2]");
  // Clearing removes the terms of all four paths but leaves the correction switch on; only STATe
  // turns it off.
  EXPECT_EQ(Ask(At("STATe ?")), "1");
  for (int path = 0; path < 4; ++path) EXPECT_FALSE(Range().CorrRange[static_cast<std::size_t>(path)]);
  EXPECT_EQ(Ask(At("STATe = 0")), "ok");
  EXPECT_EQ(Ask(At("STATe ?")), "0");
}

TEST_F(CorrectionMembersTest, CollectClearKeepsTheChoicesAndTheUserTerms) {
  Data().OpenData[0] = {TComplex(1, 1)};
  Data().ThruTransData[1] = {TComplex(2, 2)};
  Data().CoefER[0] = {TComplex(3, 3)};
  EXPECT_EQ(Ask(At("COLLect.METHod.SOLT1 = 2")), "ok");
  Data().Locked = true;
  // A locked clear is answered with ok as well, so the data, not the reply, shows that nothing was
  // removed.
  EXPECT_EQ(Ask(At("COLLect.CLEar()")), "ok");
  EXPECT_FALSE(Data().OpenData[0].empty());
  Data().Locked = false;
  EXPECT_EQ(Ask(At("COLLect.CLEar()")), "ok");
  EXPECT_TRUE(Data().OpenData[0].empty());
  EXPECT_TRUE(Data().ThruTransData[1].empty());
  EXPECT_FALSE(Data().CoefER[0].empty());
  EXPECT_EQ(Data().CalMethod, TCalType::FullOnePort);
  EXPECT_EQ(Data().PortRefl, 1);
}

// Nothing in the calibration subtree is left unbuilt.
TEST_F(CorrectionMembersTest, EveryMemberOfTheSubtreeIsBuilt) {
  const TContract& contract = TContract::Get();
  const TMemberTable& table = TMemberTable::Program();
  // The list is kept by hand: an interface added to the subtree is covered only once its name is
  // here.
  const char* interfaces[] = {
      "ISCPI_SENSe_CORRection", "ISCPI_SENSe_CORRection_COLLect", "ISCPI_SENSe_CORRection_COLLect_ACQuire",
      "ISCPI_SENSe_CORRection_COLLect_METHod", "ISCPI_SENSe_CORRection_COLLect_METHod_RESPonse",
      "ISCPI_SENSe_CORRection_COLLect_DATA", "ISCPI_SENSe_CORRection_COLLect_DATA_THRU",
      "ISCPI_SENSe_CORRection_COEFficient", "ISCPI_SENSe_CORRection_COEFficient_METHod",
      "ISCPI_SENSe_CORRection_COEFficient_METHod_RESPonse"};
  for (const char* name : interfaces) {
    const int iface = contract.FindInterface(name);
    // Must stop the test, because the index is used for the member lookup on the next line.
    ASSERT_NE(iface, NoInterface) << name;
    for (int member : contract.Interfaces[static_cast<std::size_t>(iface)].Members)
      EXPECT_NE(table.Find(member), nullptr) << name << "." << contract.Members[static_cast<std::size_t>(member)].Name;
  }
}

// With the link down no sweep would come: the acquisition is refused at once and the
// channel keeps its traces.
TEST_F(CorrectionMembersTest, AnAcquisitionWithoutALinkIsRefusedAtOnce) {
  ASSERT_EQ(Program.Scanner->Active, 0);
  // Three traces are set up so that the count checked after each refusal would reveal an
  // acquisition that had already rearranged the channel.
  Channel().SetTraceCount(3);
  for (const char* call : {"COLLect.ACQuire.OPEN = 1", "COLLect.ACQuire.LOAD = 2", "COLLect.ACQuire.SHORt = 1",
                           "COLLect.ACQuire.THRU = [2, 1]", "COLLect.ACQuire.ISOLation = [1, 2]"}) {
    EXPECT_EQ(Ask(At(call)), "error 0x800402C8 \"Execution error\" [ISCPI_SENSe_CORRection_COLLect_ACQuire]") << call;
    EXPECT_EQ(Program.Model->Calibrator->State, 0);
    EXPECT_EQ(Channel().Count(), 3);
  }
  // Port 3 is reported as out of range although the link is down too, so the port check comes
  // before the link check.
  EXPECT_EQ(Ask(At("COLLect.ACQuire.OPEN = 3")), "error 0x800402DE \"Data out of range\" [ISCPI_SENSe_CORRection_COLLect_ACQuire]");
}

}  // namespace
