// The test program's own strings stand for the language library's: the
// month and weekday names and the screens' texts the tests read back.
#include "ce/module.h"

namespace {

const CeStringResource kStrings[] = {
    {124, u"January"},   {125, u"February"}, {126, u"March"},    {127, u"April"},
    {128, u"May"},       {129, u"June"},     {130, u"July"},     {131, u"August"},
    {132, u"September"}, {133, u"October"},  {134, u"November"}, {135, u"December"},
    {117, u"Mon"},       {118, u"Tue"},      {119, u"Wed"},      {120, u"Thu"},
    {121, u"Fri"},       {122, u"Sat"},      {123, u"Sun"},      {516, u"No photos"},
};

}  // namespace

CE_STRING_TABLE(kStrings);
