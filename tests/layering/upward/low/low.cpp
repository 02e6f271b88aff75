#include <cstdint>
#include <outside/lib.h>

#include "high/high.h"
#include "low/low.h"
