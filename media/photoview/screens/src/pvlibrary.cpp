/*
 * Holds one shared state, created on first use by PvState.
 */
#include "photoview/pvlibrary.h"

PvLibraryState& PvState() {
  static PvLibraryState state;
  return state;
}
