#include "listenport.h"

#include "lowlatency.h"
#include "sensorline.h"


namespace {

// How often a quiet line is looked at: a frame that will not complete and a request whose timeout
// passed are closed this soon after.
constexpr int TickMs = 20;

const std::map<int, listening::AddressTally> NoTallies;

} // namespace

ListenPort::ListenPort(QObject *parent) : QObject(parent)
{
    m_ticker.setInterval(TickMs);
    connect(&m_ticker, &QTimer::timeout, this, &ListenPort::tick);
    connect(&m_port, &QSerialPort::readyRead, this, &ListenPort::readArrived);
    connect(&m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        // An adapter pulled out shows as a resource error, a pseudo-terminal whose other end went
        // as a read error; either way nothing more will come.
        if ((error == QSerialPort::ResourceError || error == QSerialPort::ReadError) && m_port.isOpen()) {
            close();
            emit lost();
        }
    });
}

ListenPort::~ListenPort()
{
    m_port.close();
}

bool ListenPort::open(const QString &device, int baudRate, int answerTimeoutMs, QString *reason)
{
    close();
    m_device = device;
    setUpSensorLine(m_port, device, baudRate);
    // Read-only: the listener cannot put a byte on a bus that has its own master.
    if (!m_port.open(QIODevice::ReadOnly)) {
        *reason = m_port.errorString();
        return false;
    }
    // As the window's own line does: bytes handed over at once time the answers finer than the
    // adapter's 16 ms lumps would. The cutter frames right either way.
    requestLowLatency(int(m_port.handle()));
    m_listener = std::make_unique<listening::BusListener>(baudRate, answerTimeoutMs);
    m_clock = listening::ListenClock();
    m_ticker.start();
    return true;
}

void ListenPort::close()
{
    m_ticker.stop();
    if (m_port.isOpen()) {
        readArrived();
        m_port.close();
    }
    if (m_listener)
        report(m_listener->finish());
}

const std::map<int, listening::AddressTally> &ListenPort::tallies() const
{
    return m_listener ? m_listener->tallies() : NoTallies;
}

qint64 ListenPort::nowNs() const
{
    return m_clock.nowNs();
}

void ListenPort::readArrived()
{
    if (!m_port.isOpen())
        return;
    const QByteArray bytes = m_port.readAll();
    if (!bytes.isEmpty() && m_listener)
        report(m_listener->feed(bytes, nowNs()));
}

void ListenPort::tick()
{
    if (m_listener)
        report(m_listener->tick(nowNs()));
}

void ListenPort::report(const listening::Heard &what)
{
    if (!what.frames.isEmpty() || !what.exchanges.isEmpty())
        emit heard(what);
}
