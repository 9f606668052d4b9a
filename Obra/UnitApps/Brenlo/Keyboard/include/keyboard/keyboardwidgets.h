// Joins the keyboard subsystem to the UI layer's tag-17 widget factory:
// keyboards of layout classes 12 (text) and 48 (coordinate) are made by
// CreateKeyboard from then on. The program's start calls it once before
// any screen is built; joining again changes nothing. UI thread.
#pragma once

void JoinKeyboardWidgets();
