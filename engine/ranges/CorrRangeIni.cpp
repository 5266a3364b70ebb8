// The ini form of the correction ranges: a few keys in the range's section and one raw
// line of numbers per point in its "\Data" sub-section. Older files keep the points under
// indexed keys instead ("S[i]" and "Terms[i]"); the oldest keep only the terms.

#include <initializer_list>
#include <span>

#include "core/FloatText.h"
#include "core/IniFiles.h"
#include "core/NumberText.h"
#include "engine/ranges/CorrRange.h"

namespace {
// Written by the older format's savers after the last point.
constexpr double OldFormatEnd = 1.7e308;

// Both the savers and ReadPoints build the name here, so the two sides agree: section "Cal1" keeps
// its points in "Cal1\Data".
std::string DataSection(const std::string& section) { return section + "\\Data"; }

// Formats one point into a stack buffer, the numbers parted by single blanks. The widest caller,
// TFOMCorrRange, passes eleven numbers; a wider point kind needs a larger buffer, since the length
// is not checked here.
void WriteDataLine(TCustomIniFile* ini, const std::string& dataSection, std::initializer_list<double> numbers) {
  // At most eleven numbers a line.
  char line[12 * GeneralRoom];
  char* end = line;
  for (double x : numbers) {
    // True from the second number on, so a line has no leading or trailing blank.
    if (end != line) *end++ = ' ';
    end = WriteGeneral(end, x, 9);
  }
  ini->WriteRawString(dataSection, std::string_view(line, static_cast<std::size_t>(end - line)));
}

// Hands each stored point to `add` (stimulus, then the `count` numbers after it) until a
// point does not read; the data lines win over the older keyed format. The range's room
// is taken for `expectedPoints` beforehand and what they did not use given back after.
template <class TAdd>
void ReadPoints(TSRange& range, const TCustomIniFile* ini, const std::string& section, std::size_t count,
                int expectedPoints, TAdd add) {
  // The count only sizes the reservation: neither loop below stops at expectedPoints.
  range.ReservePoints(expectedPoints);
  // A destructor does the trimming so that it happens on each way out: after the data lines, at
  // either return in the keyed loop, and when `add` throws.
  struct TTrim {
    TSRange& Range;
    ~TTrim() { Range.TrimReservation(); }
  } trim{range};
  TDoubles numbers;
  const bool lines = ini->ForEachSectionValue(DataSection(section), [&](std::string_view line) {
    numbers.clear();
    ParseNumberList(line, numbers);
    // The stimulus comes first, hence the one more: with a count of 6 a line must hold exactly 7
    // numbers. A line of another length ends the reading, and the points added before it stay.
    if (numbers.size() != count + 1) return false;
    // The span looks into `numbers`, which the next line overwrites, so `add` has to copy what it
    // keeps.
    add(numbers[0], std::span<const double>(numbers).subspan(1));
    return true;
  });
  if (lines) return;
  for (int i = 0;; ++i) {
    const double stimulus = ini->ReadFloat(section, IndexedKey("S", i), OldFormatEnd);
    // An absent S key reads as the default, which is the end marker itself, so files with and
    // without a written marker end alike.
    if (stimulus == OldFormatEnd) return;
    numbers.clear();
    ParseNumberList(ini->ReadString(section, IndexedKey("Terms", i), ""), numbers);
    // Here the stimulus has its own key, so the list holds the terms alone: 6 numbers where a data
    // line has 7.
    if (numbers.size() != count) return;
    add(stimulus, std::span<const double>(numbers));
  }
}

// `at` is the place of the real part: Pair(v, 2) takes v[2] and v[3]. ReadPoints and LoadOldTerms
// check the list's length beforehand, which keeps at + 1 inside it.
TComplex Pair(std::span<const double> v, std::size_t at) { return {v[at], v[at + 1]}; }

// Every range kind's CreateFromIni.
template <class TRange>
TOwned<TRange> LoadedRange(TCustomIniFile* ini, const std::string& section, int expectedPoints) {
  auto range = MakeOwned<TRange>();
  range->LoadFromIni(ini, section, expectedPoints);
  return range;
}
}  // namespace

