#pragma once
// The digits of marker stimulus and response readouts and whether the marker table is
// shown. They travel in the state file, not in a settings file. The traces read the
// response digits through the base in the MarkerProperties slot; the display and the
// operator interface reach the whole module through GetMarkerProperties().

#include <functional>
#include <string>

#include "traces/View.h"

class TCustomIniFile;

class TMarkerProperties : public TMarkerPropertiesBase {
 public:
  static constexpr int DefaultStimulusPrecision = 8;

  int StimulusPrecision = DefaultStimulusPrecision;  // 5..13
  bool MarkerTable = false;
  std::function<void(TObject* Sender)> OnChange;

  // Each clamps, then stores and fires OnChange only on a change.
  void SetStimulusPrecision(int value);  // 5..13
  void SetResponsePrecision(int value);  // 3..8
  void SetMarkerTable(bool value);

  // Each key only when it differs from its default.
  void SaveToIni(TCustomIniFile* ini, const std::string& section) const;
  // Missing keys give the defaults, through the setters.
  void LoadFromIni(const TCustomIniFile* ini, const std::string& section);

 private:
  template <class T>
  void Store(T& field, T value);
};

// The module in the MarkerProperties slot, or null when the slot holds none (or only the
// base).
inline TMarkerProperties* GetMarkerProperties() { return dynamic_cast<TMarkerProperties*>(MarkerProperties.get()); }
