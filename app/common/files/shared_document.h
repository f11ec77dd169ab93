#pragma once
// Opening a document someone sent: fetched from the file store (or its address), written to the
// temporary folder and handed to the desktop.

#include <QString>

#include "kit/task.h"

// Documents of these types open in their default application; any other type is shown selected in
// its folder instead, so that a received file never runs as a program.
bool opensWithDefaultApplication(const QString &fileName);

// Bytes from `storagePath` (60 MiB at most) when given, else, or when that gives nothing, from
// `address`. Throws kit::UserError "Could not open document.", "Could not download document.",
// "Missing document.", the store's error when there is no address, kit::TimeoutError, FileSystemError.
kit::Task<void> openSharedDocument(QString address, QString fileName, QString storagePath);
