#include "platform/TonePlayer.h"

#include <alsa/asoundlib.h>

#include <cmath>
#include <cstdarg>
#include <numbers>
#include <vector>

namespace {

// The library reports a missing device on standard error; a missing device is a normal
// case here (silence), so its reports are dropped.
void QuietErrors(const char*, int, const char*, int, const char*, ...) {}

std::vector<std::int16_t> SineSamples(int frequencyHz, int durationMs) {
  const auto frames = static_cast<std::size_t>(static_cast<long long>(TAlsaTonePlayer::SampleRate) * durationMs / 1000);
  std::vector<std::int16_t> samples(frames);
  const double step = 2 * std::numbers::pi * frequencyHz / TAlsaTonePlayer::SampleRate;
  for (std::size_t i = 0; i < frames; ++i)
    samples[i] = static_cast<std::int16_t>(std::lround(0.3 * 32767 * std::sin(step * static_cast<double>(i))));
  return samples;
}

}  // namespace

TAlsaTonePlayer::TAlsaTonePlayer(std::string device) : Device(std::move(device)) {}

TAlsaTonePlayer::~TAlsaTonePlayer() { Close(); }

void TAlsaTonePlayer::Close() {
  if (CloseTimer != 0) {
    if (EventLoop) EventLoop->stopTimer(CloseTimer);
    CloseTimer = 0;
  }
  if (Pcm) {
    snd_pcm_drop(Pcm);
    snd_pcm_close(Pcm);
    Pcm = nullptr;
  }
}

void TAlsaTonePlayer::PlayTone(int frequencyHz, int durationMs) {
  Close();
  if (durationMs <= 0 || frequencyHz <= 0 || frequencyHz >= SampleRate / 2) return;

  snd_lib_error_set_handler(QuietErrors);
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, Device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return;
  // A buffer that holds the whole tone, so one non-blocking write hands it all over.
  const unsigned latencyUs = static_cast<unsigned>(durationMs + CloseMarginMs) * 1000u;
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, SampleRate, 1, latencyUs) < 0) {
    snd_pcm_close(pcm);
    return;
  }
  Pcm = pcm;
  const std::vector<std::int16_t> samples = SineSamples(frequencyHz, durationMs);
  snd_pcm_sframes_t written = snd_pcm_writei(pcm, samples.data(), samples.size());
  if (written < 0) written = snd_pcm_recover(pcm, static_cast<int>(written), 1);
  // Playback starts on its own only once the buffer is full; a short tone starts here.
  if (written >= 0 && snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm);

  if (EventLoop) {
    CloseTimer = EventLoop->startTimer(durationMs + CloseMarginMs, false, [this] {
      CloseTimer = 0;
      Close();
    });
  }
}
