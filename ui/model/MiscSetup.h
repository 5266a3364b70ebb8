#pragma once
// The instrument's two beeper switches, the completion beep and the warning beep, and the
// beeps themselves. The switches belong to the instrument state (state files and remote
// commands); the settings file keeps this module's section empty.

#include <functional>
#include <memory>
#include <string>

#include "core/AppContext.h"
#include "core/FObject.h"
#include "traces/WarningBeeper.h"

class ITonePlayer;
class TCustomIniFile;

class TMiscSetup : public TObject, public IWarningBeeper {
 public:
  static constexpr int CompleteToneHz = 980;
  static constexpr int CompleteToneMs = 3;
  static constexpr int WarningToneHz = 1976;
  static constexpr int WarningToneMs = 200;
  static constexpr const char* SetupFileName = "Setup.dat";
  static constexpr const char* SetupSection = "MiscSetup";

  // The tones go to `player`; none: silent.
  explicit TMiscSetup(std::unique_ptr<ITonePlayer> player);
  ~TMiscSetup() override;

  bool BeepCompleteEnable = true;
  bool BeepWarningEnable = true;
  std::function<void(TObject* Sender)> OnChange;

  // Each stores a changed value and fires OnChange.
  void SetBeepCompleteEnable(bool value);
  void SetBeepWarningEnable(bool value);

  // The beeps when their switch is on.
  void BeepComplete() override;
  void BeepWarning() override;
  // The beeps whatever the switches.
  void PlayCompleteTone();
  void PlayWarningTone();

  // A key only for a switch that is off; a missing key reads as on.
  void WriteState(TCustomIniFile* ini, const std::string& section) const;
  void ReadState(const TCustomIniFile* ini, const std::string& section);

  // Reads this module's section of "Setup.dat" when the file exists; it holds nothing the
  // module reads.
  void DataModuleCreate();
  // Rewrites "Setup.dat" with this module's section emptied and every other section kept;
  // a failure keeps the old file and is reported to the operator.
  void SaveSetup();

 private:
  void Store(bool& field, bool value);
  std::unique_ptr<ITonePlayer> Player;
};

// The beeper is installed in the WarningBeeper slot, which the model sounds through;
// this reaches the whole module.
inline constexpr TModuleRef<TMiscSetup> MiscSetup{};
