// Runs a public command-line tool as a test oracle: writes the input lines
// to a temporary file, runs the tool over it and answers its output lines.
#pragma once

#include <string>
#include <vector>

namespace oracle {

// True when `tool` is found on PATH.
bool Have(const std::string& tool);
// Runs `command` (a shell command line) with `input` on stdin; the output
// lines, or an empty vector when the command failed.
std::vector<std::string> Run(const std::string& command, const std::vector<std::string>& input);
// Splits a line into numbers (blank or tab separated).
std::vector<double> Numbers(const std::string& line);

}  // namespace oracle
