// kt-sensor's command line: the commands, the options each takes and their help, and the checks that
// turn what was typed into settings. A usage error names the option, the value and the valid range,
// and is found before anything is sent.
#pragma once

#include "parameters.h"
#include "resultwriter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace cli {

// The row writer is shared with the field logger's row output.
using fieldlog::Field;
using fieldlog::Format;
using fieldlog::plainDecimal;
using fieldlog::Record;
using fieldlog::ResultWriter;
using fieldlog::rowTime;

enum class Command { Read, Address, SetAddress, Get, Set, Calibrate, Scan, Log, Doctor, Listen };

struct AddressRange
{
    int first = 1;
    int last = 247;
};

struct Invocation
{
    Command command = Command::Read;
    QStringList arguments; // the command's own words: NEW, NAME, VALUE

    QString port; // a device path or a network address; COMn already mapped
    int baud = 9600;
    int address = 1;
    int start = 0;
    int timeoutMs = 1000;
    int retries = 0;
    bool verbose = false;
    Format format = Format::Text;
    QString output;

    bool baudGiven = false;

    qint64 count = 1;                     // read; 0 for no end
    int intervalMs = 1000;                // read, log without --config
    int newAddress = 0;                   // set-address
    int oldAddress = 1;                   // set-address: --from, else --address
    const Parameter *parameter = nullptr; // get, set
    quint16 registerValue = 0;            // set: what VALUE becomes in the register
    QString rl, rb, rh, ra;               // calibrate
    bool write = false;                   // calibrate
    QList<int> bauds;                     // scan
    std::optional<AddressRange> addresses; // scan
    QString config;                       // log: the configuration file, else the options make one bus
    bool check = false;                   // log: check the file and its outputs, open and send nothing
    QList<int> logAddresses;              // log without --config
    QString pcap;                         // listen: the capture file
};

struct Parsed
{
    enum class Action { Run, Help, Version, UsageError } action = Action::Run;
    QString text; // the help, or the usage error's message
    Invocation invocation;
};

// arguments without the program name.
Parsed parseArguments(const QStringList &arguments);

} // namespace cli
