#pragma once
// The runs the command-line options start, without screens.
#include "scripted_options.hpp"

namespace program {
int runScripted(const CommandLine& line);
}
