// Every text the program puts in front of the operator in a box or a title bar, in one place, so
// that wording stays consistent and the set can later go through Qt Linguist as one catalogue.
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

} // namespace texts
