// 工具 → 总线监听 hung onto the tool window: the listener's window, made when first shown, on a
// port of its own; it never touches the window's line.
#pragma once

#include <QString>

class MenuHost;
class MessageSink;
class QAction;
class LineLink;

// Adds 总线监听 to window's 工具 menu, after the items already there; serial is the window's line,
// whose port the listener leaves alone while it is open.
QAction *installBusListen(MenuHost &window, LineLink &serial, MessageSink &messages, const QString &homeDir);
