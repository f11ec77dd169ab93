#pragma once
// Picking documents from the disk through the desktop's open dialog.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct PickedDocument {
  QString name;
  QString extension;  // lower case; "bin" when the name has none
  QByteArray bytes;   // empty when they are read later (readPickedBytes)
  qint64 size = 0;
  QString path;       // only for documents whose bytes are read later

  bool operator==(const PickedDocument &) const = default;
};

// The lower-cased part of `name` after its last ".", "bin" when there is none or nothing follows it.
QString documentExtension(const QString &name);

// Several files of the given extensions, each with its bytes; empty when cancelled. Throws
// kit::UserError "Could not read <name>." when a picked file cannot be read.
QList<PickedDocument> pickDocuments(const QStringList &extensions);

// Several files of the usual document and picture types, with their paths and without their bytes.
QList<PickedDocument> pickDocumentsLazy();

// The document's bytes, read from its path when they were left for later. Throws FileSystemError.
QByteArray readPickedBytes(const PickedDocument &document);
