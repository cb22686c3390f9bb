// The operator's texts of the bus overview window (查看 → 总线总览), in one catalogue for Qt
// Linguist.
#pragma once

#include "captions.h"
#include "messages.h"

#include <QString>

namespace busoverviewtexts {

// The menu item keeps its caption (captions.h), so that it follows a change of language.
Caption menuAction();
QString title();
QString port(int number, qint32 baudRate);
QString addresses();
QString addressesExample();
QString answerTimeout();
QString interval();
QString start();
QString stop();

QString addressColumn();
QString nameColumn();
QString moistureColumn();
QString temperatureColumn();
QString outcomeColumn();
QString responseColumn();
QString requestsColumn();
QString failuresColumn();
QString hintColumn();

// Beside the outcome's hint of a sensor polled only now and then after failing in a row.
QString backingOff();

QString polling(int sensors);
QString stopped();
QString portLost();
OperatorMessage badAddresses(const QString &text);

} // namespace busoverviewtexts
