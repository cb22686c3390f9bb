/*
 * Asks for a save path with Qt's file dialog and builds suggested paths in the documents folder.
 */
#include "savedialog.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

QString FileSaveDialog::chooseSaveFile(QWidget *parent, const QString &title, const QString &suggestedPath,
                                       const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, title, suggestedPath, filter);
}

QString inDocumentsFolder(const QString &suggestedName)
{
    // Qt returns an empty string when it cannot determine the location.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir(folder).filePath(suggestedName);
}
