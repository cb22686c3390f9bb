// The dialogs the traffic features open, behind one seam: the program shows real dialogs, tests
// answer them without a window ever opening.
#pragma once

#include "tooloptions.h"

#include <QString>
#include <optional>

class QWidget;

// fileName in the user's documents folder (the home folder where there is none): where the save
// dialogs start.
QString inDocuments(const QString &fileName);

class TrafficDialogs
{
public:
    virtual ~TrafficDialogs() = default;
    // The edited options, or nothing when the operator cancelled.
    virtual std::optional<ToolOptions> editOptions(QWidget *parent, const ToolOptions &options) = 0;
    // A CSV file to write, or an empty path when the operator cancelled.
    virtual QString saveCsvPath(QWidget *parent, const QString &title, const QString &suggested) = 0;
};

class ModalTrafficDialogs : public TrafficDialogs
{
public:
    std::optional<ToolOptions> editOptions(QWidget *parent, const ToolOptions &options) override;
    QString saveCsvPath(QWidget *parent, const QString &title, const QString &suggested) override;
};
