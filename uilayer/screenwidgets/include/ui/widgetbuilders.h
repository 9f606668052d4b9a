// The built-in layout builders of the widget layer: one per record tag of
// the loader's tag table whose widget lives here (frame animation 0,
// drop-down 5, key 12, calendar 13, check box 14, bitmap button with
// children 18, image text button 26, sliding panel 29, text prompt 31,
// status bar 32, data table 37, caption bar 39, title band 40, time chart
// 41, with the value widgets' 4, 11, 15, 25, 27 and 38), put on the table
// by RegisterWidgetBuilders. The builders of tags
// the table does not list (6, 8, 9, 10, 30) take a record buffer instead.
// Record layouts are given beside each builder. UI thread only.
#pragma once

#include "ui/layoutloader.h"

// Puts every builder above on the tag table; call once at start-up, before
// the first screen loads. Safe to call again.
void RegisterWidgetBuilders();

// Builds the widget of a record of tag 6, 8, 9, 10 or 30 (tag word first)
// and adds it to `owner`; false for another tag or when it cannot be made.
bool BuildUnlistedWidget(PegThing* owner, const LayoutRecordBuffer& record);

// The builders of tags 4, 11, 15, 25, 27 and 38 and of the step bar (30),
// whose widgets are the value widgets', and the loader's item list maker
// (LayoutLoader::AddItemList); RegisterWidgetBuilders calls the first.
void RegisterValueWidgetBuilders();
bool BuildStepBar(PegThing* owner, const LayoutRecordBuffer& record);
