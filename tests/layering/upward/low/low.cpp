#include <outside/lib.h>
#include <cstdint>

#include "high/high.h"
#include "low/low.h"
