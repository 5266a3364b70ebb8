#pragma once
// The first font the program uses makes the system's font library read its configuration
// (a few dozen XML files) and its font caches: about 10 ms that need nothing of ours. The
// warm-up does that on a thread of its own while the application object is made; the
// first font waits for it, so the work is never done twice.

#include <thread>

class TFontSystemWarmup {
 public:
  // Starts the reading at once.
  TFontSystemWarmup();
  // Waits for the reading when nobody did.
  ~TFontSystemWarmup();
  TFontSystemWarmup(const TFontSystemWarmup&) = delete;
  TFontSystemWarmup& operator=(const TFontSystemWarmup&) = delete;

  // Returns once the configuration is read; at once after the first call.
  void Wait();

 private:
  std::thread Reader;
};
