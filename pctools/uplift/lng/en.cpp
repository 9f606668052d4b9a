// English texts of the wizard ("LNG\En.dll").
#include <ce/module.h>

#include "upliftids.h"

namespace {
const CeStringResource kTexts[] = {
    {kTextReady, u"Ready."},
    {kTextCopying, u"Copying files to the unit..."},
    {kTextInstallingImage, u"Installing the system image..."},
    {kTextDeleting, u"Deleting files on the unit..."},
    {kTextCommitting, u"Completing the changes..."},
    {kTextItemFailed, u"An update step failed (error %u)"},
    {kTextExecuteDone, u"All update steps done"},
    {kTextCommitStart, u"Committing the update..."},
    {kTextCommitDone, u"Update committed"},
    {kTextRollbackStart, u"Rolling back the update..."},
    {kTextRollbackDone, u"Update rolled back"},
    {kTextSpaceCheck, u"Space for %s: %u bytes, %I64u bytes there now, %u bytes free"},
    {kTextConnecting, u"Connecting to the unit..."},
    {kTextUnloadingShell, u"Preparing the unit for the update..."},
    {kTextUnloadFailed, u"The unit could not be prepared for the update."},
    {kTextNotConnected, u"The unit is not connected."},
    {kTextConnectTry, u"Connection attempt %d failed"},
    {kTextShellPoll, u"Waiting for the unit's shell to close (%d): mode %u"},
    {kTextHddFree, u"Free space on \\HDD: %I64u bytes"},
    {kTextStoreFree, u"Free space in the object store: %I64u bytes"},
    {kTextCopyRate, u"Copied %u%% at %I64u KB/s"},
    {kTextCheckingModel, u"Checking the model of the connected unit..."},
    {kTextWrongPackage, u"This update is not meant for the connected unit."},
    {kTextGpsUpdate, u"Updating the GPS receiver's firmware..."},
    {kTextTargetModel, u"This update is for the %s."},
    {kTextAttachedModel, u"Connected unit: %s"},
    {kTextPlugIn, u"Please connect your %s with the USB cable."},
    {kTextStep1, u"Checking the unit"},
    {kTextStep2, u"Saving your data"},
    {kTextStep3, u"Installing the new software"},
    {kTextStep4, u"Restoring your data"},
    {kTextAgree, u"I accept the terms of the licence agreement"},
    {kTextNote, u"Keep the unit connected until the update has finished."},
    {kTextWarning, u"Do not switch the unit off during the update."},
    {kTextDone, u"The unit has been updated."},
    {kTextFailed, u"The update failed. See ovnFWUpd.log for details."},
};
}  // namespace

CE_STRING_TABLE(kTexts);
