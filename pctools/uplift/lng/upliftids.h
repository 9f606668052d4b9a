// Text identifiers of the wizard's language libraries.
#pragma once

enum UpliftText : unsigned {
  kTextCheckingModel = 10014,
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
