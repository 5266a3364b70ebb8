#pragma once
#include "engine/sweep/Plan.h"
