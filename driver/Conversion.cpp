#include "driver/Conversion.h"

void RunConversion(const std::string&, const std::string&) {}
