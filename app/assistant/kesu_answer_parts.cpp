/*
 * Repairs the markdown of an answer and cuts it into parts for drawing. formatTalvikMarkdown()
 * runs first, since kesuAnswerParts() works line by line and finds no tables or fields in
 * flattened text. The splitter walks the lines once, collecting plain ones in a buffer that is
 * flushed before a fields or table part, so the parts keep the order of the answer.
 */
#include "app/assistant/kesu_answer_parts.h"

#include <QRegularExpression>

#include "kit/documents/markdown_document.h"

using namespace Qt::StringLiterals;

namespace {

const QRegularExpression &kesuMemoField() {
  static const QRegularExpression re(
      u"^\\s*\\*{0,2}(To|From|Date|Re|Subject|Ref|Reference|Cc|Attention|Through|Venue)\\s*:\\*{0,2}\\s*(.+?)\\s*$"_s,
      QRegularExpression::CaseInsensitiveOption);
  return re;
}

// Asks for two or more dashes per column, with optional colons. A bare "---" matches too, so the
// caller also checks that the line above starts with a bar.
const QRegularExpression &kesuTableSeparator() {
  static const QRegularExpression re(u"^\\s*\\|?\\s*:?-{2,}:?\\s*(\\|\\s*:?-{2,}:?\\s*)*\\|?\\s*$"_s);
  return re;
}

}  // namespace

QString formatTalvikMarkdown(const QString &text) {
  QString t = kit::documents::stripChatOnlyTail(text);
  t.replace(u"\r\n"_s, u"\n"_s);
  // Trimmed before the test below, as a trailing line break alone would make a flattened answer
  // look laid out.
  t = t.trimmed();
  if (!t.contains(u'\n')) {
    static const QRegularExpression heading(u"([^\\n])\\s+(#{1,6}\\s+)"_s);
    static const QRegularExpression starBullet(u"([^\\n])\\s+\\*\\s+(?=[A-Z0-9*])"_s);
    static const QRegularExpression numberedItem(u"([^\\n])\\s+(\\d+\\.\\s+)"_s);
    static const QRegularExpression numberedLine(u"^\\s*\\d+\\.?\\s+"_s, QRegularExpression::MultilineOption);
    static const QRegularExpression boldLabel(u"([^\\n])\\s+(\\*\\*[A-Z][^*]{2,80}:\\*\\*)"_s);
    static const QRegularExpression loneMarker(u"^\\s*[-*]\\s*$(?:\\n+)?"_s, QRegularExpression::MultilineOption);
    t.replace(heading, u"\\1\n\n\\2"_s);
    t.replace(starBullet, u"\\1\n- "_s);
    // Numbers become bullets: "Buy: 1. Rice 2. Beans" turns into "Buy:", "- Rice" and "- Beans",
    // with blank lines between.
    t.replace(numberedItem, u"\\1\n\n- "_s);
    // Catches a number that opens the text, which the rule above misses because it needs a
    // character before it.
    t.replace(numberedLine, u"- "_s);
    // A bold label starts a paragraph, unless it follows a list marker.
    QString relabelled;
    qsizetype at = 0;
    for (auto it = boldLabel.globalMatch(t); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      relabelled += t.mid(at, m.capturedStart() - at);
      const QString before = m.captured(1);
      // In "- **Cost:** low" the character before the label is the marker, so the match is kept
      // whole and the bullet is not torn from its label.
      relabelled += (before == u"*"_s || before == u"-"_s) ? m.captured(0) : before + u"\n\n"_s + m.captured(2);
      at = m.capturedEnd();
    }
    relabelled += t.mid(at);
    t = relabelled;
    t.remove(loneMarker);
  }
  static const QRegularExpression breaks(u"\\n{3,}"_s);
  t.replace(breaks, u"\n\n"_s);
  return t;
}

QStringList kesuCells(const QString &line) {
  QString t = line.trimmed();
  if (t.startsWith(u'|')) t.remove(0, 1);
  if (t.endsWith(u'|') && !t.endsWith(u"\\|"_s)) t.chop(1);
  // Escaped bars hide behind a null character while the line is split: "| a \| b | c |" gives "a |
  // b" and "c".
  t.replace(u"\\|"_s, QString(QChar(0)));
  QStringList cells = t.split(u'|');
  for (QString &cell : cells) {
    cell.replace(QChar(0), u'|');
    cell.remove(u"**"_s).remove(u"__"_s).remove(u'`');
    cell = cell.trimmed();
  }
  return cells;
}

QList<KesuAnswerPart> kesuAnswerParts(const QString &text) {
  static const QRegularExpression titleTest(u"^#\\s+\\S"_s);
  static const QRegularExpression titleMarker(u"^#\\s+"_s);
  const QStringList lines = text.split(u'\n');
  QList<KesuAnswerPart> parts;
  qsizetype i = 0;
  qsizetype first = 0;
  while (first < lines.size() && lines.at(first).trimmed().isEmpty()) ++first;
  if (first < lines.size() && titleTest.match(lines.at(first).trimmed()).hasMatch()) {
    QString title = lines.at(first).trimmed();
    title.remove(titleMarker).remove(u"**"_s);
    parts.append({u"title"_s, title, {}, {}});
    i = first + 1;
  }

  QStringList buffer;
  const auto flush = [&] {
    if (buffer.isEmpty()) return;
    parts.append({u"text"_s, buffer.join(u'\n'), {}, {}});
    buffer.clear();
  };
  // Inside a code fence, bars and "To:" lines stay text. A fence that is never closed keeps the
  // rest as text.
  bool fence = false;
  while (i < lines.size()) {
    const QString &line = lines.at(i);
    if (line.trimmed().startsWith(u"```"_s)) {
      fence = !fence;
      buffer << line;
      ++i;
      continue;
    }
    if (fence) {
      buffer << line;
      ++i;
      continue;
    }
    // Two field lines in a row are needed, so a lone "Date: Monday" in prose stays text.
    if (kesuMemoField().match(line).hasMatch() && i + 1 < lines.size() &&
        kesuMemoField().match(lines.at(i + 1)).hasMatch()) {
      flush();
      KesuAnswerPart fields{u"fields"_s, {}, {}, {}};
      for (; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = kesuMemoField().match(lines.at(i));
        if (!m.hasMatch()) break;
        fields.rows.append({m.captured(1).toUpper(), m.captured(2).remove(u"**"_s)});
      }
      parts << fields;
      continue;
    }
    if (line.trimmed().startsWith(u'|') && i + 1 < lines.size() && kesuTableSeparator().match(lines.at(i + 1)).hasMatch()) {
      flush();
      KesuAnswerPart table{u"table"_s, {}, kesuCells(line), {}};
      const qsizetype width = table.header.size();
      for (i += 2; i < lines.size() && lines.at(i).trimmed().startsWith(u'|'); ++i) {
        const QStringList cells = kesuCells(lines.at(i));
        QStringList row = cells.mid(0, width);
        while (row.size() < width) row << QString();
        // Surplus cells are joined into the last column: under two headers, a, b, c becomes "a"
        // and "b | c".
        if (cells.size() > width && width >= 1) row.last() = cells.mid(width - 1).join(u" | "_s);
        table.rows << row;
      }
      parts << table;
      continue;
    }
    buffer << line;
    ++i;
  }
  flush();
  return parts;
}
