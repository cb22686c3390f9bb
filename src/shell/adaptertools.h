// 工具 → 检查串口适配器… hung onto the tool window: the adapter check's dialog, made when first
// asked for, over the window's port.
#pragma once

class MenuHost;
class QAction;
class QString;
class LineLink;

// Adds the item to window's 工具 menu, after the items already there.
QAction *installAdapterCheck(MenuHost &window, LineLink &serial, const QString &homeDir);
