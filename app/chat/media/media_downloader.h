#pragma once
// Chat attachments fetched through the backend (never straight from the file store) into a private
// temporary folder, then kept in the product's downloads folder or handed to the share sheet. A
// received file is only ever written, under a cleaned name and never executable: nothing here opens
// or runs it. Failures are kit::UserError sentences (a failed copy passes the FileSystemError on).

#include <QRect>
#include <QString>

#include "kit/task.h"

class MediaDownloader {
 public:
  // "talvik_downloads" in the system's temporary folder, private to the user; created when missing.
  static QString temporaryFolder();
  // The name trimmed, \ / : * ? " < > | (and control characters) as "_"; "talvik-file" when blank.
  static QString safeName(const QString &fileName);

  // Saves the attachment of the message into the downloads folder; returns the path written.
  static kit::Task<QString> downloadSharedMedia(QString chatId, QString fileName, QString messageId);
  // Hands the attachment to the share sheet with the app's caption. The temporary copy stays for the
  // receiving program and goes with a later clean-up.
  static kit::Task<void> shareMediaExternally(QString chatId, QString fileName, QString messageId);

  // Deletes plain files of the temporary folder last changed more than 10 minutes ago; errors ignored.
  static void cleanupStaleTempFiles();
  // 1 by 1 logical pixels at the centre of the first window; empty without one.
  static QRect sharePopoverOrigin();

 private:
  static kit::Task<QString> fetchToFileViaBackend(QString chatId, QString safeName, QString messageId);
};
