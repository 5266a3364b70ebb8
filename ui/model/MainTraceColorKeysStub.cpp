/*
 * Gives this member an empty body, so calling it changes nothing.
 */
#include "ui/model/Main.h"

void TMain::SyncTraceColorKeys() {}
