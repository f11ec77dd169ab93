/*
 * Cuts markdown text into a title, a details grid and body blocks, working line by line with
 * regular expressions instead of a full markdown parser. parseDocument peels the title and the
 * leading bold label lines off the top and gives the rest to parseBlocks, which passes each run of
 * pipe lines to buildTable, and that takes its cells from tableRows. The sanitizing functions are
 * separate passes over plain text; parseDocument calls none of them. The only state kept between
 * calls is the compiled patterns, which are constant.
 */
#include "kit/documents/markdown_document.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kit::documents {

namespace {

const QRegularExpression &headingPattern() {
  static const QRegularExpression re(u"^(#{1,6})\\s+(.*)$"_s);
  return re;
}

// The colon must stand inside the bold marks: "**Date:** 5 May" gives "Date" and "5 May", while
// "**Date**: 5 May" does not match. The value may be empty.
const QRegularExpression &keyValuePattern() {
  static const QRegularExpression re(u"^\\*\\*(.+?):\\*\\*\\s*(.*)$"_s);
  return re;
}

const QRegularExpression &tableSeparatorPattern() {
  static const QRegularExpression re(u"^\\|[\\s:|-]+\\|$"_s);
  return re;
}

// Removes single stars too, unlike stripInlineMarkers, which takes out only "**" pairs.
QString withoutStars(QString text) { return text.remove(u'*').trimmed(); }

// Splits on "\n" after turning Windows line ends into plain ones.
QStringList linesOf(const QString &text) {
  QString t = text;
  t.replace(u"\r\n"_s, u"\n"_s);
  return t.split(u'\n');
}

}  // namespace

// The offer is matched in any letter case and only at the end, together with the line breaks
// before it. Trailing white space is cut even when there is no offer.
QString stripChatOnlyTail(const QString &text) {
  static const QRegularExpression tail(u"\\n*ask me if you need more information\\.?\\s*$"_s,
                                       QRegularExpression::CaseInsensitiveOption);
  QString out = text;
  out.remove(tail);
  qsizetype end = out.size();
  while (end > 0 && out.at(end - 1).isSpace()) --end;
  out.truncate(end);
  return out;
}

QString sanitizeForPdf(const QString &text) {
  QString out = text;
  out.replace(u"\u20A6"_s, u"NGN "_s);
  out.replace(QChar(0x2018), u'\'').replace(QChar(0x2019), u'\'');
  out.replace(QChar(0x201C), u'"').replace(QChar(0x201D), u'"');
  out.replace(QChar(0x2013), u'-').replace(QChar(0x2014), u'-');
  out.replace(u"\u2026"_s, u"..."_s);
  // When this runs before parseBlocks, a line such as "• Rent" becomes "- Rent" and is then read
  // as a list item.
  out.replace(QChar(0x2022), u'-');
  return out;
}

QString sanitizeForExport(const QString &text) {
  static const QRegularExpression border(u"^\\+[-+]+\\+$"_s);
  static const QRegularExpression rule(u"^[-*_]{3,}$"_s);
  QStringList kept;
  // The offer is stripped from the whole text first, because its pattern is anchored to the end
  // and cannot be tested line by line.
  for (const QString &line : linesOf(stripChatOnlyTail(text))) {
    const QString t = line.trimmed();
    // Only a bare fence is dropped; one that names a language stays. The tests use the trimmed
    // line, but kept lines hold their indentation.
    if (t == u"```"_s || border.match(t).hasMatch() || rule.match(t).hasMatch()) continue;
    kept << line;
  }
  return kept.join(u'\n');
}

QString stripInlineMarkers(const QString &text) {
  QString out = text;
  return out.remove(u"**"_s);
}

ParsedDocument parseDocument(const QString &text) {
  static const QRegularExpression listItem(u"^[-*]\\s"_s);
  static const QRegularExpression capital(u"[A-Z]"_s);
  ParsedDocument doc;
  const QStringList lines = linesOf(text);
  qsizetype start = 0;
  while (start < lines.size() && lines.at(start).trimmed().isEmpty()) ++start;

  if (start < lines.size()) {
    const QString candidate = lines.at(start).trimmed();
    const QRegularExpressionMatch heading = headingPattern().match(candidate);
    // A heading of level 3 or deeper is not taken as the title; it stays in the body as an
    // ordinary heading block.
    if (heading.hasMatch() && heading.capturedLength(1) <= 2) {
      doc.title = withoutStars(heading.captured(2));
      ++start;
    } else if (!candidate.isEmpty() && candidate.size() < 60 && candidate == candidate.toUpper() &&
               capital.match(candidate).hasMatch() && !candidate.startsWith(u'|')) {
      // Without a heading, a short line in capitals serves as the title: "INVOICE 12" does, "12"
      // has no letter and does not. A list item in capitals is left to the body.
      if (!listItem.match(candidate).hasMatch()) {
        doc.title = candidate;
        ++start;
      }
    }
  }
  while (start < lines.size() && lines.at(start).trimmed().isEmpty()) ++start;

  QList<QPair<QString, QString>> pairs;
  qsizetype end = start;
  // Blank lines between pairs are skipped; the first other line ends the grid, and `end` then
  // points at it.
  for (; end < lines.size(); ++end) {
    const QString t = lines.at(end).trimmed();
    if (t.isEmpty()) continue;
    const QRegularExpressionMatch kv = keyValuePattern().match(t);
    if (!kv.hasMatch()) break;
    pairs.append({kv.captured(1).trimmed(), stripInlineMarkers(kv.captured(2).trimmed())});
  }
  qsizetype bodyStart = start;
  if (pairs.size() >= 2) {
    doc.info = pairs;
    bodyStart = end;
  }
  doc.blocks = parseBlocks(lines.mid(bodyStart).join(u'\n'));
  return doc;
}

