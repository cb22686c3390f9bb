// The operator's texts of the bus listener window (工具 → 总线监听), in one catalogue for Qt
// Linguist. The outcome words of its table are the traffic log's own.
#pragma once

#include "captions.h"
#include "messages.h"

#include <QString>

namespace listentexts {

// The menu item keeps its caption (captions.h), so that it follows a change of language.
Caption menuAction();
QString title();
QString port();
QString portExample();
QString baudRate();
QString answerTimeout();
QString start();
QString stop();
QString saveCapture();
// The plain line that says what the window does not do.
QString listensOnly();

QString addressColumn();
QString requestsColumn();
QString answersColumn();
QString responseColumn(); // last / mean / max
QString moistureColumn();
QString temperatureColumn();

QString listening(const QString &device, int baudRate);
QString stopped();
QString portLost(const QString &device);
OperatorMessage cannotOpen(const QString &device, const QString &reason);
OperatorMessage portOfTheWindow(const QString &device);
OperatorMessage noPort();
QString captureTitle();
QString captureSaved(int frames, const QString &path);
OperatorMessage captureFailed(const QString &path, const QString &reason);

} // namespace listentexts
