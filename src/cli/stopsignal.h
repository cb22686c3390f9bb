// Ctrl-C and SIGTERM ask a running command to stop after the transaction in flight, so that the last
// row is whole and the output flushed. A second signal ends the program at once.
#pragma once

namespace cli::stopsignal {

void install();
bool requested();
// Waits ms milliseconds; returns early (false) when a stop is requested.
bool sleep(int ms);

} // namespace cli::stopsignal
