// "kt-bench pair": what one way of running the window costs beside another, both polling at the
// same time, each on a line of its own to a simulated sensor of its own.
#pragma once

namespace pairedcpu {
int run(int argc, char *argv[]);
}
