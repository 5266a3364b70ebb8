#pragma once
// The calibration data of a channel as the channel sees it: the change closure, the
// clear that stimulus changes call, and the state round trip. The data itself (the
// collected standards, the selections, the loss tables) lives with the calibration code,
// which installs the factory that every channel takes its object from.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/AppContext.h"
#include "core/FObject.h"

class TCustomIniFile;

// A TObject so that it can be the Sender of its own change events.
class TCalDataBase : public TObject {
 public:
  // Installed by the channel; fired with this object as Sender after every change.
  std::function<void(TObject* Sender)> OnChange;

  // Discards every collected measurement unless the data is locked.
  virtual void ClearAll() = 0;
  // The selections and the loss tables in the given section and its sub-sections.
  virtual void SaveToIni(TCustomIniFile* Ini, const std::string& Section) const = 0;
  virtual void LoadFromIni(const TCustomIniFile* Ini, const std::string& Section) = 0;
};

// Makes the calibration data of each new channel.
struct TCalDataFactory {
  std::function<std::unique_ptr<TCalDataBase>()> Create;
};

inline constexpr TModuleRef<TCalDataFactory> CalDataFactory{};

// A new object from the installed factory. A channel built before the calibration code
// installed its factory is a start-up fault, never a silent channel without data.
inline std::unique_ptr<TCalDataBase> CreateCalData() {
  if (!CalDataFactory || !CalDataFactory->Create) throw std::logic_error("no calibration data factory installed");
  auto data = CalDataFactory->Create();
  if (!data) throw std::logic_error("the calibration data factory made nothing");
  return data;
}
