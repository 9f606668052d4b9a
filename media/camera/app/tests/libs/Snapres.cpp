// The camera's default language library for the tests.
#include <ce/module.h>

namespace {
// Long texts for the string loader: letters a to z over and over.
template <int N>
struct Letters {
  char16_t t[N + 1];
  constexpr Letters() : t{} {
    for (int i = 0; i < N; ++i) t[i] = char16_t(u'a' + i % 26);
  }
};
constexpr Letters<254> k254;
constexpr Letters<255> k255;
constexpr Letters<600> k600;

const CeStringResource kTexts[] = {
    {60254, k254.t},
    {60255, k255.t},
    {60600, k600.t},
    {3, u"Camera"},
    {33, u"Video camera"},
    {35, u"Not enough room on the card"},
    {15, u"Review"},
    {16, u"Play"},
    {50001, u"Keep"},
    {50002, u"Delete"},
    {50003, u"Use"},
    {50004, u"Use and close"},
    {50005, u"Send"},
    {50006, u"Send clip"},
    {50007, u"Save to item"},
    {50008, u"Discard"},
    {50009, u"Discard and exit"},
    {50010, u"The card is locked"},
    {50011, u"View"},
    {50012, u"Not enough memory"},
    {50013, u"The camera did not start"},
    {50014, u"Camera error"},
    {50016, u"Delete this photo?"},
    {50017, u"Delete this clip?"},
    {50018, u"Discard"},
    {50019, u"Discard the photo and close?"},
    {50020, u"Discard the clip and close?"},
    {50021, u"Saved"},
};
}  // namespace

CE_STRING_TABLE(kTexts);
