#pragma once
// The desktop's form of the share sheet: a copy of the file goes where the person chooses in a save
// dialog; without a dialog the file is put on the clipboard to paste elsewhere.

#include <QString>

// Throws FileSystemError when the copy cannot be written. Cancelling the dialog shares nothing.
void shareFile(const QString &path);
