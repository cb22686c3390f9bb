// kt-bench: "kt-bench run ..." measures kt-sensor-tool's soak, start-up and answer latency against
// the simulated sensor; "kt-bench pair ..." sets two pollers side by side against the bounds;
// "kt-bench drive ..." is the window side of both, started by them in a fresh process; "kt-bench
// field ..." and "kt-bench field-soak ..." measure the field logger; "kt-bench net-latency ..."
// kt-sensor's answer latency over RTU over TCP beside the pty.
#include "benchrun.h"
#include "fieldbench.h"
#include "netlatency.h"
#include "pairedcpu.h"
#include "procstats.h"
#include "windowdriver.h"

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // Taken first of all, so that the start-up figure can be split at the entry into main().
    const qint64 entered = procstats::monotonicNs();
    if (argc >= 2 && std::strcmp(argv[1], "run") == 0)
        return benchrun::run(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "pair") == 0)
        return pairedcpu::run(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "drive") == 0)
        return windowdriver::run(argc - 1, argv + 1, entered);
    if (argc >= 2 && std::strcmp(argv[1], "field") == 0)
        return fieldbench::run(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "field-soak") == 0)
        return fieldbench::soak(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "net-latency") == 0)
        return netlatency::run(argc - 1, argv + 1);
    std::fprintf(
        stderr,
        "usage: kt-bench run [options] | kt-bench pair [options] BASE OTHER | kt-bench drive ROLE [options]\n"
        "       kt-bench field [options] | kt-bench field-soak [options] | kt-bench net-latency [options]\n"
        "scripts/bench builds and runs it; see scripts/bench --help and bench/README.md.\n");
    return 1;
}
