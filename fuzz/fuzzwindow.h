// The offscreen application and the one window the window targets share across inputs: built once,
// and put back to its start-up state before each input so that an input replays the same way alone.
#pragma once

#include "fuzzcheck.h"
#include "windowfixture.h"

#include <QHash>
#include <QString>

namespace fuzzwindow {

// The application (offscreen) and the window over the fake serial link; from LLVMFuzzerInitialize.
void start(int *argc, char ***argv);

// The window with every box back to its start-up text, the link state and the monitor as start-up
// left them, the port open and writing, no frames or messages recorded.
WindowFixture &fresh();

// Every line edit of the window by name, with its text.
QHash<QString, QString> boxTexts(WindowFixture &f);

// The monitor's text of a request ("01 03 ... 0B ") and of an answer (" 01 03 ... D9").
QString requestHex(const QByteArray &frame);
QString answerHex(const QByteArray &answer);

} // namespace fuzzwindow
