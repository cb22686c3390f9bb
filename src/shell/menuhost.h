// What the tools around the client area need of the window they hang off, and no more: the client
// area, the menus their items go in, room on the status bar, and the window itself as the owner and
// parent of what they open. MainWindow is the one host; the tools never include it.
#pragma once

class ClientArea;
class QAction;
class QMenu;
class QWidget;

class MenuHost
{
public:
    // The tool window: it owns the tools and is the parent of their windows and dialogs.
    virtual QWidget *hostWindow() = 0;
    virtual ClientArea *client() const = 0;
    virtual QMenu *fileMenu() const = 0;
    virtual QMenu *viewMenu() const = 0;
    virtual QMenu *toolsMenu() const = 0;
    // 退出, the file menu's last item: what other items are put above.
    virtual QAction *quitAction() const = 0;
    // Puts widget at the status bar's right end, after what is there already.
    virtual void addStatusWidget(QWidget *widget, int stretch = 0) = 0;

protected:
    ~MenuHost() = default;
};
