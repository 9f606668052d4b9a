// English texts of the string ids the GPS status and trip screens show
// (data-field labels, compass points, titles), for a program without a
// string table of its own yet. Registering again adds nothing.
#pragma once

void RegisterGpsScreenTexts();
