// kt-sensor: the sensor work of kt-sensor-tool from a terminal, for scripts and field loggers.
#include "cliargs.h"
#include "session.h"
#include "stopsignal.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kt-sensor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KT_VERSION));

    const cli::Parsed parsed = cli::parseArguments(QCoreApplication::arguments().mid(1));
    switch (parsed.action) {
    case cli::Parsed::Action::Help:
        std::fputs(qPrintable(parsed.text), stdout);
        return 0;
    case cli::Parsed::Action::Version:
        std::printf("kt-sensor %s\n", KT_VERSION);
        return 0;
    case cli::Parsed::Action::UsageError:
        std::fprintf(stderr, "kt-sensor: %s\nTry 'kt-sensor --help'.\n", qPrintable(parsed.text));
        return int(cli::ExitStatus::Usage);
    case cli::Parsed::Action::Run:
        break;
    }

    cli::stopsignal::install();
    cli::Session session(parsed.invocation);
    // The logger opens its own ports and outputs, from its configuration; doctor looks at the port
    // before anything opens it, and a port that does not open is one of its findings; the listener
    // opens its port read-only.
    const cli::Command command = parsed.invocation.command;
    const bool ownPort =
        command == cli::Command::Log || command == cli::Command::Doctor || command == cli::Command::Listen;
    if (!ownPort)
        if (const auto problem = session.openOutput())
            return int(*problem);
    // The calibration opens the port only when it writes.
    if (command != cli::Command::Calibrate && !ownPort)
        if (const auto problem = session.open())
            return int(*problem);
    return int(cli::runSensorCommand(session));
}
