#pragma once
// One file read as the assistant reads files, in a reading job or sent inside a chat message: PDF text
// by pdftotext, Word documents from their XML, pictures by tesseract, CSV tables by their columns,
// plain text as it is; then the sentences that carry most of it, preferring those that share words with
// the request.

#include <QList>
#include <QString>
#include <QStringList>

#include "kit/task.h"

namespace cloud::local::assistant {

struct FileReading {
  QString facts;  // "PDF, 2 pages, 310 words."
  QStringList points;
  QString problem;  // why it could not be read; empty when it was
  qint64 tokens = 0;  // what reading it counts against the allowance
};

// Reads the file at `local` as the kind its `name`'s extension says.
kit::Task<FileReading> readFile(QString local, QString name, QString prompt);

// The answer in markdown: each file under its name, with what was found or why it was not read.
QString readingAnswer(const QStringList &names, const QList<FileReading> &readings);

// The part of a name after its last ".", in lower case; the whole name without one.
QString extensionOf(const QString &name);

}  // namespace cloud::local::assistant
