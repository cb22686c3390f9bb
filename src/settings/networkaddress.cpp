#include "networkaddress.h"

#include <QRegularExpression>

namespace {

const QString RtuScheme = QStringLiteral("tcp://");
const QString ModbusTcpScheme = QStringLiteral("modbus-tcp://");

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Host names as DNS allows them, dotted IPv4, or an IPv6 address in brackets. Nothing else: the
// host is handed to the resolver and shown to the operator, and a space or a slash in it is a typo.
// Anchored at \z: $ would let a line break through before the end.
bool soundHost(const QString &host)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                                                        "(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?\\z"));
    static const QRegularExpression ipv6(QStringLiteral("^[0-9A-Fa-f:.]+\\z"));
    // Brackets are for an IPv6 address alone, which always holds a colon: that is how the address
    // is written back.
    if (host.startsWith(QLatin1Char('['))) {
        const QString inner = host.mid(1, host.size() - 2);
        return host.endsWith(QLatin1Char(']')) && inner.contains(QLatin1Char(':')) && ipv6.match(inner).hasMatch();
    }
    return host.size() <= 253 && name.match(host).hasMatch();
}

} // namespace

QString NetworkAddress::text() const
{
    const QString shownHost = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    if (framing == NetworkFraming::ModbusTcp)
        return ModbusTcpScheme + shownHost + QStringLiteral(":%1").arg(port);
    return RtuScheme + shownHost + QStringLiteral(":%1").arg(port);
}

bool looksLikeNetworkAddress(const QString &text)
{
    return text.trimmed().contains(QStringLiteral("://"));
}

std::optional<NetworkAddress> parseNetworkAddress(const QString &text, QString *error)
{
    const QString trimmed = text.trimmed();
    NetworkAddress address;
    QString rest;
    if (trimmed.startsWith(RtuScheme, Qt::CaseInsensitive)) {
        address.framing = NetworkFraming::RtuOverTcp;
        rest = trimmed.mid(RtuScheme.size());
    } else if (trimmed.startsWith(ModbusTcpScheme, Qt::CaseInsensitive)) {
        address.framing = NetworkFraming::ModbusTcp;
        rest = trimmed.mid(ModbusTcpScheme.size());
    } else {
        fail(error, QStringLiteral("unknown kind of address (tcp://HOST:PORT or modbus-tcp://HOST[:PORT])"));
        return std::nullopt;
    }

    QString host = rest;
    QString portText;
    const qsizetype bracketEnd = rest.startsWith(QLatin1Char('[')) ? rest.indexOf(QLatin1Char(']')) : -1;
    const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
    if (colon > bracketEnd) {
        host = rest.left(colon);
        portText = rest.mid(colon + 1);
    }
    if (host.isEmpty() || !soundHost(host)) {
        fail(error, QStringLiteral("not a host name or address: \"%1\"").arg(host));
        return std::nullopt;
    }
    address.host = host.startsWith(QLatin1Char('[')) ? host.mid(1, host.size() - 2) : host;

    if (portText.isNull()) {
        if (address.framing == NetworkFraming::RtuOverTcp) {
            fail(error, QStringLiteral("tcp:// needs a port (tcp://HOST:PORT)"));
            return std::nullopt;
        }
        address.port = 502;
        return address;
    }
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}\\z"));
    if (!ok || !digits.match(portText).hasMatch() || port < 1 || port > 65535) {
        fail(error, QStringLiteral("not a port from 1 to 65535: \"%1\"").arg(portText));
        return std::nullopt;
    }
    address.port = quint16(port);
    return address;
}
