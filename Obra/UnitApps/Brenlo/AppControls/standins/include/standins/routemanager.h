// The route manager now lives with the routes; its callers' include.
#pragma once

#include "routes/routemanager.h"
