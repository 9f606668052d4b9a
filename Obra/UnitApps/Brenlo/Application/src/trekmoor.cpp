// The navigation application's program.
#include "brenlo/programentry.h"

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
  return RunTrekmoor(instance, commandLine);
}
