/*
 * Runs the modal dialogs behind the TrafficDialogs interface and turns their results into plain
 * values, with cancelling told apart from a choice.
 */
#include "trafficdialogs.h"

#include "optionsdialog.h"
#include "trafficuitexts.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

QString inDocuments(const QString &fileName)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(fileName);
}

std::optional<ToolOptions> ModalTrafficDialogs::editOptions(QWidget *parent, const ToolOptions &options)
{
    // exec() only hides the dialog when it closes, so its widgets can still be read afterwards.
    OptionsDialog dialog(options, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.options();
}

QString ModalTrafficDialogs::saveCsvPath(QWidget *parent, const QString &title, const QString &suggested)
{
    return QFileDialog::getSaveFileName(parent, title, suggested, trafficuitexts::csvFilter());
}
