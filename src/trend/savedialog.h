// The seam through which the recording and the trend window ask where to save a file: the program
// shows a save dialog, tests answer with a path of their own and never open one.
#pragma once

#include <QString>

class QWidget;

class SaveDialog
{
public:
    virtual ~SaveDialog() = default;
    // The chosen path, or an empty string when the operator cancelled.
    virtual QString chooseSaveFile(QWidget *parent, const QString &title, const QString &suggestedPath,
                                   const QString &filter) = 0;
};

class FileSaveDialog : public SaveDialog
{
public:
    QString chooseSaveFile(QWidget *parent, const QString &title, const QString &suggestedPath,
                           const QString &filter) override;
};

// suggestedName in the operator's documents folder (the home folder when there is none).
QString inDocumentsFolder(const QString &suggestedName);
