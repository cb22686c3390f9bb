// The operator's texts of the sensor scan dialog, in one catalogue for Qt Linguist.
#pragma once

#include "captions.h"

#include <QString>

namespace scantexts {

// The menu item keeps its caption (captions.h), so that it follows a change of language.
Caption menuAction();
QString title();
QString port(int number);
QString stepOne();
QString stepOneHint();
QString findRates();
QString stepTwo();
QString rate();
QString addressRange();
QString rangeTo();
QString findAddresses();
QString answerTimeout();
QString stop();
QString use();
QString close();
QString rateColumn();
QString addressColumn();
QString collided();
QString msLeft(qint64 ms);
QString foundCount(int count);
QString nothingFound();
QString stopped();

} // namespace scantexts
