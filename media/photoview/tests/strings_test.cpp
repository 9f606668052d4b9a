// The test program's own strings stand for the language library's: the
// month and weekday names and the screens' texts the tests read back.
#include "ce/module.h"

namespace {

const CeStringResource kStrings[] = {
    {124, u"January"},
    {125, u"February"},
    {126, u"March"},
    {127, u"April"},
    {128, u"May"},
    {129, u"June"},
    {130, u"July"},
    {131, u"August"},
    {132, u"September"},
    {133, u"October"},
    {134, u"November"},
    {135, u"December"},
    {117, u"Mon"},
    {118, u"Tue"},
    {119, u"Wed"},
    {120, u"Thu"},
    {121, u"Fri"},
    {122, u"Sat"},
    {123, u"Sun"},
    {516, u"No photos"},
    // The on-screen keyboard's pages and phrases.
    {283, u"abcdefghijklmnopqrstuvwxyz"},
    {284, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {322, u"qwertyuiopasdfghjklzxcvbnm"},
    {319, u"QWERTYUIOPASDFGHJKLZXCVBNM"},
    {285, u"1234567890.-"},
    {166, u"!@#$%^&*()_+"},
    {170, u"[]{};',<>/~="},
    {171, u"Hello "},
    {172, u"Bye"},
    {187, u"Lake"},
    {215, u"Peak"},
    {216, u"Camp"},
    {217, u"Trail"},
    {233, u"Home"},
    {235, u"Car"},
    {236, u"Hut"},
    {293, u"Ford"},
    {242, u"Ridge"},
    {273, u"Pass"},
};

}  // namespace

CE_STRING_TABLE(kStrings);
