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
// Runs several commands over the same input, up to `parallel` at a time
// (the tools spend most of their time starting up); one output per command.
std::vector<std::vector<std::string>> RunMany(const std::vector<std::string>& commands,
                                              const std::vector<std::string>& input,
                                              size_t parallel = 8);
// Splits a line into numbers (blank or tab separated).
std::vector<double> Numbers(const std::string& line);

}  // namespace oracle
