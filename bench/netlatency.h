// "kt-bench net-latency": kt-sensor's answer latency over RTU over TCP on loopback (socat as the
// device server) beside the same poll over the pty itself, as kt-sensor's own -v trace times it.
#pragma once

namespace netlatency {
int run(int argc, char *argv[]);
}
