// A language resource library holding the camera's system texts.
#include <ce/module.h>

namespace {
const CeStringResource kTexts[] = {
    {50001, u"Photo"}, {50002, u"Video"}, {15, u"Saved"}, {16, u"Card full"}, {50011, u"Wait"},
};
}  // namespace

CE_STRING_TABLE(kTexts);
