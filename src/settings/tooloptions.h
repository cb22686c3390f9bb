// The tool's own options beyond comm.set: answer timeout, echo removal and reconnecting after the
// port went away. Kept in kt-sensor-tool.ini beside comm.set; saving touches only these keys, so
// other settings in the same file (the language, for one) survive.
#pragma once

#include <QString>

struct ToolOptions
{
    static constexpr int DefaultAnswerTimeoutMs = 1000;
    static constexpr int MinimumAnswerTimeoutMs = 20;
    static constexpr int MaximumAnswerTimeoutMs = 10000;

    int answerTimeoutMs = DefaultAnswerTimeoutMs;
    bool removeEcho = false;   // 去除回显: the adapter sends every request back
    bool autoReconnect = true; // 串口断开后自动重连

    static int clampedTimeout(int ms);

    friend bool operator==(const ToolOptions &a, const ToolOptions &b)
    {
        return a.answerTimeoutMs == b.answerTimeoutMs && a.removeEcho == b.removeEcho &&
               a.autoReconnect == b.autoReconnect;
    }
    friend bool operator!=(const ToolOptions &a, const ToolOptions &b) { return !(a == b); }
};

QString toolOptionsPath(const QString &dir);
// A missing file or key reads as its default; a timeout out of range is clamped, a value that is no
// number or no boolean reads as the default.
ToolOptions readToolOptions(const QString &dir);
// false when the file could not be written.
bool writeToolOptions(const QString &dir, const ToolOptions &options);
