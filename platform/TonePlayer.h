#pragma once
// Short tones in place of the system beep: a sine of a frequency for a duration. Playing
// never waits for the sound; a new tone cuts off one still playing; without a sound
// device the program stays silent.

#include <cstdint>
#include <string>

#include "platform/base/EventLoop.h"

class ITonePlayer {
 public:
  virtual ~ITonePlayer() = default;
  virtual void PlayTone(int frequencyHz, int durationMs) = 0;
};

struct _snd_pcm;

// Plays through an ALSA device ("default": the desktop's sound; "null" discards). The tone
// is handed to the device's buffer at once and a one-shot timer of the event loop closes
// the device once the tone has had time to sound, so the loop thread never waits for
// audio. Without an event loop the device stays open until the next tone or the end.
class TAlsaTonePlayer : public ITonePlayer {
 public:
  static constexpr int SampleRate = 48000;
  // Time the device keeps after a tone's end, for the buffer to play out.
  static constexpr int CloseMarginMs = 150;

  explicit TAlsaTonePlayer(std::string device = "default");
  ~TAlsaTonePlayer() override;
  TAlsaTonePlayer(const TAlsaTonePlayer&) = delete;
  TAlsaTonePlayer& operator=(const TAlsaTonePlayer&) = delete;

  // Loop thread only. Durations of 0 or less, or frequencies outside 1 Hz .. half the
  // sample rate, play nothing.
  void PlayTone(int frequencyHz, int durationMs) override;

  bool DeviceOpen() const { return Pcm != nullptr; }
  const std::string& DeviceName() const { return Device; }

 private:
  void Close();

  std::string Device;
  _snd_pcm* Pcm = nullptr;
  TTimerId CloseTimer = 0;
};
