#pragma once
// The program entry, one function for main and the tests that start the program whole.

// Checks the floating-point environment, reads the service modes, makes the application,
// runs the program until it ends and returns 0. With no display to open a window on, it
// says so on its first line and runs on Qt's offscreen platform, served remotely as with a
// window. "--console-demo" as the first argument runs the console demo instead.
int KvezoMain(int argc, char** argv);
