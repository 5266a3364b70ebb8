/*
 * Joins the limit line's rows to their ini keys and supplies what the shared table leaves to it:
 * the response setters, the type names, and the saving and loading of the show flag and offsets.
 * Loaded values enter through the setters named in the column table, so they are checked as an
 * edit is.
 */
#include "traces/LimitLine.h"

#include "core/IniFiles.h"

namespace {

constexpr TLimitTableColumn<TLimitLine, TLimitSegment> Columns[] = {
    {"LimitStimulusBeg", &TLimitSegment::StimulusBeg, &TLimitLine::SetStimulusBeg},
    {"LimitStimulusEnd", &TLimitSegment::StimulusEnd, &TLimitLine::SetStimulusEnd},
    {"LimitResponseBeg", &TLimitSegment::ResponseBeg, &TLimitLine::SetResponseBeg},
    {"LimitResponseEnd", &TLimitSegment::ResponseEnd, &TLimitLine::SetResponseEnd},
};

}  // namespace

const TLimitTableKeys<TLimitLine, TLimitSegment> TLimitLine::TableKeys{"LimitCount", "LimitType", Columns};

void TLimitLine::SetResponseBeg(int i, double x) {
  if (TLimitSegment* row = Find(i)) ChangeValue(row->ResponseBeg, x);
}

void TLimitLine::SetResponseEnd(int i, double x) {
  if (TLimitSegment* row = Find(i)) ChangeValue(row->ResponseEnd, x);
}

std::string TLimitLine::GetTypeText(int i) const {
  // Needed because GetType answers OFF for a row outside the table, which would otherwise be named
  // as a real OFF segment.
  if (!Find(i)) return "";
  switch (GetType(i)) {
    case TLimitType::Off: return TranslateTypeName("OFF");
    case TLimitType::Min: return TranslateTypeName("MIN");
    case TLimitType::Max: return TranslateTypeName("MAX");
  }
  return "";
}

void TLimitLine::SaveToIni(TCustomIniFile& ini, const std::string& section) const {
  WriteBoolIfNotDefault(&ini, section, "ShowLimit", ShowLimit, false);
  WriteFloatIfNotDefault(&ini, section, "StimulusOffset", StimulusOffset, 0);
  WriteFloatIfNotDefault(&ini, section, "ResponseOffset", ResponseOffset, 0);
  SaveTable(ini, section);
}

// Opens no update bracket around the whole, so outside one a load can notify up to four times:
// once for each changed setting, once for the table.
void TLimitLine::LoadFromIni(const TCustomIniFile& ini, const std::string& section) {
  SetShowLimit(ini.ReadBool(section, "ShowLimit", false));
  SetStimulusOffset(ini.ReadFloat(section, "StimulusOffset", 0));
  SetResponseOffset(ini.ReadFloat(section, "ResponseOffset", 0));
  LoadTable(ini, section);
}
