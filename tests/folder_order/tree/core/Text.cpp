#include "core/Text.h"
// Planted: core/ is Qt-free.
#include <QString>
