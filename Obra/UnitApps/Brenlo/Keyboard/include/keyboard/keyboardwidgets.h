// Joins the keyboard subsystem to the UI layer's tag-17 widget factory:
// keyboards of layout classes 12 (text) and 48 (coordinate) are made by
// CreateKeyboard from then on, class 11 is the text list, 13 the UI
// language picker and 40 the handle slide panel. The program's start calls it once before
// any screen is built; joining again changes nothing. UI thread.
#pragma once

void JoinKeyboardWidgets();
