// KvezoGpib: the GPIB/VXI-11 bridge of the main program; see gpib/BridgeMain.h.

#include <string>
#include <vector>

#include "gpib/BridgeMain.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return BridgeMain(args);
}
