// Where the field logger's outputs are made from the settings its configuration gives: the one
// place that knows every kind of output.
#pragma once

#include "outputsettings.h"
#include "readingsink.h"

#include <memory>
#include <vector>

namespace cli {

using Sinks = std::vector<std::unique_ptr<fieldlog::ReadingSink>>;

// Every output the settings ask for, opened; nothing, with error saying which and why, when one
// cannot be made.
Sinks makeSinks(const fieldlog::OutputSettings &settings, QString *error);

} // namespace cli
