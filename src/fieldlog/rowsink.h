// The field logger's rows for people and scripts: CSV or JSON Lines, one row per poll with the time,
// the bus, the sensor and the outcome beside the values, to standard output or a file, flushed per
// row. The columns are kt-sensor read's with bus, name and outcome added.
#pragma once

#include "outputsettings.h"
#include "readingsink.h"
#include "resultwriter.h"

namespace fieldlog {

class RowSink : public ReadingSink
{
public:
    explicit RowSink(const RowOutput &output);

    // Opens the file the output names (appending); standard output needs nothing opened.
    bool open(QString *error);

    void write(const FieldReading &reading) override;
    QString problem() const override { return m_loss.problem(); }

private:
    RowOutput m_output;
    ResultWriter m_writer;
    Record m_row; // its keys built once, its values replaced for every poll
    RowLoss m_loss;
};

} // namespace fieldlog
