#pragma once
#include <queue>
#include "engine/Engine.h"
