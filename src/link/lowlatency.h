// Asks a serial driver to hand over received bytes at once instead of after its latency timer
// (16 ms on FTDI adapters). Linux only; elsewhere, and where the driver or a pseudo-terminal refuses,
// nothing changes.
#pragma once

// fd is the open port's file descriptor. true when the driver now runs with low latency.
bool requestLowLatency(int fd);
