// The program's top-level window: the fixed client area (ClientArea, exactly as operators know it)
// with a menu bar above it and a status bar below it. Everything beyond the client area (traffic
// log, options, recordings, trend, scan, bus overview, language, about) hangs off these two bars.
#pragma once

#include "menuhost.h"

#include <QMainWindow>

class ClientArea;
class QAction;
class MessageSink;
class QMenu;
class QScrollArea;
class LineLink;

class MainWindow : public QMainWindow, public MenuHost
{
    Q_OBJECT
public:
    MainWindow(LineLink &serial, MessageSink &messages, const QString &homeDir,
               QWidget *parent = nullptr);

    QWidget *hostWindow() override { return this; }
    ClientArea *client() const override { return m_client; }
    QMenu *fileMenu() const override { return m_fileMenu; }
    QMenu *viewMenu() const override { return m_viewMenu; }
    QMenu *toolsMenu() const override { return m_toolsMenu; }
    QMenu *helpMenu() const { return m_helpMenu; }
    QAction *quitAction() const override { return m_quitAction; }
    void addStatusWidget(QWidget *widget, int stretch = 0) override;

    // The Load event of the client area: reads comm.set and opens the saved port.
    void startUp();

    // The whole window at its natural size (client area, bars and frame), shrunk to what the screen
    // offers; a client area that no longer fits is put in a scroll area, the bars stay in view.
    void fitInto(const QRect &available);

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildMenus();
    // The bars' texts in the language in force.
    void retranslate();
    void showAbout();
    // Menu bar, client area and status bar at their natural sizes.
    QSize naturalSize() const;
    // Puts the client area in a scroll area, once.
    void scrollClient();

    MessageSink &m_messages;
    QString m_homeDir;
    ClientArea *m_client = nullptr;
    QScrollArea *m_scroll = nullptr; // only on a screen too small for the client area
    QMenu *m_fileMenu = nullptr;
    QMenu *m_viewMenu = nullptr;
    QMenu *m_toolsMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    QAction *m_quitAction = nullptr;
    QAction *m_aboutAction = nullptr;
};
