/*
 * Builds request and answer frames for the tests and runs the common start of a sim test program.
 * A request is address, function and two words; an answer carries a byte count and its registers.
 * withCrc comes last in both, because the checksum covers every byte before it. runWithSimulator
 * sorts the arguments, checks that a simulator path and socat are there, and only then calls the
 * test's own function.
 */
#include "frames.h"

#include "rawport.h"
#include "simbench.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

constexpr int SkipReturnCode = 77;

// Register words go high byte first, so 0x0A04 becomes 0A 04; the CRC that withCrc appends goes
// low byte first.
void appendWord(QByteArray &frame, quint16 value)
{
    frame.append(static_cast<char>(value >> 8));
    frame.append(static_cast<char>(value & 0xFF));
}

QByteArray request(quint8 address, quint8 function, quint16 first, quint16 second)
{
    QByteArray frame;
    frame.append(static_cast<char>(address));
    frame.append(static_cast<char>(function));
    appendWord(frame, first);
    appendWord(frame, second);
    return withCrc(frame);
}

} // namespace

QByteArray readRequest(quint8 address, quint16 first, quint16 count)
{
    return request(address, 0x03, first, count);
}

QByteArray writeRequest(quint8 address, quint16 reg, quint16 value)
{
    return request(address, 0x06, reg, value);
}

QByteArray readAnswer(quint8 address, const QList<quint16> &values)
{
    QByteArray frame;
    frame.append(static_cast<char>(address));
    frame.append('\x03');
    // The byte count is a single byte: two registers give 04, and more than 127 values would not
    // fit.
    frame.append(static_cast<char>(2 * values.size()));
    for (const quint16 value : values)
        appendWord(frame, value);
    return withCrc(frame);
}

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

int runWithSimulator(int argc, char *argv[],
                     const std::function<int(const QString &simulator, const QStringList &testArgs)> &run)
{
    QCoreApplication app(argc, argv);

    // "--simulator PATH" is ours; everything else belongs to QtTest.
    QStringList testArgs;
    QString simulator;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 0; i < args.size(); ++i) {
        // A trailing --simulator with no path after it falls through to the QtTest arguments, so
        // the path stays empty and the usage message follows.
        if (args.at(i) == QLatin1String("--simulator") && i + 1 < args.size())
            simulator = args.at(++i);
        else
            testArgs << args.at(i);
    }
    if (simulator.isEmpty()) {
        std::fprintf(stderr, "usage: %s --simulator PATH [QtTest options]\n", argv[0]);
        return 2;
    }
    if (SimBench::socatPath().isEmpty()) {
        // Under CI=true the scripts install socat: a skip there would hide that nothing ran.
        const QString ci = qEnvironmentVariable("CI").toLower();
        if (ci == QLatin1String("true") || ci == QLatin1String("1")) {
            std::fprintf(stderr, "FAIL: socat is not installed (CI=true: the scripts install it).\n");
            return 1;
        }
        std::fprintf(stderr, "SKIP: socat is not installed; it provides the pty pair these tests need.\n");
        return SkipReturnCode;
    }
    return run(simulator, testArgs);
}