// --- TCorrRange

void TCorrRange::SaveToIni(TCustomIniFile* ini, const std::string& section) const {
  ini->WriteBool(section, "FrequencyFlag", FrequencyFlag != 0);
  ini->WriteInteger(section, "Type", static_cast<int>(Type));
  // Written only when set; LoadFromIni takes a missing key as 0.
  if (Isol) ini->WriteBool(section, "Isol", true);
  const std::string data = DataSection(section);
  for (int i = 0; i < Count(); ++i) {
    const TCorrPoint& p = Point(i);
    // LoadFromIni finds the terms by position alone, so this order and its Pair offsets must
    // change together.
    WriteDataLine(ini, data,
                  {p.Stimulus, p.Term1.Re, p.Term1.Im, p.Term2.Re, p.Term2.Im, p.Term3.Re, p.Term3.Im});
  }
}

void TCorrRange::LoadFromIni(TCustomIniFile* ini, const std::string& section, int expectedPoints) {
  Clear();
  // Reset here because the return for an unknown type comes before CheckOrder.
  Descending = Ascending = 0;
  const int type = ini->ReadInteger(section, "Type", -1);
  // Tested as an integer before the cast, so a number outside the enumeration never reaches Type.
  // The range is then left without points, and its other settings are not read.
  if (!IsCalType(type)) return;
  Type = static_cast<TCalType>(type);
  FrequencyFlag = ini->ReadBool(section, "FrequencyFlag", true) ? 1 : 0;
  Isol = ini->ReadInteger(section, "Isol", 0) != 0 ? 1 : 0;
  ReadPoints(*this, ini, section, 6, expectedPoints, [this](double stimulus, std::span<const double> v) {
    auto* p = static_cast<TCorrPoint*>(CreatePoint(stimulus));
    p->Term1 = Pair(v, 0);
    p->Term2 = Pair(v, 2);
    p->Term3 = Pair(v, 4);
  });
  CheckOrder();
}

// Fills in points that already exist, for files that keep only the terms. Entry i belongs to point
// i, so a list that is not six numbers leaves its point as it was and the loop goes on, where
// ReadPoints would stop.
void TCorrRange::LoadOldTerms(TCustomIniFile* ini, const std::string& section) {
  Isol = ini->ReadInteger(section, "Isol", 0) != 0 ? 1 : 0;
  TDoubles v;
  for (int i = 0; i < Count(); ++i) {
    v.clear();
    ParseNumberList(ini->ReadString(section, IndexedKey("Terms", i), ""), v);
    if (v.size() != 6) continue;
    TCorrPoint& p = Point(i);
    p.Term1 = Pair(v, 0);
    p.Term2 = Pair(v, 2);
    p.Term3 = Pair(v, 4);
  }
}

TOwned<TCorrRange> TCorrRange::CreateFromIni(TCustomIniFile* ini, const std::string& section, int expectedPoints) {
  return LoadedRange<TCorrRange>(ini, section, expectedPoints);
}

// --- TFOMCorrRange

void TFOMCorrRange::SaveToIni(TCustomIniFile* ini, const std::string& section) const {
  ini->WriteBool(section, "FrequencyFlag", FrequencyFlag != 0);
  if (TransmissionValid) ini->WriteBool(section, "TransmissionValid", true);
  const std::string data = DataSection(section);
  for (int i = 0; i < Count(); ++i) {
    const TFOMCorrPoint& p = Point(i);
    WriteDataLine(ini, data,
                  {p.Stimulus, p.Term1.Re, p.Term1.Im, p.Term2.Re, p.Term2.Im, p.Term3.Re, p.Term3.Im, p.Term4.Re,
                   p.Term4.Im, p.Factor1, p.Factor2});
  }
}

