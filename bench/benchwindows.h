// The two windows the bench runs, built in this one place so that the rest of it names neither
// class: the bare window (the client area on its own: no menu bar, status bar, line monitor, 通讯记录
// or 趋势图) and the tool window as the program shows it, its line monitor listening.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class MessageSink;
class LineLink;

namespace benchwindows {

enum class Kind { Bare, Tool };

// Built and started up (comm.set read, the saved port opened), not yet shown.
std::unique_ptr<QWidget> make(Kind kind, LineLink &serial, MessageSink &messages, const QString &home);

} // namespace benchwindows
