// The program: see ui/Entry.h.
#include "service/ServiceWindows.h"
#include "ui/Entry.h"

int main(int argc, char** argv) {
  InstallServiceWindows();
  return KvezoMain(argc, argv);
}
