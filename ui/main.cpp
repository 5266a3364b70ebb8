// The program: see ui/Entry.h.
#include "ui/Entry.h"

int main(int argc, char** argv) { return KvezoMain(argc, argv); }
