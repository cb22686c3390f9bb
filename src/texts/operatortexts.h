// Every text the program puts in front of the operator in a box or a title bar, in one place, so
// that wording stays consistent. Each is looked up in the language in force when it is asked for
// (Qt Linguist context "OperatorTexts"); the Chinese is the source.
// Widget-free: the link reports a closed port with a text from here.
#pragma once

#include "messages.h"

namespace texts {

// The title of every box that has none of its own.
QString programTitle();
QString windowCaption();

// Port settings.
OperatorMessage closedPort();
OperatorMessage choosePort();
OperatorMessage portInUse();
OperatorMessage settingsSaved();
OperatorMessage settingsNotSaved();

// The boxes a send takes its bytes from.
OperatorMessage stationRefused();
OperatorMessage functionRefused();
OperatorMessage dataLengthRefused();
OperatorMessage startRefused();
OperatorMessage dataLengthRange();
OperatorMessage periodRefused();
OperatorMessage periodRange();

// Parameters and calibration.
OperatorMessage valueRefused();
OperatorMessage divisorZero();

// Address change.
OperatorMessage oldAddressRefused();
OperatorMessage newAddressRefused();
OperatorMessage addressZero();
OperatorMessage addressRange();

// Menu bar and about box.
QString fileMenu();
QString viewMenu();
QString toolsMenu();
QString helpMenu();
QString quitAction();
QString aboutAction();
// version: the program's version; homeDir: where comm.set and the options live.
OperatorMessage about(const QString &version, const QString &homeDir);

} // namespace texts
