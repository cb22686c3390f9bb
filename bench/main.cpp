// kt-bench: "kt-bench run ..." measures kt-sensor-tool against the simulated sensor and prints
// the figures; "kt-bench drive ..." is the window side of it, started by the run in a fresh process.
#include "benchrun.h"
#include "pairedcpu.h"
#include "procstats.h"
#include "trendload.h"
#include "windowdriver.h"

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // Taken first of all, so that the start-up figure can be split at the entry into main().
    const qint64 entered = procstats::monotonicNs();
    if (argc >= 2 && std::strcmp(argv[1], "run") == 0)
        return benchrun::run(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "trend") == 0)
        return trendload::run(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "pair") == 0)
        return pairedcpu::run(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "drive") == 0)
        return windowdriver::run(argc - 1, argv + 1, entered);
    std::fprintf(stderr, "usage: kt-bench run [options] | kt-bench trend [options] | kt-bench pair [options] BASE OTHER\n"
                         "       | kt-bench drive ROLE [options]\n"
                         "scripts/bench builds and runs it; see scripts/bench --help.\n");
    return 1;
}
