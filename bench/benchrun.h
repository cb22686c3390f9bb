// "kt-bench run": sets up the simulated sensor on a socat pty pair, runs the soak, the start-ups and
// the latency in fresh processes of this program's window side, and prints the figures as markdown.
#pragma once

namespace benchrun {

// argv after "run": the options that scripts/bench passes.
int run(int argc, char *argv[]);

} // namespace benchrun
