#pragma once
// The console demo: the measurement engine sweeping the demo instrument, its points
// printed, for machines without a display ("--console-demo").

// `arguments` are those after "--console-demo". Makes its own Qt core application from
// argc and argv. Returns the program's exit code.
int RunConsoleDemo(int argc, char** argv, int firstArgument);
