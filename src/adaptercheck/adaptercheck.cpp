#include "adaptercheck.h"

#include "lowlatency.h"
#include "sensorline.h"
#include "serialbyid.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace adaptercheck {
namespace {

// errno of an open for reading and writing, as any program would try it; 0 when it worked.
int tryOpen(const QString &device)
{
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

bool openAsTheProgramDoes(QSerialPort &port, const QString &device, int baud)
{
    setUpSensorLine(port, device, baud);
    if (!port.open(QIODevice::ReadWrite))
        return false;
    port.clear();
    return true;
}

// What comes back after the probe is written: the listening ends a while after the last byte, or
// after a limit when nothing comes. A USB adapter hands its echo on after up to its latency timer
// (16 ms by default), a slow rate takes its time to send the eight bytes out; half a second more
// leaves room for a loaded machine, and is paid only by an adapter that does not echo.
QByteArray listenAfterProbe(int fd, int baud)
{
    const QByteArray probe = echoProbe();
    const qint64 byteNs = 11LL * 1000000000 / qMax(baud, 1);
    const qint64 firstByteNs = 500000000 + qint64(probe.size()) * 2 * byteNs;
    const qint64 quietNs = 50000000 + 4 * byteNs;

    QElapsedTimer clock;
    clock.start();
    for (qsizetype done = 0; done < probe.size();) {
        const ssize_t written = ::write(fd, probe.constData() + done, size_t(probe.size() - done));
        if (written > 0)
            done += written;
        else if (written < 0 && errno != EAGAIN && errno != EINTR)
            return {};
        else if (clock.nsecsElapsed() > firstByteNs)
            return {};
    }
    ::tcdrain(fd);

    QByteArray back;
    qint64 deadline = clock.nsecsElapsed() + firstByteNs;
    for (;;) {
        const qint64 leftNs = deadline - clock.nsecsElapsed();
        if (leftNs <= 0)
            break;
        pollfd line = {fd, POLLIN, 0};
        const int ready = ::poll(&line, 1, int((leftNs + 999999) / 1000000));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || !(line.revents & POLLIN))
            break;
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        back.append(buffer, got);
        deadline = clock.nsecsElapsed() + quietNs;
    }
    return back;
}

} // namespace

QList<Check> runChecks(const CheckRequest &request)
{
    QList<Check> checks;
    const DeviceFacts device = readDeviceFacts(request.port);
    checks << deviceCheck(device);
    if (checks.last().result == Result::Fail) {
        const QString reason = QCoreApplication::translate("AdapterCheck", "设备不存在，未检查");
        for (const char *id : {"stable-name", "permission", "holders", "latency", "echo", "framing"})
            checks << notRun(QLatin1String(id), reason);
        return checks;
    }
    checks << stableNameCheck(device, byIdNames(device.device));

    const UserFacts user = readUserFacts();
    const Holders holders = readHolders(device.device);
    if (request.openHere) {
        const QString reason =
            QCoreApplication::translate("AdapterCheck", "本窗口已打开此串口：请先关闭串口再检查");
        checks << permissionCheck(device, user, std::nullopt) << holderCheck(device, holders)
               << latencyCheck(device, latencyTimer(device.device), LowLatency::NotAsked, std::nullopt)
               << notRun(QStringLiteral("echo"), reason) << notRun(QStringLiteral("framing"), reason);
        return checks;
    }

    checks << permissionCheck(device, user, tryOpen(device.device)) << holderCheck(device, holders);
    QSerialPort port;
    if (!openAsTheProgramDoes(port, device.device, request.baud)) {
        const QString reason =
            QCoreApplication::translate("AdapterCheck", "串口未能打开（%1），未检查").arg(port.errorString());
        checks << latencyCheck(device, latencyTimer(device.device), LowLatency::NotAsked, std::nullopt)
               << notRun(QStringLiteral("echo"), reason) << notRun(QStringLiteral("framing"), reason);
        return checks;
    }
    const int fd = int(port.handle());
    const std::optional<int> before = latencyTimer(device.device);
    std::optional<int> after;
    LowLatency asked = LowLatency::NotAsked;
    if (before) {
        asked = requestLowLatency(fd) ? LowLatency::Granted : LowLatency::Refused;
        after = latencyTimer(device.device);
    }
    checks << latencyCheck(device, before, asked, after);
    // Another program reading the port would take what comes back, and one that talks to a modem
    // or a braille display should not be sent anything.
    if (!rivals(holders).isEmpty())
        checks << notRun(QStringLiteral("echo"),
                         QCoreApplication::translate("AdapterCheck", "另一个程序占用此串口，未发送"));
    else
        checks << echoCheck(listenAfterProbe(fd, request.baud), request.removeEcho);
    checks << framingCheck(request.baud, readFraming(fd));
    return checks;
}

} // namespace adaptercheck
