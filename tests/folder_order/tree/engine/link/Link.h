#pragma once
#include "core/Text.h"
#include "platform/Loop.h"
// Planted: sweep is a later room than link.
#include "engine/sweep/Plan.h"
