#pragma once
// The channels whose windows the main window shows, in window order: what the marker
// table lists. The main window implements it; tests install fakes.

#include "core/AppContext.h"

class TChannel;

class IShownChannels {
 public:
  virtual ~IShownChannels() = default;
  virtual int ShownChannelCount() const = 0;
  // The channel of shown window `index` (0 .. ShownChannelCount() - 1).
  virtual TChannel* ShownChannel(int index) const = 0;
};

inline constexpr TModuleRef<IShownChannels> ShownChannels{};
