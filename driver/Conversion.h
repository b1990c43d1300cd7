#pragma once
// The two conversion passes and the naming of their output files.

#include <cstdint>
#include <string>

// Both passes: full size under outputPattern, then shrunk to 125/1000 under
// the "-small" name.
void RunConversion(const std::string& inputPath, const std::string& outputPattern);
