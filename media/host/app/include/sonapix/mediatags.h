// The host's tag reading for the media library: the tags of one file read
// into one store (each read replaces the last) through the player component
// for songs and clips and through the audiobook library "AReadyLB.dll" for
// audiobooks, and single values answered from that store.
#pragma once

#include <cstdint>

#include "ce/types.h"

// Word numbers of the player's 40-byte information record that the store
// answers from.
enum : int32_t {
  kInfoWidth = 4,
  kInfoHeight = 5,
  kInfoDuration = 6,
  kInfoBitRate = 8,
  kInfoWord9 = 9
};
constexpr int32_t kAudiobookRecordBytes = 4964;

// 0, or the audiobook library's result for an audiobook (1 when that
// library cannot be had).
int32_t ReadMediaTags(const WCHAR* path);
// Always 0; codes it does not answer leave *value and *size as they were.
// Texts of songs and clips are wide (size in characters), those of
// audiobooks 8-bit (size in bytes); numbers are 32-bit (size 4).
int32_t GetMediaTag(uint32_t code, const void** value, int32_t* size);
// Forgets the audiobook record, so values come from the player's tags.
void ClearAudiobookTags();
// The information record's words, for the rating.
int32_t* MediaInfoWords();
// A clip's rating from its size, bit rate and word 9 (1, 3 or 5).
int32_t VideoRating(int32_t width, int32_t height, uint32_t bitRate, uint32_t word9);
