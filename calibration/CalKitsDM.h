#pragma once
// The store of the instrument's eleven calibration kits, the active kit and the system
// reference impedance. At start-up every slot is read from its kit file in the "CalKit"
// data folder or taken from the factory kit the program carries. A kit's file and the
// store's own settings file "CalKits.dat" are written at each change, and once more at
// shutdown.
//
// Installed in the CalKitsDM slot of the application context, where the engine reads
// SystemZ0 without knowing of kits.

#include <cstddef>
#include <functional>
#include <string>

#include "calibration/CalKit.h"
#include "core/FObject.h"
#include "engine/CalKitsBase.h"

class TCalKitsDM : public TCalKitsDMBase {
 public:
  static constexpr int KitCount = 11;
  // Slots 0..FactoryKitCount - 1 have a factory kit.
  static constexpr int FactoryKitCount = 6;

  // SystemZ0 50, kit 0 active, no kits until DataModuleCreate.
  TCalKitsDM() = default;
  ~TCalKitsDM() override = default;

  int ActiveKitIndex = 0;
  // Fired with the store as Sender when the active kit, SystemZ0 or any kit changes.
  std::function<void(TObject* Sender)> OnChange;

  // "CalKit01".."CalKit11": the kit file's name without extension and the name of the
  // slot's factory resource.
  static std::string CalKitName(int index);
  // The kit file of a slot in the "CalKit" data folder, which is made when forWriting.
  static std::string CalKitFilePath(int index, bool forWriting);
  // "CalKits.dat" in the "CalKit" data folder.
  static std::string SettingsFilePath(bool forWriting);

  // Reads every slot (its file, else its factory kit) and then "CalKits.dat", without
  // making any folder. A kit file or settings file taken only whole (as a load by name):
  // one that cannot be read or was cut short is refused (RefuseStartupFile) and treated
  // as absent; the user's file stays as it is until its slot is written on purpose.
  void DataModuleCreate();
  // Frees the kits.
  void DataModuleDestroy();

  // The kit of a slot; outside 0..10 throws ECommandError 222.
  TCalKit* GetKit(int index) const;
  TCalKit* GetActiveKit() const { return GetKit(ActiveKitIndex); }

  // Outside 0..10 throws ECommandError 222. A new kit with standards sets SystemZ0 to the
  // ArbImpedance of its first standard, whatever its kind. One event. Both write
  // "CalKits.dat" at the change: one that cannot be written throws ESaveRefused with the
  // reason, and the kit and impedance stay as they were, without an event.
  void SetActiveKitIndex(int index);
  // Equal within the relative 1e-12 does nothing; a non-finite value is ignored.
  void SetSystemZ0(double ohms);

  void RestoreActiveKit() { RestoreFactoryKit(ActiveKitIndex); }
  // The slot takes its factory kit (an empty kit for slots without one), is no longer
  // Modified and loses its file (a file refused at start is kept beside itself). Throws EFileError after the restore when the old file
  // cannot be deleted.
  void RestoreFactoryKit(int index);
  // At the end: writes "CalKits.dat" (removed while kit 0 is active) and every Modified kit
  // again, each as the change wrote it; a file
  // refused at start is kept beside itself first (KeepRefusedFileAside), and the refused
  // "CalKits.dat" is left alone while no kit or impedance was chosen since. A file
  // that cannot be written does not stop the others; afterwards one EFileError names
  // every failure, and each failed file keeps its old content.
  void SaveKits();

  // The OnChange handler of every kit. A change of what the kit's file holds writes the
  // file at once (a refused one kept beside itself first); a file that cannot be written
  // undoes the change (the kit as before it, without an event) and throws ESaveRefused
  // with the reason through the call that changed the kit.
  void KitChanged(TObject* Sender);

 private:
  void Changed();
  void CheckKitIndex(int index) const;
  void TakeSystemZ0FromKit();
  // The slot's factory contents, read straight from the program's resource.
  void LoadFactoryKit(int index);
  void ReadSettings();
  struct TSettings {
    int ActiveKitIndex;
    double SystemZ0;
    bool Chosen;
  };
  TSettings Settings() const { return {ActiveKitIndex, SystemZ0, SettingsChosen}; }
  // Writes "CalKits.dat" for the settings now; a failure puts `before` back and throws
  // ESaveRefused.
  void KeepSettings(const TSettings& before);
  void WriteSettingsFile();
  void WriteKitFile(int index) const;
  // The kit back to what its file holds, without an event.
  void Undo(std::size_t index);

  TOwned<TCalKit> Kits[KitCount];
  // Each kit as its file holds it (or its factory kit), and its selection.
  TCalKit::TState Kept[KitCount];
  bool Undoing = false;
  class TUndoing;
  // The active kit or the impedance was set since the start (not by reading the file).
  bool SettingsChosen = false;
};

// The store in the CalKitsDM slot, or null when that slot holds none (or only the base).
inline TCalKitsDM* GetCalKitStore() { return dynamic_cast<TCalKitsDM*>(CalKitsDM.get()); }
