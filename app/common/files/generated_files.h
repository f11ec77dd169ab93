#pragma once
// Files the program made (PDF, Word and slide exports, pictures): shared through the export folder,
// saved into the downloads folder, and the PDF preview the desktop does not have.

#include <QByteArray>
#include <QString>

// The temporary folder followed by "talvik_exports".
QString talvikExportFolder();

// Removes the export folder's files last changed more than 10 minutes ago; never fails.
void cleanupStaleExportFiles();

// Writes the bytes into the export folder and offers the file to the share sheet (desktop_share.h).
// Throws FileSystemError.
void shareGeneratedFileBytes(const QByteArray &bytes, const QString &fileName);

// saveToTalvikFolder with the bytes ("talvik-file" when the name is blank).
void saveGeneratedFileBytes(const QByteArray &bytes, const QString &fileName);

// Always false on the desktop, so callers take their other path.
bool openPdfPreview(const QByteArray &bytes, const QString &fileName);
