// German texts of the wizard ("LNG\Gr.dll"); the step names are left to
// the English library.
#include <ce/module.h>

#include "upliftids.h"

namespace {
const CeStringResource kTexts[] = {
    {kTextCheckingModel, u"Das Modell des angeschlossenen Geräts wird geprüft..."},
    {kTextWrongPackage, u"Dieses Update ist nicht für das angeschlossene Gerät bestimmt."},
    {kTextTargetModel, u"Dieses Update ist für das Gerät %s."},
    {kTextAttachedModel, u"Angeschlossenes Gerät: %s"},
    {kTextPlugIn, u"Bitte schließen Sie Ihr Gerät %s mit dem USB-Kabel an."},
    {kTextAgree, u"Ich nehme die Bedingungen des Lizenzvertrags an"},
    {kTextNote, u"Lassen Sie das Gerät bis zum Ende des Updates angeschlossen."},
    {kTextWarning, u"Schalten Sie das Gerät während des Updates nicht aus."},
    {kTextDone, u"Das Gerät wurde aktualisiert."},
    {kTextFailed, u"Das Update ist fehlgeschlagen. Einzelheiten in ovnFWUpd.log."},
};
}  // namespace

CE_STRING_TABLE(kTexts);
