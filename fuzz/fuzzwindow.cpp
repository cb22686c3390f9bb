#include "fuzzwindow.h"

#include "observationpanel.h"
#include "requeststate.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QList>
#include <QPair>
#include <QPlainTextEdit>
#include <QPointer>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzzwindow {

namespace {
QApplication *app = nullptr;
WindowFixture *fixture = nullptr;
QList<QPair<QPointer<QLineEdit>, QString>> startTexts;
RequestState startState;
int startThreshold = 0;
std::string homeDir;

// A run that ends normally leaves no home directory behind. Only the directory goes: by the time
// exit handlers run, Qt's own statics may be gone, so the window and the application stay alive.
void removeHome()
{
    std::error_code ignored;
    std::filesystem::remove_all(homeDir, ignored);
}
} // namespace

void start(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = new QApplication(*argc, *argv);
    fixture = new WindowFixture;
    for (QLineEdit *box : fixture->window().findChildren<QLineEdit *>())
        startTexts.append({box, box->text()});
    startState = fixture->state();
    startThreshold = fixture->serial.expected();
    FUZZ_CHECK(fixture->serial.isOpen());
    homeDir = QFile::encodeName(fixture->home()).toStdString();
    std::atexit(removeHome);
}

WindowFixture &fresh()
{
    WindowFixture &f = *fixture;
    f.window().observationPanel()->stopLoop();
    // No event loop runs between inputs; what the widgets posted (the scroll bars' queued range
    // changes, above all) would pile up without end.
    QCoreApplication::processEvents();
    for (const auto &[box, text] : std::as_const(startTexts))
        box->setText(text);
    f.find<QPlainTextEdit>(QStringLiteral("txtState"))->clear();
    f.serial.refuseWrites = false;
    if (!f.serial.isOpen())
        f.serial.open(f.serial.settings());
    f.serial.discardInput();
    f.serial.expect(startThreshold);
    f.serial.written.clear();
    f.messages.shown.clear();
    f.state() = startState;
    return f;
}

QHash<QString, QString> boxTexts(WindowFixture &f)
{
    QHash<QString, QString> texts;
    for (const QLineEdit *box : f.window().findChildren<QLineEdit *>()) {
        // The combo boxes' own line edits have no name and nothing here changes them.
        if (!box->objectName().isEmpty())
            texts.insert(box->objectName(), box->text());
    }
    return texts;
}

QString requestHex(const QByteArray &frame)
{
    QString text;
    for (const char c : frame)
        text += QString::asprintf("%02X ", unsigned(quint8(c)));
    return text;
}

QString answerHex(const QByteArray &answer)
{
    QString text;
    for (const char c : answer)
        text += QString::asprintf(" %02X", unsigned(quint8(c)));
    return text;
}

} // namespace fuzzwindow
