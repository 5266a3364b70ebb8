#include "platform/FontSystemWarmup.h"

#include <fontconfig/fontconfig.h>

TFontSystemWarmup::TFontSystemWarmup() : Reader([] { FcInit(); }) {}

TFontSystemWarmup::~TFontSystemWarmup() { Wait(); }

void TFontSystemWarmup::Wait() {
  if (Reader.joinable()) Reader.join();
}
