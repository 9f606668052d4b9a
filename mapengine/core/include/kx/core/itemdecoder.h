// The item reader of record type 11 lives with the other record decoders;
// this header keeps its old place for the core's callers.
#pragma once

#include "kx/decoders/namedecoders.h"
