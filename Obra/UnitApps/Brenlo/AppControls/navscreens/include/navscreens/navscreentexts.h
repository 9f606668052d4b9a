// The English texts of the string-table ids that the menus, the day
// screens, the date entry and the service screens show, for a program that
// has no string table of its own yet. Registering twice adds nothing.
#pragma once

void RegisterNavScreenTexts();
