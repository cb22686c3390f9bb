// The bench itself: sets up the simulated sensor on a socat pty pair, runs the window in fresh
// processes of this program and mbpoll beside it, and prints what it measured as markdown.
#pragma once

namespace benchrun {

// argv after "run": the options that scripts/bench passes.
int run(int argc, char *argv[]);

} // namespace benchrun
