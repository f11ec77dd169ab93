/*
 * Pulls text out of zip archives and Word XML, sums up CSV tables column by column, and picks the
 * sentences that stand for a text. A Word document passes through zipEntry(), which finds the
 * entry in the central directory and unpacks it, and then wordDocumentText(); a table passes
 * through csvSummary() and then csvKeyPoints(). The functions share constant word lists and
 * patterns but no changing state, so no call depends on an earlier one. A damaged archive gives an
 * empty result.
 */
#include "cloud/local/assistant/reading_jobs_text.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

#include <zlib.h>

using namespace Qt::StringLiterals;

namespace cloud::local::assistant {

namespace {

// Reads a little-endian number from the last byte down, so that the first byte ends up lowest: 50
// 4B 05 06 gives 0x06054b50. It checks no bounds; the callers compare offsets with the archive's
// size first.
quint32 le(const QByteArray &b, qsizetype at, int width) {
  quint32 v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | quint8(b[at + i]);
  return v;
}

// Unpacks through a 64 KB buffer. `expected` is the archive's own claim and serves just to reserve
// room; the limit is tested on the bytes really produced, before they are appended, so an entry
// that swells past maxBytes gives no result, not a partial one.
std::optional<QByteArray> inflateRaw(const char *data, qsizetype size, qint64 expected, qint64 maxBytes) {
  z_stream s{};
  // Zip entries hold bare deflate data; negative window bits tell zlib not to look for its own
  // header and checksum.
  if (inflateInit2(&s, -MAX_WBITS) != Z_OK) return std::nullopt;
  QByteArray out;
  out.reserve(int(std::min<qint64>(std::max<qint64>(expected, 0), maxBytes)));
  s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
  s.avail_in = uInt(size);
  char chunk[64 * 1024];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    s.next_out = reinterpret_cast<Bytef *>(chunk);
    s.avail_out = sizeof chunk;
    rc = inflate(&s, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    const qsizetype produced = qsizetype(sizeof chunk - s.avail_out);
    if (out.size() + produced > maxBytes) {
      rc = Z_MEM_ERROR;
      break;
    }
    out.append(chunk, produced);
    if (produced == 0 && s.avail_in == 0 && rc != Z_STREAM_END) {
      rc = Z_DATA_ERROR;  // the data ended before the stream did
      break;
    }
  }
  inflateEnd(&s);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

const QSet<QString> &stopWords() {
  static const QSet<QString> words = [] {
    QSet<QString> s;
    for (const char *w :
         {"the", "and", "for", "are", "but", "not", "you", "all", "any", "can", "had", "her", "was", "one", "our", "out",
          "has", "have", "his", "how", "its", "may", "new", "now", "old", "see", "two", "who", "did", "get", "let", "say",
          "she", "too", "use", "that", "with", "this", "from", "they", "will", "would", "there", "their", "what", "about",
          "which", "when", "were", "been", "into", "than", "then", "them", "these", "those", "some", "such", "also",
          "more", "most", "other", "only", "over", "each", "very", "just", "your", "yours", "ours", "here", "where",
          "while", "shall", "should", "could", "must", "being", "does", "done", "because", "after", "before", "per",
          "his", "him", "off", "own", "same", "upon", "via", "yet"})
      s.insert(QString::fromLatin1(w));
    return s;
  }();
  return words;
}

// Repeats stay in the list, because keyPoints() counts them. Short words and stop words fall out:
// "The 3 cats saw 12 cats" gives cats, saw, cats.
QStringList wordsOf(const QString &text) {
  static const QRegularExpression word(u"[\\p{L}\\p{N}]+"_s);
  QStringList out;
  auto it = word.globalMatch(text);
  while (it.hasNext()) {
    const QString w = it.next().captured().toLower();
    if (w.size() >= 3 && !stopWords().contains(w)) out << w;
  }
  return out;
}

QString shortNumber(double v) {
  // The 1e15 bound keeps the conversion to qint64 in range. Other values get two decimals less
  // their trailing zeros: 2.50 becomes 2.5, and 0.001 goes from 0.00 to 0.
  if (std::abs(v - std::round(v)) < 1e-9 && std::abs(v) < 1e15) return QString::number(qint64(std::llround(v)));
  QString s = QString::number(v, 'f', 2);
  while (s.endsWith(u'0')) s.chop(1);
  if (s.endsWith(u'.')) s.chop(1);
  return s;
}

std::optional<double> numberIn(QString cell) {
  cell = cell.trimmed();
  static const QRegularExpression grouped(u"^[-+]?\\d{1,3}(,\\d{3})+(\\.\\d+)?$"_s);
  if (grouped.match(cell).hasMatch()) cell.remove(u',');
  bool ok = false;
  const double v = QLocale::c().toDouble(cell, &ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Splits the table in one pass. Within quotes, separators and line breaks are ordinary text and a
// doubled quote stands for one. `any` notes that a row has begun even if its cell is empty, so a
// line holding just a separator yields two empty cells while a blank line yields no row.
QList<QStringList> csvRows(const QString &text, QChar separator) {
  QList<QStringList> rows;
  QStringList row;
  QString cell;
  bool quoted = false;
  bool any = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (quoted) {
      if (c == u'"') {
        if (i + 1 < text.size() && text[i + 1] == u'"') {
          cell += u'"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        cell += c;
      }
      continue;
    }
    if (c == u'"') {
      quoted = true;
      any = true;
    } else if (c == separator) {
      row << cell;
      cell.clear();
      any = true;
    } else if (c == u'\n' || c == u'\r') {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      if (any || !cell.isEmpty()) {
        row << cell;
        rows << row;
      }
      row.clear();
      cell.clear();
      any = false;
    } else {
      cell += c;
      any = true;
    }
  }
  if (any || !cell.isEmpty()) {
    row << cell;
    rows << row;
  }
  return rows;
}

}  // namespace

namespace {

// Where the end-of-central-directory record starts; -1 when there is none.
qsizetype zipEnd(const QByteArray &zip) {
  // The record is 22 bytes plus a comment of up to 65,535, which bounds the search. It runs
  // backwards and takes the signature nearest the end.
  const qsizetype n = zip.size();
  if (n < 22) return -1;
  for (qsizetype at = n - 22; at >= std::max<qsizetype>(0, n - 22 - 65535); --at)
    if (le(zip, at, 4) == 0x06054b50u) return at;
  return -1;
}

}  // namespace

// Walks the central directory from the offset in the end record. Each header is 46 fixed bytes
// plus name, extra field and comment, so a 17-byte name alone puts the next header 63 bytes on.
// One bad header empties the whole answer, names already read included.
QStringList zipNames(const QByteArray &zip) {
  const qsizetype end = zipEnd(zip);
  if (end < 0) return {};
  const qsizetype n = zip.size();
  const quint32 entries = le(zip, end + 10, 2);
  qsizetype at = le(zip, end + 16, 4);
  QStringList names;
  for (quint32 i = 0; i < entries; ++i) {
    if (at < 0 || at + 46 > n || le(zip, at, 4) != 0x02014b50u) return {};
    const qsizetype nameLen = le(zip, at + 28, 2);
    if (at + 46 + nameLen > n) return {};
    names << QString::fromUtf8(zip.mid(at + 46, nameLen));
    at += 46 + nameLen + qsizetype(le(zip, at + 30, 2)) + qsizetype(le(zip, at + 32, 2));
  }
  return names;
}

std::optional<QByteArray> zipEntry(const QByteArray &zip, const QString &name, qint64 maxBytes) {
  const qsizetype n = zip.size();
  const qsizetype end = zipEnd(zip);
  if (end < 0) return std::nullopt;
  const quint32 entries = le(zip, end + 10, 2);
  qsizetype at = le(zip, end + 16, 4);
  const QByteArray wanted = name.toUtf8();
  for (quint32 i = 0; i < entries; ++i) {
    if (at < 0 || at + 46 > n || le(zip, at, 4) != 0x02014b50u) return std::nullopt;
    const quint32 method = le(zip, at + 10, 2);
    const qint64 packed = le(zip, at + 20, 4);
    const qint64 unpacked = le(zip, at + 24, 4);
    const qsizetype nameLen = le(zip, at + 28, 2);
    const qsizetype extraLen = le(zip, at + 30, 2);
    const qsizetype commentLen = le(zip, at + 32, 2);
    const qsizetype local = le(zip, at + 42, 4);
    if (at + 46 + nameLen > n) return std::nullopt;
    if (zip.mid(at + 46, nameLen) == wanted) {
      if (local + 30 > n || le(zip, local, 4) != 0x04034b50u) return std::nullopt;
      // The local header states its own name and extra lengths, and its extra field can differ
      // from the central one, so the start of the data has to be worked out from these.
      const qsizetype data = local + 30 + qsizetype(le(zip, local + 26, 2)) + qsizetype(le(zip, local + 28, 2));
      if (data + packed > n || packed == 0xFFFFFFFF) return std::nullopt;  // zip64 is not read
      // A stored entry is measured here because it does not pass through inflateRaw() and its
      // limit.
      if (method == 0) {
        if (packed > maxBytes) return std::nullopt;
        return zip.mid(data, qsizetype(packed));
      }
      if (method != 8) return std::nullopt;
      return inflateRaw(zip.constData() + data, qsizetype(packed), unpacked, maxBytes);
    }
    at += 46 + nameLen + extraLen + commentLen;
  }
  return std::nullopt;
}

// Element names are matched without their namespace prefix, so w:t is found as t. Text gathers
// until the closing p, which joins a word split over several runs without a gap. Broken XML ends
// the loop, and the text read up to there is still returned.
QString wordDocumentText(const QByteArray &documentXml) {
  QXmlStreamReader xml(documentXml);
  QString text;
  QString paragraph;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      const auto name = xml.name();
      if (name == u"t"_s) {
        paragraph += xml.readElementText();
      } else if (name == u"tab"_s) {
        paragraph += u'\t';
      } else if (name == u"br"_s || name == u"cr"_s) {
        paragraph += u'\n';
      }
    } else if (token == QXmlStreamReader::EndElement && xml.name() == u"p"_s) {
      text += paragraph.trimmed() + u'\n';
      paragraph.clear();
    }
  }
  if (!paragraph.trimmed().isEmpty()) text += paragraph.trimmed() + u'\n';
  return text;
}

CsvSummary csvSummary(const QByteArray &csv) {
  QString text = QString::fromUtf8(csv);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  const QString header = text.section(u'\n', 0, 0);
  // The comparison is strict, so a tie goes to the comma, then to the semicolon. "name;price,
  // net;qty" has one comma and two semicolons and is split at the semicolons.
  QChar separator = u',';
  qsizetype best = header.count(u',');
  for (QChar c : {QChar(u';'), QChar(u'\t')}) {
    if (header.count(c) > best) {
      best = header.count(c);
      separator = c;
    }
  }
  const QList<QStringList> rows = csvRows(text, separator);
  CsvSummary summary;
  if (rows.isEmpty()) return summary;
  const QStringList names = rows.first();
  summary.rows = rows.size() - 1;
  for (qsizetype c = 0; c < names.size(); ++c) {
    CsvColumn column;
    column.name = names[c].trimmed().isEmpty() ? u"Column %1"_s.arg(c + 1) : names[c].trimmed();
    QHash<QString, qint64> seen;
    QStringList order;
    double sum = 0;
    bool allNumbers = true;
    for (qsizetype r = 1; r < rows.size(); ++r) {
      const QString cell = c < rows[r].size() ? rows[r][c].trimmed() : QString();
      if (cell.isEmpty()) continue;
      ++column.count;
      if (!seen.contains(cell)) order << cell;
      ++seen[cell];
      if (!allNumbers) continue;
      const auto v = numberIn(cell);
      if (!v) {
        allNumbers = false;
        continue;
      }
      // The count has just gone up, so 1 marks the first value, which must replace the initial
      // zero; otherwise 5 and 7 would report a minimum of 0.
      if (column.count == 1 || *v < column.min) column.min = *v;
      if (column.count == 1 || *v > column.max) column.max = *v;
      sum += *v;
    }
    column.numeric = allNumbers && column.count > 0;
    // In a numeric column each counted cell was added to the sum: 2, 4 and 9 give 15 / 3 = 5. In
    // others min and max may hold leftovers, so `numeric` has to be tested before they are used.
    if (column.numeric) column.mean = sum / double(column.count);
    // The first seen of equally common values comes first.
    std::stable_sort(order.begin(), order.end(), [&seen](const QString &a, const QString &b) { return seen[a] > seen[b]; });
    for (qsizetype i = 0; i < std::min<qsizetype>(3, order.size()); ++i) column.common.append({order[i], seen[order[i]]});
    summary.columns << column;
  }
  return summary;
}

QStringList csvKeyPoints(const CsvSummary &summary) {
  QStringList points;
  for (const CsvColumn &column : summary.columns) {
    QString line = u"**"_s + column.name + u"**: "_s;
    if (column.count == 0) {
      points << line + u"empty"_s;
      continue;
    }
    line += column.count == 1 ? u"1 value"_s : u"%1 values"_s.arg(column.count);
    if (column.numeric) {
      line += u", from "_s + shortNumber(column.min) + u" to "_s + shortNumber(column.max) + u", mean "_s +
              shortNumber(column.mean);
    }
    // Text columns list their frequent values even if each occurs once; numeric ones name just
    // those that repeat. The cells 5, 5 and 7 read "3 values, from 5 to 7, mean 5.67, most common
    // 5 (2)".
    if (!column.numeric || column.common.size() < column.count) {
      QStringList common;
      for (const auto &[value, times] : column.common)
        if (times > 1 || !column.numeric) common << value + u" ("_s + QString::number(times) + u')';
      if (!common.isEmpty()) line += u", most common "_s + common.join(u", "_s);
    }
    points << line;
  }
  return points;
}

namespace {

// Paragraphs of the text, with the lines a PDF or a narrow page wrapped inside a sentence joined again: a
// line runs on when the next starts in lower case, or when it is long and ends without a stop.
QStringList paragraphsOf(const QString &text) {
  static const QRegularExpression stop(u"[.!?:;][\"”')\\]]*$"_s);
  QStringList out;
  QString current;
  for (const QString &raw : text.split(u'\n')) {
    const QString line = raw.simplified();
    if (line.isEmpty()) {
      if (!current.isEmpty()) out << current;
      current.clear();
      continue;
    }
    if (current.isEmpty()) {
      current = line;
      continue;
    }
    // The six words are counted over the paragraph gathered so far, not its last line. A short
    // heading such as "Results" thus stays apart from a following "The trial ran".
    const bool runsOn = line.front().isLower() ||
                        (!stop.match(current).hasMatch() && current.split(u' ', Qt::SkipEmptyParts).size() >= 6);
    if (!runsOn) {
      out << current;
      current = line;
    } else if (current.endsWith(u'-') && line.front().isLower()) {
      current.chop(1);
      current += line;
    } else {
      current += u' ' + line;
    }
  }
  if (!current.isEmpty()) out << current;
  return out;
}

}  // namespace

// Sentences of under three or over 60 words are not candidates, though their words still count
// towards the frequencies. A sentence that comes again, whatever its case, is scored once.
QStringList keyPoints(const QString &text, const QString &prompt, int count) {
  static const QRegularExpression breaks(u"(?<=[.!?])\\s+(?=[\\p{Lu}\\p{N}\"“(])"_s);
  // A whole sentence: it starts a sentence and ends with its stop. Points are only ever whole sentences,
  // and one too long to read as a point is passed over rather than cut.
  static const QRegularExpression whole(u"^[\\p{Lu}\\p{N}\"“(].*[.!?][\"”')\\]]*$"_s);
  constexpr int longest = 60;
  QStringList sentences, fragments;
  for (const QString &paragraph : paragraphsOf(text)) {
    for (const QString &s : paragraph.split(breaks, Qt::SkipEmptyParts)) {
      const QString sentence = s.trimmed();
      const qsizetype words = sentence.split(u' ', Qt::SkipEmptyParts).size();
      if (words < 3) continue;
      if (whole.match(sentence).hasMatch() && words <= longest) sentences << sentence;
      else if (words <= longest) fragments << sentence;
    }
  }
  // A text of headings and lists only has no sentences to take: its lines stand in for them.
  if (sentences.isEmpty()) sentences = fragments;
  QHash<QString, int> frequency;
  for (const QString &w : wordsOf(text)) ++frequency[w];
  const QStringList asked = wordsOf(prompt);
  const QSet<QString> askedSet(asked.begin(), asked.end());
  struct Scored {
    qsizetype at;
    double score;
  };
  QList<Scored> scored;
  QSet<QString> kept;
  for (qsizetype i = 0; i < sentences.size(); ++i) {
    if (kept.contains(sentences[i].toLower())) continue;
    kept.insert(sentences[i].toLower());
    const QStringList words = wordsOf(sentences[i]);
    if (words.isEmpty()) continue;
    double score = 0;
    int matches = 0;
    QSet<QString> unique;
    for (const QString &w : words) {
      if (unique.contains(w)) continue;
      unique.insert(w);
      score += frequency.value(w);
      if (askedSet.contains(w)) ++matches;
    }
    // The root tempers the advantage of long sentences. Four words with frequencies 5, 3, 1 and 1
    // give 10 / 2 = 5; two of them in the prompt double that to 10, and an opening sentence gets
    // 12.
    score /= std::sqrt(double(words.size()));
    score *= 1.0 + 0.5 * matches;
    if (i == 0) score *= 1.2;  // the opening usually says what the text is
    scored.append({i, score});
  }
  // The first sort picks, the second restores the order of the text: scores 5, 2 and 7 with a
  // count of 2 keep sentences 0 and 2. Being stable, the first favours the earlier of equal
  // scores.
  std::stable_sort(scored.begin(), scored.end(), [](const Scored &a, const Scored &b) { return a.score > b.score; });
  if (scored.size() > count) scored.resize(count);
  std::sort(scored.begin(), scored.end(), [](const Scored &a, const Scored &b) { return a.at < b.at; });
  QStringList points;
  for (const Scored &s : scored) points << sentences[s.at];
  return points;
}

// Unlike wordsOf(), this counts short and common words too; "It's 3.5" makes four.
int wordCount(const QString &text) {
  static const QRegularExpression word(u"[\\p{L}\\p{N}]+"_s);
  int n = 0;
  auto it = word.globalMatch(text);
  while (it.hasNext()) {
    it.next();
    ++n;
  }
  return n;
}

}  // namespace cloud::local::assistant
