/*
 * Puts the reason a line did not open into one sentence for the operator. openFailureText picks
 * the verb from how the port is written and takes the rest from openFailureWords, which gives
 * advice for a known reason and otherwise falls back on detail. Neither keeps any state.
 */
#include "openfailure.h"

#include "networkaddress.h"

QString openFailureWords(OpenFailure failure, const QString &detail)
{
    switch (failure) {
    case OpenFailure::NotFound:
        return QStringLiteral("not found");
    case OpenFailure::Busy:
        return QStringLiteral("busy: another program has it open");
    case OpenFailure::PermissionDenied:
        return QStringLiteral("permission denied: add your user to the dialout group (sudo usermod -aG dialout "
                              "$USER) and log in again");
    case OpenFailure::ConnectionRefused:
        return QStringLiteral("connection refused: the host is there but nothing takes connections at that port; "
                              "check the port number and that the device server is in TCP server mode");
    case OpenFailure::HostNotFound:
        return QStringLiteral("host not found (%1): check the name, or give the gateway's IP address").arg(detail);
    case OpenFailure::HostUnreachable:
        return QStringLiteral("host unreachable: no route to it; check the network cable or the mobile link, the "
                              "IP address and this machine's network settings");
    case OpenFailure::NoConnection:
        // With a detail of "3000 ms" this reads "no connection within 3000 ms: ...".
        return QStringLiteral("no connection within %1: the gateway is switched off or at another address, or a "
                              "firewall drops the connection")
            .arg(detail);
    // These two have no words here, so detail goes out unchanged; an empty one leaves nothing
    // after the colon.
    case OpenFailure::None:
    case OpenFailure::Other:
        break;
    }
    return detail;
}

QString openFailureText(const QString &port, OpenFailure failure, const QString &detail)
{
    const QString verb = looksLikeNetworkAddress(port) ? QStringLiteral("cannot connect to")
                                                       : QStringLiteral("cannot open");
    // One arg call fills all three places in a single pass, so a "%1" inside port or detail stays
    // as text.
    return QStringLiteral("%1 %2: %3").arg(verb, port, openFailureWords(failure, detail));
}
