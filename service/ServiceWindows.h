#pragma once
// Puts the service windows in place of the main window's stand-ins; the program calls it
// once before the main window is made.

void InstallServiceWindows();
