// Store open entry point of the object store library.
#pragma once

#include <cstdint>

#include "ovninit.h"
#include "ovnudsstore.h"

extern "C" {
// Opens a store with the given parameters. 0: *store holds the opened store
// with one reference for the caller. Any other status (a positive one
// included) leaves *store untouched and the new store released; -65536 for
// a null argument, -65537 when memory runs out.
int32_t UDSOpen(const ovnCUDSInit* init, ovnCUDSStore** store);
}
