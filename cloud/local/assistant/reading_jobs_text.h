#pragma once
// The reading jobs' own computations, without programs or the store: a file out of a zip (a Word
// document is one), the text of a Word document's XML, the statistics of a CSV table, and the
// extractive key points of a text.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace cloud::local::assistant {

// The entry `name` of the zip archive `zip`, inflated; none when there is no such entry, the archive is
// damaged, or the entry would pass `maxBytes`.
std::optional<QByteArray> zipEntry(const QByteArray &zip, const QString &name, qint64 maxBytes);

// The names of the zip archive's entries, in order; empty for a damaged archive.
QStringList zipNames(const QByteArray &zip);

// The text of word/document.xml: one line per paragraph, tabs and breaks kept.
QString wordDocumentText(const QByteArray &documentXml);

struct CsvColumn {
  QString name;
  qint64 count = 0;  // cells that are not empty
  bool numeric = false;  // every non-empty cell is a number
  double min = 0;
  double max = 0;
  double mean = 0;
  QList<std::pair<QString, qint64>> common;  // the most common values, most frequent first (up to 3)
};

struct CsvSummary {
  qint64 rows = 0;  // below the header
  QList<CsvColumn> columns;
};

// Reads `csv` (the first line names the columns; quoted cells may hold commas, quotes and lines; a
// header of ";" or tab separators is followed).
CsvSummary csvSummary(const QByteArray &csv);
// The summary's key points: one line per column.
QStringList csvKeyPoints(const CsvSummary &summary);

// Up to `count` sentences of `text` that carry most of it (by how often their words occur in the whole
// text, more when they share words with `prompt`), in the order the text has them.
QStringList keyPoints(const QString &text, const QString &prompt, int count);

// The number of words of `text`.
int wordCount(const QString &text);

}  // namespace cloud::local::assistant
