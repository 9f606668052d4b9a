// The memory card's mounting state: for a set time after the card goes in
// (`cectl card in MS ERROR`), every path on it ("\SDMMC" and its aliases)
// fails as while the device is still mounting it.
#pragma once

#include <cstdint>

#include "ce/types.h"

#define ERROR_MEDIA_NOT_AVAILABLE 4318u
#define ERROR_DEVICE_NOT_AVAILABLE 4319u
#ifndef ERROR_WRITE_PROTECT
#define ERROR_WRITE_PROTECT 19u
#endif

namespace ce {

// For `ms` milliseconds of the device clock from now the card's paths fail
// with `error` (ERROR_MEDIA_NOT_AVAILABLE or ERROR_DEVICE_NOT_AVAILABLE); 0
// ends it. Device-wide when the broker runs, else for this process.
void set_card_mounting(uint32_t ms, DWORD error = ERROR_DEVICE_NOT_AVAILABLE);
// The error the card's paths fail with now; 0 once it is mounted.
DWORD card_mounting_error();

// A write-protected card (`cectl card ro`, undone by `card rw` or a card
// taken out): its files still open for reading, but every change (opening
// for writing, creating, deleting, renaming, attributes, folders) fails
// with ERROR_WRITE_PROTECT. Device-wide when the broker runs, else for
// this process.
void set_card_read_only(bool readOnly);
bool card_read_only();

// A full card (`cectl card full`, undone by `card room` or a card taken
// out), as one that filled up under its writers: files still open, are
// created and deleted, and the free space is the store's as before, but
// every write of data to a file on the card fails with ERROR_DISK_FULL
// (a C stream: with ENOSPC). Device-wide when the broker runs, else for
// this process.
void set_card_full(bool full);
bool card_full();

}  // namespace ce
