// The place a photo was taken, from the GPS fields of its JPEG's Exif
// segment: what the map shows for a photo that no waypoint or geocache
// holds. Any byte buffer is safe to read.
#pragma once

#include <cstddef>
#include <cstdint>

// Latitude and longitude in degrees (north and east positive) of a JPEG's
// Exif GPS fields; false when the bytes hold no whole, valid position.
bool ReadPhotoPosition(const uint8_t* data, size_t size, double* latitude, double* longitude);
// The same from a file on the device (its first 128 KiB).
bool ReadPhotoPositionOfFile(const char16_t* path, double* latitude, double* longitude);
