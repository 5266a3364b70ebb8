#pragma once
#include "engine/link/Link.h"
