// Modbus RTU frames as the sim tests build them by hand (with rawport's own
// CRC), and the shared start of each sim test program: its --simulator option
// and the check that socat is there.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

QByteArray readRequest(quint8 address, quint16 first, quint16 count);
QByteArray writeRequest(quint8 address, quint16 reg, quint16 value);
QByteArray readAnswer(quint8 address, const QList<quint16> &values);
QString hex(const QByteArray &bytes);

// Takes "--simulator PATH" off the command line and hands the rest to `run`
// (for QTest::qExec); returns 77, which ctest counts as skipped, without socat.
int runWithSimulator(int argc, char *argv[],
                     const std::function<int(const QString &simulator, const QStringList &testArgs)> &run);
