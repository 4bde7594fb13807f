#pragma once

#include "bus/bus.h"

#include <vector>

namespace store {

// The milliseconds each of runs atomic saves of the bus takes in the working directory, the
// fsyncs included; none when a save fails.
std::vector<double> timeBusFileSaves(const bus::CBus& bus, int runs);

} // namespace store
