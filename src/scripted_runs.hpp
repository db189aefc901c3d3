/*
 * Declares one function that takes a CommandLine and returns an int.
 */
#pragma once
#include "program.hpp"

namespace program {
int runScripted(const CommandLine& line);
}
