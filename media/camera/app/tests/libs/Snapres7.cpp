// Language 7 of the camera for the tests: only its own few texts.
#include <ce/module.h>

namespace {
const CeStringResource kTexts[] = {
    {3, u"Kamera"},
    {50014, u"Kamerafehler"},
    {50012, u"Zu wenig Speicher"},
};
}  // namespace

CE_STRING_TABLE(kTexts);
