// Which device a port number opens. On Windows port N is COMN. Elsewhere ports/comN in the home
// directory names it (a symbolic link to the device, or a file whose first non-blank line is its
// path), and without one port N is /dev/ttyS<N-1>. The port map dialog writes the same entries.
#pragma once

#include <QString>
#include <optional>

// The ports a number may name: the window offers COM1 to COM16.
constexpr int FirstPortNumber = 1;
constexpr int LastPortNumber = 16;

// What port N opens, or nothing with why in *fault (when given) where its entry names no device:
// a symbolic link loop, a file that cannot be read or whose first lines are all blank. Such an
// entry is a fault to say, never a reason to open the default device instead.
std::optional<QString> mappedPortDevice(int port, const QString &homeDir, QString *fault = nullptr);
// The same for showing: an entry at fault shows as its own path.
QString portDevice(int port, const QString &homeDir);
// What port N opens when the map has no entry for it: /dev/ttyS<N-1>.
QString defaultPortDevice(int port);
// Whether text names a port by its number (COMn in any case, n digits), sound or not: such a text
// is never a device path.
bool looksLikePortName(const QString &text);
// The number COMn names, or nothing with why in *error (when given) for one outside
// FirstPortNumber..LastPortNumber or a text that is no port name at all.
std::optional<int> parsePortName(const QString &text, QString *error = nullptr);
// What a port named in a configuration, on the command line or in a port box opens: COMn through
// the map above, anything else (a device path, a network address) as it is. Nothing with why in
// *error for a COMn out of range or one whose entry is at fault.
std::optional<QString> deviceForPortName(const QString &port, const QString &homeDir, QString *error = nullptr);

// The path of ports/comN in the home directory, whether it exists or not.
QString portEntryPath(int port, const QString &homeDir);

// What ports/comN holds, as the readers above take it.
enum class PortEntryKind {
    Default, // no entry (or an empty file, or a directory): /dev/ttyS<N-1>
    Link,    // a symbolic link to the device
    File,    // a file: its first non-blank line is a device path or a network address
};
PortEntryKind portEntryKind(int port, const QString &homeDir);

// The entry replaced whole: made beside it under another name, then renamed over it, so that the
// window or kt-sensor reading it at that moment sees the old entry or the new one, never half of
// one. Each makes ports/ when it is missing. False with why in *error (the system's words).
bool writePortLink(int port, const QString &homeDir, const QString &device, QString *error);
bool writePortFile(int port, const QString &homeDir, const QString &line, QString *error);
// Back to /dev/ttyS<N-1>: the entry removed; no entry is no fault.
bool removePortEntry(int port, const QString &homeDir, QString *error);
