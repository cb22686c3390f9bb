/*
 * Tries out a mapping target and reports the result through finished(). A network test runs on the
 * event loop: the socket's connected or error signal races the timeout, and whichever comes first
 * goes through end(), which silences the other. A device test opens and closes the port on the
 * spot and emits before it returns. Starting either test drops the socket of the one before.
 */
#include "connectiontest.h"

#include "serialportlink.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTimer>

namespace {

// The window's link judges a failed open the same way.
ConnectionOutcome deviceOutcome(QSerialPort::SerialPortError error, const QString &path)
{
    switch (serialOpenFailure(error, path)) {
    case OpenFailure::NotFound:
        return ConnectionOutcome::DeviceNotFound;
    case OpenFailure::PermissionDenied:
        return ConnectionOutcome::PermissionDenied;
    case OpenFailure::Busy:
        return ConnectionOutcome::Busy;
    default:
        return ConnectionOutcome::DeviceOther;
    }
}

} // namespace

ConnectionTest::ConnectionTest(QObject *parent) : QObject(parent)
{
    m_timeout = new QTimer(this);
    m_timeout->setSingleShot(true);
    connect(m_timeout, &QTimer::timeout, this, &ConnectionTest::timedOut);
}

ConnectionTest::~ConnectionTest()
{
    // Deleted while this object is still whole; as a mere child the socket would go only in the
    // QObject destructor, after the members here are gone.
    delete m_socket;
}

void ConnectionTest::testAddress(const NetworkAddress &address, int timeoutMs)
{
    // Deleting the old socket also removes its connections, so a late result of the earlier test
    // cannot arrive as one of the new.
    delete m_socket;
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &ConnectionTest::connected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &ConnectionTest::failed);
    // Started before connecting: if a failure is reported from within connectToHost(), end() then
    // still stops the timer.
    m_timeout->start(timeoutMs);
    m_socket->connectToHost(address.host, address.port);
}

void ConnectionTest::testDevice(const QString &path)
{
    delete m_socket;
    m_socket = nullptr;
    // Without this, the timeout of a dropped network test would emit a second finished().
    m_timeout->stop();
    // Follows links: a link whose device is gone counts as absent, as it does for the window.
    if (!QFileInfo::exists(path)) {
        emit finished(ConnectionOutcome::DeviceNotFound, QString());
        return;
    }
    QSerialPort port;
    port.setPortName(path);
    if (!port.open(QIODevice::ReadWrite)) {
        const ConnectionOutcome outcome = deviceOutcome(port.error(), path);
        emit finished(outcome, outcome == ConnectionOutcome::DeviceOther ? port.errorString() : QString());
        return;
    }
    port.close();
    emit finished(ConnectionOutcome::Opened, QString());
}

void ConnectionTest::connected()
{
    end(ConnectionOutcome::Connected);
}

void ConnectionTest::failed()
{
    // The socket's own timeout counts as NoAnswer, just like the timer's. Where the error text is
    // passed on, it is read before end() lets go of the socket.
    switch (m_socket->error()) {
    case QAbstractSocket::ConnectionRefusedError:
        end(ConnectionOutcome::Refused);
        return;
    case QAbstractSocket::HostNotFoundError:
        end(ConnectionOutcome::HostNotFound);
        return;
    case QAbstractSocket::SocketTimeoutError:
        end(ConnectionOutcome::NoAnswer);
        return;
    case QAbstractSocket::NetworkError:
        end(ConnectionOutcome::Unreachable, m_socket->errorString());
        return;
    default:
        end(ConnectionOutcome::NetworkOther, m_socket->errorString());
        return;
    }
}

void ConnectionTest::timedOut()
{
    end(ConnectionOutcome::NoAnswer);
}

void ConnectionTest::end(ConnectionOutcome outcome, const QString &detail)
{
    m_timeout->stop();
    // Deleted later: this runs inside one of the socket's own signals.
    if (m_socket) {
        // Disconnected before abort(), so that nothing the socket still emits can lead back into
        // end().
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    // Emitted last, with the timer stopped and m_socket null, so a receiver may start the next
    // test straight from its slot.
    emit finished(outcome, detail);
}
