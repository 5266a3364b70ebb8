#pragma once
// The logic of the service form "Parameters of Synthesizer 716 " without its window: the
// fields with their edits, captions and groups, the texts the edits show, the defaults
// button and Apply. A window only binds its edits to EditText and its check box to
// MirrorIF2Checked.

#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "engine/power/Synthez716.h"

enum class TSynt716Unit { Hz, MHz, Ms };

enum class TSynt716Group { Misc, MesureDelay, DdsSpan, HalfOctave, DownmixerLO, Multiplier };

struct TSynt716FieldInfo {
  const char* EditName;
  const char* Caption;
  TSynt716Unit Unit;
  TSynt716Group Group;
  int Digits;  // significant digits shown
  double TSynt716::*Field;
};

inline constexpr std::size_t Synt716FieldCount = 16;

// The numeric fields in the form's order (the check box comes after Delay2..PortSwitchDelay
// in the settings and is kept apart here).
std::span<const TSynt716FieldInfo, Synt716FieldCount> Synt716Fields();

inline constexpr const char* Synt716FormCaption = "Parameters of Synthesizer 716 ";
inline constexpr const char* Synt716MirrorIF2Name = "cbMirrorIF2";
inline constexpr const char* Synt716MirrorIF2Caption = "Mirror IF2 Check";
inline constexpr TSynt716Group Synt716MirrorIF2Group = TSynt716Group::Misc;
const char* Synt716GroupCaption(TSynt716Group group);
inline constexpr const char* Synt716DefaultsCaption = "Defaults";
inline constexpr const char* Synt716ApplyCaption = "Apply";
inline constexpr const char* Synt716CancelCaption = "Cancel";

struct TSynt716ApplyResult {
  bool Applied = false;
  int BadField = -1;    // index into Synt716Fields() of the first edit that is not a number
  std::string Message;  // the number reader's message for it
};

class TSynt716Form {
 public:
  explicit TSynt716Form(TSynt716& synt);
  ~TSynt716Form();
  TSynt716Form(const TSynt716Form&) = delete;
  TSynt716Form& operator=(const TSynt716Form&) = delete;

  std::array<std::string, Synt716FieldCount> EditText;
  bool MirrorIF2Checked = false;

  // Fills the edits from the settings (on showing the form and after a preset).
  void ShowValues();
  // The "Defaults" button: the model row's defaults, shown.
  void LoadDefaults();
  // Closing with Apply: reads every edit first; when all are numbers they are stored
  // together with the check box and validated, otherwise nothing changes and the first bad
  // edit is reported.
  TSynt716ApplyResult Apply();

  // The text an edit shows for a value of its field.
  static std::string FormatField(const TSynt716FieldInfo& field, double value);

 private:
  TSynt716& Synt;
};
