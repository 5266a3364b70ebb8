#pragma once
// What the calibrator needs of the main window: the warning question, the calibration
// progress panel, the power-meter run over a channel and whether the program shut down
// meanwhile. The main window implements it; tests install a fake.

#include <string>

#include "core/AppContext.h"

class TChannel;
class TScanRange;

class ICalibratorHost {
 public:
  virtual ~ICalibratorHost() = default;
  // A modal question with a warning icon and Yes/No buttons; true for Yes.
  virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;
  // Shows or hides the calibration progress panel.
  virtual void ShowCalProgress(bool visible) = 0;
  // Reads the external power meter at every point of the channel into the points'
  // PowerSensor of the port, processing events while it waits; true only when every
  // point was read.
  virtual bool MeasurePowerSensor(TChannel* channel, int port) = 0;
  // The main window shut down (during a power-meter run): touch nothing any more.
  virtual bool ShutdownDone() const = 0;
  // The fixture network of the program, other than the de-embedding (or with `embedding`
  // the embedding) network of `port` of `range`, whose file name reads the file at `path`,
  // as the operator knows it ("channel 2, port 1, de-embedding"); "" when none does.
  virtual std::string FixtureFileUser(const std::string& path, const TScanRange* range, bool embedding,
                                      int port) const {
    (void)path;
    (void)range;
    (void)embedding;
    (void)port;
    return {};
  }
};

inline constexpr TModuleRef<ICalibratorHost> CalibratorHost{};
