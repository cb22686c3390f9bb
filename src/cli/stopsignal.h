// Ctrl-C and SIGTERM ask a running command to stop after the transaction in flight, so that the last
// row is whole and the output flushed. More of them within StopGraceMs of the first are the same
// request (a wrapper signals the program and then its group); one after that ends the program at
// once, for a person whose program is stuck. The field logger
// also takes SIGHUP (read the configuration again) and SIGUSR1 (a summary), noted here and acted on
// by its main loop.
#pragma once

namespace cli::stopsignal {

constexpr int StopGraceMs = 3000;

void install();
bool requested();
// A descriptor that becomes readable, and stays so, once a stop is requested: a wait in poll() can
// end on it. -1 before install().
int wakeDescriptor();
// Waits ms milliseconds; returns early (false) when a stop is requested.
bool sleep(int ms);

// SIGHUP and SIGUSR1 are caught from now on instead of ending the program.
void installReloadAndSummary();
// Whether the signal came since the last call.
bool takeReload();
bool takeSummary();

} // namespace cli::stopsignal
