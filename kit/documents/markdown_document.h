#pragma once
// The text side of the branded documents: the small markdown subset the assistant writes for letters,
// memos, invoices, quotations and proposals, cleaned for print and cut into a title, a details grid and
// body blocks. Anything outside the subset is kept as paragraph text.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace kit::documents {

struct DocumentBlock {
  enum class Kind { heading, sectionBanner, paragraph, bulletList, numberedList, table };
  Kind kind = Kind::paragraph;
  int level = 0;                 // heading: 1 to 6
  QString text;                  // heading, banner, paragraph (may hold "**" bold markers)
  QStringList items;             // bullet and numbered lists, markers removed
  QStringList header;            // table
  QList<QStringList> rows;       // table body, each exactly as wide as the header
  bool totalRow = false;         // the table's last body row is a total
  QList<int> weights;            // table: one width weight (12 to 40) per column

  bool operator==(const DocumentBlock &) const = default;
};

struct ParsedDocument {
  QString title;
  QList<QPair<QString, QString>> info;
  QList<DocumentBlock> blocks;
};

// Drops the assistant's closing offer ("ask me if you need more information") at the very end of a text.
QString stripChatOnlyTail(const QString &text);

// Typographic characters that the document fonts may lack, replaced by plain ones ("₦" becomes "NGN ").
QString sanitizeForPdf(const QString &text);

// Removes the closing offer, lone code fences, text-drawn table borders and horizontal rules.
QString sanitizeForExport(const QString &text);

ParsedDocument parseDocument(const QString &text);
QList<DocumentBlock> parseBlocks(const QString &body);

// The rows of cells of a run of pipe-table lines, separator lines dropped.
QList<QStringList> tableRows(const QStringList &lines);
// A table block of those lines, or nothing (false) when they hold no row.
bool buildTable(const QStringList &lines, DocumentBlock *table);

QString stripInlineMarkers(const QString &text);

}  // namespace kit::documents
