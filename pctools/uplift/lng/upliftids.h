// Text identifiers of the wizard's language libraries.
#pragma once

enum UpliftText : unsigned {
  kTextConnecting = 10006,
  kTextUnloadingShell = 10007,
  kTextUnloadFailed = 10008,
  kTextNotConnected = 10009,
  kTextCheckingModel = 10014,
  kTextConnectTry = 10120,
  kTextShellPoll = 10121,
  kTextHddFree = 10122,
  kTextStoreFree = 10123,
  kTextCopyRate = 10124,
  kTextWrongPackage = 10237,
  kTextTargetModel = 10300,
  kTextAttachedModel = 10302,
  kTextPlugIn = 10303,
  kTextStep1 = 10304,
  kTextStep2 = 10305,
  kTextStep3 = 10306,
  kTextStep4 = 10307,
  kTextAgree = 10308,
  kTextNote = 10315,
  kTextWarning = 10316,
  kTextDone = 10317,
  kTextFailed = 10318,
};
