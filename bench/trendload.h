// "kt-bench trend": the cyclic loop's processor time per poll with the trend window shown and
// without it, in alternating rounds against the simulated sensor.
#pragma once

namespace trendload {

// argv after "trend": see --help.
int run(int argc, char *argv[]);

} // namespace trendload
