#pragma once
// The product's own downloads folder: saving into it under names that never overwrite what is there,
// and saving or sharing pictures from a web address.

#include <QByteArray>
#include <QString>

#include "kit/task.h"

// The person's downloads folder followed by "Talvik", created when missing. Throws FileSystemError.
QString talvikDownloadsFolder();

struct SaveToTalvikFolderOptions {
  QByteArray bytes{};  // what to write, unless a source is given
  QString source{};    // a file to copy instead
};

// Saves under a safe, free form of `fileName` ("talvik-download" when blank), remembers the file for
// the "saved" snack bar and returns the full path written. Throws FileSystemError.
QString saveToTalvikFolder(const QString &fileName, const SaveToTalvikFolderOptions &options);

// Downloads the picture (40 s at most) and saves it as "talvik-<millis>.png" or ".jpg". Throws
// kit::UserError "Could not download the picture.", kit::TimeoutError, FileSystemError.
kit::Task<void> savePhotoFromUrl(QString address);
// Downloads the picture and offers it to the share sheet (desktop_share.h); the desktop's share takes no
// text.
kit::Task<void> sharePhotoFromUrl(QString address, QString text);