// Works as TCorrRange's loader does, but no type is stored, so nothing ends the load before the
// points.
void TFOMCorrRange::LoadFromIni(TCustomIniFile* ini, const std::string& section, int expectedPoints) {
  Clear();
  FrequencyFlag = ini->ReadBool(section, "FrequencyFlag", true) ? 1 : 0;
  TransmissionValid = ini->ReadInteger(section, "TransmissionValid", 0) != 0 ? 1 : 0;
  // Ten numbers follow the stimulus: four complex terms at 0 to 7, then the two real factors at 8
  // and 9. A full line therefore has eleven.
  ReadPoints(*this, ini, section, 10, expectedPoints, [this](double stimulus, std::span<const double> v) {
    auto* p = static_cast<TFOMCorrPoint*>(CreatePoint(stimulus));
    p->Term1 = Pair(v, 0);
    p->Term2 = Pair(v, 2);
    p->Term3 = Pair(v, 4);
    p->Term4 = Pair(v, 6);
    p->Factor1 = v[8];
    p->Factor2 = v[9];
  });
  CheckOrder();
}

TOwned<TFOMCorrRange> TFOMCorrRange::CreateFromIni(TCustomIniFile* ini, const std::string& section, int expectedPoints) {
  return LoadedRange<TFOMCorrRange>(ini, section, expectedPoints);
}

// --- The two ranges of one value a point

namespace {
// TPoint appears in no parameter and cannot be deduced, so callers name both types.
template <class TRange, class TPoint>
void SaveValues(const TRange& range, TCustomIniFile* ini, const std::string& section) {
  ini->WriteBool(section, "FrequencyFlag", range.FrequencyFlag != 0);
  const std::string data = DataSection(section);
  for (int i = 0; i < range.Count(); ++i) {
    const TPoint& p = range.Point(i);
    WriteDataLine(ini, data, {p.Stimulus, p.Value});
  }
}

template <class TRange, class TPoint>
void LoadValues(TRange& range, TCustomIniFile* ini, const std::string& section, int expectedPoints) {
  range.Clear();
  range.FrequencyFlag = ini->ReadBool(section, "FrequencyFlag", true) ? 1 : 0;
  // One number follows the stimulus, so a data line such as "1000 0.5" gives a point at 1000 with
  // the value 0.5.
  ReadPoints(range, ini, section, 1, expectedPoints, [&range](double stimulus, std::span<const double> v) {
    static_cast<TPoint*>(range.CreatePoint(stimulus))->Value = v[0];
  });
  // Runs once all the points are in, since the order is a property of the whole list.
  range.CheckOrder();
}
}  // namespace

void TRcvCorrRange::SaveToIni(TCustomIniFile* ini, const std::string& section) const {
  SaveValues<TRcvCorrRange, TRcvCorrPoint>(*this, ini, section);
}

void TRcvCorrRange::LoadFromIni(TCustomIniFile* ini, const std::string& section, int expectedPoints) {
  LoadValues<TRcvCorrRange, TRcvCorrPoint>(*this, ini, section, expectedPoints);
}

TOwned<TRcvCorrRange> TRcvCorrRange::CreateFromIni(TCustomIniFile* ini, const std::string& section, int expectedPoints) {
  return LoadedRange<TRcvCorrRange>(ini, section, expectedPoints);
}

void TPowerCorrRange::SaveToIni(TCustomIniFile* ini, const std::string& section) const {
  SaveValues<TPowerCorrRange, TPowerCorrPoint>(*this, ini, section);
}

// Replaces what the range held: LoadValues clears it before reading, so a filled range can be
// loaded again.
void TPowerCorrRange::LoadFromIni(TCustomIniFile* ini, const std::string& section, int expectedPoints) {
  LoadValues<TPowerCorrRange, TPowerCorrPoint>(*this, ini, section, expectedPoints);
}

TOwned<TPowerCorrRange> TPowerCorrRange::CreateFromIni(TCustomIniFile* ini, const std::string& section, int expectedPoints) {
  return LoadedRange<TPowerCorrRange>(ini, section, expectedPoints);
}
