#include "Plan.h"
#include "../link/Link.h"
