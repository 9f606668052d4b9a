// The calibration fits over the manager's models, and the statistics of a
// log of raw readings taken while the unit lies still. The collection
// screens gather the readings, run these and save the record with
// WriteCalibration; these never show a message of their own.
#pragma once

#include <cstdint>

// Fits the compass's gains and zero offsets (and, when its problem asks
// for them, the x/y misalignment) to the observations fed so far; on
// success writes them into the calibration record. z takes part only with
// threeAxes. False, the record untouched, without a manager, with 30
// observations or fewer, or when the fit does not converge.
bool FitCompassCalibration(bool threeAxes);
// Fits the accelerometer's x and y gains and zero offsets (z, the drift
// terms and the misalignment stay as they are). False, the record
// untouched, as above.
bool FitAccelerometerOffsets();

// Reads the log twice (means and extremes, then squared deviations) and
// writes name_com_noise.txt, name_acc_noise.txt and name_std_dev.txt next
// to it. Log lines: a header, then time, temperature, pressure, compass
// x y z, accelerometer x y z, fields split by runs of the separator. False
// (nothing created) when the log does not open; mode is unused (0).
bool RunSensorStatistics(int32_t mode, char separator, const char* logPath);
