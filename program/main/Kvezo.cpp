// The program: see program/Entry.h.
#include "program/Entry.h"

int main(int argc, char** argv) { return KvezoMain(argc, argv); }