QList<QStringList> tableRows(const QStringList &lines) {
  QList<QStringList> rows;
  for (const QString &raw : lines) {
    const QString line = raw.trimmed();
    if (tableSeparatorPattern().match(line).hasMatch()) continue;
    QStringList cells = line.split(u'|');
    // The outer pipes leave an empty piece at each end: "| a | b |" splits into four pieces, of
    // which the middle two are the cells.
    if (cells.size() > 2) {
      cells.removeFirst();
      cells.removeLast();
    }
    for (QString &cell : cells) cell = stripInlineMarkers(cell.trimmed());
    if (!cells.isEmpty()) rows << cells;
  }
  return rows;
}

// The first row becomes the header and fixes the width. `*table` is written only on success, so it
// is untouched when the result is false.
bool buildTable(const QStringList &lines, DocumentBlock *table) {
  static const QRegularExpression totalPattern(u"total|amount due|grand total"_s,
                                               QRegularExpression::CaseInsensitiveOption);
  const QList<QStringList> rows = tableRows(lines);
  if (rows.isEmpty()) return false;
  DocumentBlock block;
  block.kind = DocumentBlock::Kind::table;
  block.header = rows.first();
  const qsizetype width = block.header.size();
  for (qsizetype i = 1; i < rows.size(); ++i) {
    // Longer rows are cut and shorter ones padded with empty cells; the weight loop below indexes
    // every row by header column and relies on this.
    QStringList row = rows.at(i).mid(0, width);
    while (row.size() < width) row << QString();
    block.rows << row;
  }
  // Only the first cell of the last body row decides this, so a total in the middle of the table
  // sets nothing.
  if (!block.rows.isEmpty() && !block.rows.last().isEmpty() &&
      totalPattern.match(block.rows.last().first()).hasMatch())
    block.totalRow = true;
  for (qsizetype c = 0; c < width; ++c) {
    qsizetype longest = block.header.at(c).size();
    for (const QStringList &row : std::as_const(block.rows)) longest = std::max(longest, row.at(c).size());
    // The weight is the longest cell's character count kept within bounds: 5 gives 12, 25 stays 25
    // and 90 gives 40.
    block.weights << int(std::clamp<qsizetype>(longest, 12, 40));
  }
  *table = block;
  return true;
}

// Paragraph lines gather in `paragraph` until another kind of line or a blank one ends them. Each
// branch must call endParagraph before adding its own block, or the blocks would come out of
// order, and must move `i` forward, or the loop would not end.
QList<DocumentBlock> parseBlocks(const QString &body) {
  static const QRegularExpression bullet(u"^[-*]\\s+"_s);
  static const QRegularExpression numbered(u"^\\d+[.)]\\s+"_s);
  static const QRegularExpression payment(u"payment|how to pay"_s, QRegularExpression::CaseInsensitiveOption);
  QList<DocumentBlock> blocks;
  QStringList paragraph;
  const auto endParagraph = [&] {
    if (paragraph.isEmpty()) return;
    DocumentBlock block;
    block.kind = DocumentBlock::Kind::paragraph;
    block.text = paragraph.join(u' ');
    blocks << block;
    paragraph.clear();
  };
  // A run of lines matching `marker` from `i` on, each without its marker; `i` ends after the run.
  const auto listItems = [](const QStringList &lines, qsizetype &i, const QRegularExpression &marker) {
    QStringList items;
    while (i < lines.size() && marker.match(lines.at(i).trimmed()).hasMatch()) {
      // The marker is anchored to the line start, so "- a - b" becomes "a - b". Trimming first
      // puts indented items in the same flat list.
      items << lines.at(i).trimmed().remove(marker);
      ++i;
    }
    return items;
  };

  const QStringList lines = body.split(u'\n');
  qsizetype i = 0;
  while (i < lines.size()) {
    const QString line = lines.at(i).trimmed();
    if (line.isEmpty()) {
      endParagraph();
      ++i;
      continue;
    }
    const QRegularExpressionMatch heading = headingPattern().match(line);
    if (heading.hasMatch()) {
      endParagraph();
      DocumentBlock block;
      block.text = withoutStars(heading.captured(2));
      // A heading that mentions payment becomes a banner, and its level stays 0.
      if (payment.match(block.text).hasMatch()) {
        block.kind = DocumentBlock::Kind::sectionBanner;
      } else {
        block.kind = DocumentBlock::Kind::heading;
        block.level = int(heading.capturedLength(1));
      }
      blocks << block;
      ++i;
      continue;
    }
    if (line.startsWith(u'|')) {
      endParagraph();
      QStringList tableLines;
      while (i < lines.size() && lines.at(i).trimmed().startsWith(u'|')) tableLines << lines.at(i++).trimmed();
      DocumentBlock table;
      // A run holding nothing but separator lines yields no rows and leaves no block.
      if (buildTable(tableLines, &table)) blocks << table;
      continue;
    }
    if (bullet.match(line).hasMatch()) {
      endParagraph();
      DocumentBlock block;
      block.kind = DocumentBlock::Kind::bulletList;
      block.items = listItems(lines, i, bullet);
      blocks << block;
      continue;
    }
    if (numbered.match(line).hasMatch()) {
      endParagraph();
      DocumentBlock block;
      block.kind = DocumentBlock::Kind::numberedList;
      block.items = listItems(lines, i, numbered);
      blocks << block;
      continue;
    }
    paragraph << line;
    ++i;
  }
  // Writes the paragraph that runs up to the last line, which no later line has ended.
  endParagraph();
  return blocks;
}

}  // namespace kit::documents
