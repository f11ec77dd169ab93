#pragma once
// An assistant answer cut into the pieces that ordinary markdown drawing handles badly: a title banner
// for a leading level-1 heading, blocks of letter and memo fields ("To:", "From:", ...) and pipe tables;
// everything else stays markdown text.

#include <QList>
#include <QString>
#include <QStringList>

struct KesuAnswerPart {
  QString kind;             // "text", "title", "fields" or "table"
  QString text;             // "text" and "title"
  QStringList header;       // "table"
  QList<QStringList> rows;  // "fields": [label, value] pairs; "table": rows as wide as the header

  bool operator==(const KesuAnswerPart &) const = default;
};

// The parts of an answer already repaired by formatTalvikMarkdown.
QList<KesuAnswerPart> kesuAnswerParts(const QString &text);

// The cells of one pipe-table line; an escaped bar "\|" stays a plain bar inside its cell.
QStringList kesuCells(const QString &line);

// Drops the closing offer and repairs an answer that arrived flattened onto one line.
QString formatTalvikMarkdown(const QString &text);
