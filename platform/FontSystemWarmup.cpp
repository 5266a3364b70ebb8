#include "platform/FontSystemWarmup.h"

#include <fontconfig/fontconfig.h>

#include <clocale>

TFontSystemWarmup::TFontSystemWarmup()
    : Reader([] {
        // The main thread sets the process's locale meanwhile (the application object
        // takes it from the environment): this thread reads its configuration in a C
        // locale of its own, so it never reads the global one while it changes.
        const locale_t own = newlocale(LC_ALL_MASK, "C", nullptr);
        if (own != nullptr) uselocale(own);
        FcInit();
        if (own != nullptr) {
          uselocale(LC_GLOBAL_LOCALE);
          freelocale(own);
        }
      }) {}

TFontSystemWarmup::~TFontSystemWarmup() { Wait(); }

void TFontSystemWarmup::Wait() {
  if (Reader.joinable()) Reader.join();
}
