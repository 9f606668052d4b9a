// Text labels laid on a button: the kit gives a tap to the deepest object
// under it, which would leave a tap on the label unanswered, so the labels
// hand their pointer messages to the button. UI thread only.
#pragma once

#include "peg/pegthing.h"

// Replaces each text prompt directly on `button` by one that passes the
// taps on (text, id, style, font and colours kept); nothing for null.
void LetLabelsPassTaps(PegThing* button);
