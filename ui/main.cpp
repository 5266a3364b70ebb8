// Program entry. The main window, the engine and the demo instrument are brought in as
// they are built; until then this starts the furthest-reaching runnable part and says so.
#include <cstdio>
#include <cstring>
#include <memory>

#include "KvezoResources.h"
#include "KvezoVersion.h"
#include "core/AppContext.h"
#include "core/FloatText.h"
#include "core/ResourceFile.h"
#include "core/Types.h"

int main(int argc, char** argv) {
  bool demo = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--demo") == 0) demo = true;
  }
  TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
  std::printf("Kvezo %s\n", KVEZO_VERSION_TEXT);
  std::printf("The main window and the instrument engine are not built yet; %s.\n",
              demo ? "demo mode requested: showing the foundation's self-check"
                   : "showing the foundation's self-check");
  const TComplex s11 = TComplex::Polar(0.5, 0.25);
  std::printf("S11 = %s, %s\n", FormatGeneral(s11.Re, 6).c_str(), FormatGeneral(s11.Im, 6).c_str());
  return 0;
}
