/*
 * Reads and edits the light markup of post texts. The parser cuts a text into runs, markers
 * included, whose texts joined in order give the source back exactly; plain and activeFormats
 * build on those runs, and styleFor turns one run into a text style. The editing functions work on
 * the source instead: they order and clamp the selection first, then return the new text with the
 * selection to show next. Both sides share the prefix pattern and blockOfPrefix, so the two must
 * agree on what counts as a prefix.
 */
#include "app/feed/feed_markup.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Patterns are anchored at the offset they are tried at (a "^" would only match at the text's start).
const QRegularExpression &feedBlockPrefixPattern() {
  static const QRegularExpression re(u"(## |# |- |\\* |\\d{1,3}\\. |> )"_s);
  return re;
}

const QRegularExpression &feedLinkPattern() {
  // The label stops at the first "]" and the address at the first space or ")". An address without
  // http, https or www in front is no link, so "[a](b)" stays plain text.
  static const QRegularExpression re(u"\\[([^\\]\\n]{1,200})\\]\\(((?:https?://|www\\.)[^\\s)]{1,500})\\)"_s,
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}

const QRegularExpression &feedWhitespacePattern() {
  static const QRegularExpression re(u"\\s+"_s);
  return re;
}

// Decides where an underscore may open or close italics. Only ASCII letters and digits, "_" and
// "@" count, which keeps the underscores of "snake_case" and "@_name" literal.
bool isFeedWordChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '@';
}

// The prefix a line starts with (at `from`), or an empty text.
QString feedPrefixAt(const QString &text, qsizetype from) {
  // Six characters are enough, as the longest prefix, such as "123. ", has five.
  const QString window = text.mid(from, 6);
  const QRegularExpressionMatch m =
      feedBlockPrefixPattern().match(window, 0, QRegularExpression::NormalMatch,
                                     QRegularExpression::AnchorAtOffsetMatchOption);
  return m.hasMatch() ? m.captured(0) : QString();
}

// Makes one pass from left to right. Plain characters collect in `buffer` and take the flags and
// block in force when they are flushed, so a flush has to come before any of those change.
class FeedParser {
 public:
  explicit FeedParser(const QString &text) : text(text) {}

  QList<FeedRun> run() {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
      if (i == 0 || text[i - 1] == u'\n') {
        flush();
        // Only the block ends with the line. Bold, italic, highlight and strike carry on, so
        // "**a\nb**" is bold on both lines.
        block = FeedBlock::none;
        const QString prefix = feedPrefixAt(text, i);
        if (!prefix.isEmpty()) {
          block = FeedMarkup::blockOfPrefix(prefix);
          FeedRun r;
          r.text = prefix;
          r.block = block;
          r.isMarker = true;
          r.isPrefix = true;
          runs.append(r);
          i += prefix.size();
          // The next character follows the prefix, not a newline, so a line gets one prefix at
          // most: in "- # a" the "# " is plain text.
          continue;
        }
      }
      const QChar c = text[i];
      if (c == u'[') {
        const QRegularExpressionMatch m = feedLinkPattern().match(
            text, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (m.hasMatch()) {
          flush();
          marker(u"["_s);
          // The label is taken as it stands, with the flags around it; markers inside it are not
          // parsed.
          FeedRun label = current(m.captured(1));
          label.link = m.captured(2);
          runs.append(label);
          marker(u"]("_s + m.captured(2) + u")"_s);
          i += m.capturedLength(0);
          continue;
        }
      }
      if (paired(u"**"_s, bold, i) || paired(u"=="_s, highlight, i) || paired(u"~~"_s, strike, i)) {
        i += 2;
        continue;
      }
      if (c == u'_') {
        const QChar prev = i == 0 ? QChar(u' ') : text[i - 1];
        const QChar next = i + 1 >= n ? QChar(u' ') : text[i + 1];
        // Closing uses the same test as closingItalicAfter, which opening relies on to find an end
        // ahead. If the two differed, italics could open and run on to the end of the text.
        if (italic) {
          if (!isFeedWordChar(next) && !prev.isSpace()) {
            marker(u"_"_s);
            italic = false;
            ++i;
            continue;
          }
        } else if (!isFeedWordChar(prev) && !next.isSpace() && next != u'_' &&
                   FeedMarkup::closingItalicAfter(text, int(i + 1)) >= 0) {
          marker(u"_"_s);
          italic = true;
          ++i;
          continue;
        }
      }
      buffer.append(c);
      // The newline goes into the run of the line it ends and so carries that line's block.
      if (c == u'\n') flush();
      ++i;
    }
    flush();
    return runs;
  }

 private:
  FeedRun current(const QString &piece) const {
    FeedRun r;
    r.text = piece;
    r.bold = bold;
    r.italic = italic;
    r.highlight = highlight;
    r.strike = strike;
    r.block = block;
    return r;
  }

  void flush() {
    if (buffer.isEmpty()) return;
    runs.append(current(buffer));
    buffer.clear();
  }

  void marker(const QString &m) {
    flush();
    FeedRun r = current(m);
    r.isMarker = true;
    runs.append(r);
  }

  bool paired(const QString &m, bool &flag, qsizetype i) {
    if (!QStringView(text).sliced(i).startsWith(m)) return false;
    // An opening marker counts only if the same marker comes again later, so the "**" in "2 ** 3"
    // stays text. A closing one needs no such check.
    if (!flag && text.indexOf(m, i + m.size()) < 0) return false;
    // Written before the flag flips, so the text before the marker keeps its old style; the
    // opening marker itself is not bold, the closing one is.
    marker(m);
    flag = !flag;
    return true;
  }

  // A reference, not a copy: the text must outlive the parser, as it does in parse, which builds
  // and runs it in one expression.
  const QString &text;
  QList<FeedRun> runs;
  QString buffer;
  bool bold = false, italic = false, highlight = false, strike = false;
  FeedBlock block = FeedBlock::none;
};

bool startsWithWebScheme(const QString &address) {
  return address.startsWith(u"http://"_s, Qt::CaseInsensitive) ||
         address.startsWith(u"https://"_s, Qt::CaseInsensitive) ||
         address.startsWith(u"www."_s, Qt::CaseInsensitive);
}

QString withoutTrailingSpace(const QString &s) {
  qsizetype end = s.size();
  while (end > 0 && s[end - 1].isSpace()) --end;
  return s.left(end);
}

QString withoutLeadingSpace(const QString &s) {
  qsizetype start = 0;
  while (start < s.size() && s[start].isSpace()) ++start;
  return s.mid(start);
}

// Puts a backward selection in order and clamps it to the text: start 5 and end 2 in a text of 4
// give 2 to 4. A negative end means no selection and becomes a caret at the end of the text.
std::pair<int, int> feedSelectionOf(const FeedEditValue &value) {
  const int len = int(value.text.size());
  if (value.start < 0 || value.end < 0) return {len, len};
  const int s = std::clamp(std::min(value.start, value.end), 0, len);
  const int e = std::clamp(std::max(value.start, value.end), 0, len);
  return {s, e};
}

}  // namespace

QList<FeedRun> FeedMarkup::parse(const QString &text) {
  if (text.isEmpty()) return {};
  return FeedParser(text).run();
}

// Finds the first underscore that follows a non-space and has no word character after it; the end
// of the text counts as a space. In "a_b_ c" the one at 1 fails because of the "b", and 3 is
// returned.
int FeedMarkup::closingItalicAfter(const QString &text, int from) {
  const qsizetype n = text.size();
  for (qsizetype p = std::max(from, 0); p < n; ++p) {
    if (text[p] != u'_') continue;
    const QChar next = p + 1 >= n ? QChar(u' ') : text[p + 1];
    const QChar prev = p == 0 ? QChar(u' ') : text[p - 1];
    if (!isFeedWordChar(next) && !prev.isSpace()) return int(p);
  }
  return -1;
}

FeedBlock FeedMarkup::blockOfPrefix(const QString &prefix) {
  if (prefix == u"# ") return FeedBlock::heading;
  if (prefix == u"## ") return FeedBlock::subheading;
  if (prefix == u"- " || prefix == u"* ") return FeedBlock::bullet;
  if (prefix == u"> ") return FeedBlock::quote;
  static const QRegularExpression numbered(u"^\\d{1,3}\\. $"_s);
  if (numbered.match(prefix).hasMatch()) return FeedBlock::numbered;
  return FeedBlock::none;
}

QString FeedMarkup::prefixOf(FeedBlock block) {
  switch (block) {
    case FeedBlock::heading: return u"# "_s;
    case FeedBlock::subheading: return u"## "_s;
    case FeedBlock::bullet: return u"- "_s;
    case FeedBlock::quote: return u"> "_s;
    // A fixed number, since toggleBlock counts its lines itself.
    case FeedBlock::numbered: return u"1. "_s;
    case FeedBlock::none: break;
  }
  return {};
}

QString FeedMarkup::plain(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (const FeedRun &r : parse(text)) {
    // Tested before isMarker because prefix runs are markers too and bullets and numbers must
    // survive: "# Hi\n- **a**" becomes "Hi\n• a".
    if (r.isPrefix) {
      if (r.block == FeedBlock::bullet) out += u"• "_s;
      else if (r.block == FeedBlock::numbered) out += r.text;
      continue;
    }
    if (r.isMarker) continue;
    out += r.text;
    if (!r.link.isEmpty()) out += u" ("_s + r.link + u")"_s;
  }
  return out;
}

FeedTextStyle FeedMarkup::styleFor(const FeedRun &run, const FeedTextStyle &base, bool dark) {
  FeedTextStyle s = base;
  // Heading sizes scale from the base size, or from 15 when none is set: 15 * 1.38 = 20.7 for a
  // heading.
  const qreal size = base.size > 0 ? base.size : 15;
  switch (run.block) {
    case FeedBlock::heading:
      s.size = size * 1.38;
      s.weight = 800;
      s.lineHeight = 1.3;
      break;
    case FeedBlock::subheading:
      s.size = size * 1.16;
      s.weight = 700;
      s.lineHeight = 1.35;
      break;
    case FeedBlock::quote: {
      s.italic = true;
      QColor c = base.color.isValid() ? base.color : (dark ? QColor(Qt::white) : QColor(Qt::black));
      // Multiplies the base colour's own alpha, so a half-transparent base ends at 0.39.
      c.setAlphaF(c.alphaF() * 0.78f);
      s.color = c;
      break;
    }
    default:
      break;
  }
  if (run.bold) s.weight = 700;
  if (run.italic) s.italic = true;
  if (run.strike) s.lineThrough = true;
  if (run.highlight) {
    if (dark) {
      QColor c(0xFF00A6D6);
      c.setAlphaF(0.32f);
      s.background = c;
    } else {
      s.background = QColor(0xFFFFE58A);
    }
  }
  return s;
}

// ---- editing ----

FeedEditValue FeedMarkup::toggle(const FeedEditValue &value, const QString &m) {
  const QString &text = value.text;
  auto [s, e] = feedSelectionOf(value);
  const int n = int(m.size());
  const int len = int(text.size());
  // The markers sit just outside the selection: "**ab**" with 2 to 4 selected becomes "ab" with 0
  // to 2. The later marker is removed first so that the earlier offset stays valid.
  if (s >= n && e + n <= len && QStringView(text).sliced(s - n, n) == m && QStringView(text).sliced(e, n) == m) {
    QString t = text;
    t.remove(e, n);
    t.remove(s - n, n);
    return {t, s - n, e - n};
  }
  if (s == e) {
    // Pressed again while typing inside a span: end the span rather than open another inside it.
    const int lineStart = s == 0 ? 0 : int(text.lastIndexOf(u'\n', s - 1) + 1);
    const QStringView before = QStringView(text).sliced(lineStart, s - lineStart);
    int opened = 0;
    // An odd count of markers between the start of the line and the caret means a span is open
    // there.
    for (qsizetype at = before.indexOf(m); at >= 0; at = before.indexOf(m, at + n)) ++opened;
    if (opened % 2 == 1) {
      QString t = text;
      // With the caret before the closing marker, as in "**ab|**", nothing is inserted and the
      // caret steps over it, from 4 to 6. If nothing has been typed since the opening marker, that
      // marker is taken back; otherwise a closing one is added.
      if (QStringView(text).sliced(s).startsWith(m)) return {text, s + n, s + n};
      if (before.endsWith(m)) {
        t.remove(s - n, n);
        return {t, s - n, s - n};
      }
      t.insert(s, m);
      return {t, s + n, s + n};
    }
  }
  const QString selected = text.mid(s, e - s);
  // The selection includes its markers. The length check keeps a lone "**" from counting as both
  // the opening and the closing one.
  if (selected.size() >= 2 * n && selected.startsWith(m) && selected.endsWith(m)) {
    const QString inside = selected.mid(n, selected.size() - 2 * n);
    QString t = text;
    t.replace(s, e - s, inside);
    return {t, s, s + int(inside.size())};
  }
  while (e > s && text[e - 1] == u' ') --e;
  QString t = text;
  // Trailing spaces stay outside the span, because an underscore after a space would not close
  // italics. "ab " fully selected becomes "**ab** " with 2 to 4 selected.
  t.replace(s, e - s, m + text.mid(s, e - s) + m);
  return {t, s + n, e + n};
}

// Works on whole lines, from the one holding the start of the selection to the one holding its
// end. If each of them already has `block`, the prefixes come off; otherwise each line gets it.
FeedEditValue FeedMarkup::toggleBlock(const FeedEditValue &value, FeedBlock block) {
  const QString &text = value.text;
  auto [s, e] = feedSelectionOf(value);
  const int from = s == 0 ? 0 : int(text.lastIndexOf(u'\n', s - 1) + 1);
  int to = int(text.indexOf(u'\n', e));
  if (to < 0) to = int(text.size());
  // A selection that ends right after a newline leaves the next line alone: 0 to 2 in "a\nb"
  // changes only "a".
  if (s != e && e > 0 && text[e - 1] == u'\n') to = e - 1;
  if (to < from) to = from;
  QStringList lines = text.mid(from, to - from).split(u'\n');
  bool all = true;
  QList<QString> prefixes;
  for (const QString &line : lines) {
    const QString p = feedPrefixAt(line, 0);
    prefixes.append(p);
    if (blockOfPrefix(p) != block) all = false;
  }
  for (int i = 0; i < lines.size(); ++i) {
    // The old prefix goes first, so kinds never stack: numbering "- a\nb" gives "1. a\n2. b".
    QString rest = lines[i].mid(prefixes[i].size());
    if (all || block == FeedBlock::none) {
      lines[i] = rest;
    } else if (block == FeedBlock::numbered) {
      lines[i] = QString::number(i + 1) + u". "_s + rest;
    } else {
      lines[i] = prefixOf(block) + rest;
    }
  }
  const QString rewritten = lines.join(u'\n');
  QString t = text;
  t.replace(from, to - from, rewritten);
  const int end = from + int(rewritten.size());
  if (s == e) return {t, end, end};
  return {t, from, end};
}

FeedEditValue FeedMarkup::insertLink(const FeedEditValue &value, const QString &address, const QString &label) {
  auto [s, e] = feedSelectionOf(value);
  QString url = address.trimmed();
  if (!startsWithWebScheme(url)) url = u"https://"_s + url;
  // Selected text becomes the label and `label` is then ignored.
  QString name = s != e ? value.text.mid(s, e - s).trimmed() : label.trimmed();
  if (s == e && name.isEmpty()) name = url;
  // A "]" or a newline in the label would keep feedLinkPattern from recognising the link.
  name.replace(u'[', u' ').replace(u']', u' ').replace(u'\n', u' ');
  const QString token = u"["_s + name + u"]("_s + url + u")"_s;
  QString t = value.text;
  t.replace(s, e - s, token);
  const int caret = s + int(token.size());
  return {t, caret, caret};
}

int FeedMarkup::wordCount(const QString &text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return 0;
  // Counts the gaps between words plus one; trimming first keeps outer space from counting as a
  // gap.
  int count = 1;
  auto it = feedWhitespacePattern().globalMatch(trimmed);
  while (it.hasNext()) {
    it.next();
    ++count;
  }
  return count;
}

// Finds where word `limit` + 1 starts, then looks back from there for a good break: a blank line,
// a sentence end, a newline, and last the end of the final word that fits. With limit 2, "aa bb
// cc" gives "aa bb" and "cc". The second part may itself still exceed the limit.
std::optional<std::pair<QString, QString>> FeedMarkup::splitAtLimit(const QString &input, int limit) {
  const QString text = withoutTrailingSpace(input);
  if (text.trimmed().isEmpty() || wordCount(text) <= limit) return std::nullopt;
  int words = 0;
  qsizetype cut = -1;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].isSpace() || (i > 0 && !text[i - 1].isSpace())) continue;
    if (++words == limit + 1) {
      cut = i;
      break;
    }
  }
  if (cut < 0) return std::nullopt;
  const QString head = text.left(cut);
  // Paragraph, sentence and line breaks before the middle are passed over, so the first part does
  // not become very short.
  const qsizetype half = head.size() / 2;
  qsizetype split = -1;
  const qsizetype para = head.lastIndexOf(u"\n\n"_s);
  if (para >= half) split = para;
  if (split < 0) {
    static const QRegularExpression sentenceEnd(u"[.!?](\\s)"_s);
    auto it = sentenceEnd.globalMatch(head);
    while (it.hasNext()) {
      const QRegularExpressionMatch m = it.next();
      // Later matches overwrite earlier ones, so the last sentence end wins; the + 1 keeps its
      // punctuation in the first part.
      if (m.capturedStart(0) >= half) split = m.capturedStart(0) + 1;
    }
  }
  if (split < 0) {
    const qsizetype nl = head.lastIndexOf(u'\n');
    if (nl >= half) split = nl;
  }
  if (split < 0) split = withoutTrailingSpace(head).size();
  const QString stays = withoutTrailingSpace(text.left(split));
  const QString moves = withoutLeadingSpace(text.mid(split));
  // A limit of 0 leaves nothing for the first part, so there is no split.
  if (stays.isEmpty() || moves.isEmpty()) return std::nullopt;
  return std::make_pair(stays, moves);
}

QSet<FeedFormat> FeedMarkup::activeFormats(const QString &text, int a, int b) {
  if (a < 0 || b < 0) return {};
  if (a > b) std::swap(a, b);
  QList<const FeedRun *> counted;
  const QList<FeedRun> runs = parse(text);
  int pos = 0;
  for (const FeedRun &r : runs) {
    const int start = pos;
    const int end = pos + int(r.text.size());
    // Adding up run lengths gives source offsets only because the runs, markers included, cover
    // the whole text.
    pos = end;
    if (r.isMarker) continue;
    // A caret takes the format of the run to its left: in "**ab**" bold is active at 4 but not at
    // 2. At 0 there is nothing to the left, so the first run counts unless it is a marker.
    const bool counts = a == b ? ((start < a && end >= a) || (a == 0 && start == 0 && end > start))
                               : (start < b && end > a);
    if (counts) counted.append(&r);
  }
  // The flags below start as true, so without this check an empty list would report formats, and
  // first() needs an element.
  if (counted.isEmpty()) return {};
  bool bold = true, italic = true, strike = true, highlight = true, link = true, sameBlock = true;
  const FeedBlock first = counted.first()->block;
  for (const FeedRun *r : counted) {
    // A format is active only if all counted runs have it: selecting the whole of "a**b**" does
    // not report bold.
    bold &= r->bold;
    italic &= r->italic;
    strike &= r->strike;
    highlight &= r->highlight;
    link &= !r->link.isEmpty();
    sameBlock &= r->block == first;
  }
  QSet<FeedFormat> out;
  if (bold) out.insert(FeedFormat::bold);
  if (italic) out.insert(FeedFormat::italic);
  if (strike) out.insert(FeedFormat::strike);
  if (highlight) out.insert(FeedFormat::highlight);
  if (link) out.insert(FeedFormat::link);
  if (sameBlock) {
    switch (first) {
      case FeedBlock::heading: out.insert(FeedFormat::heading); break;
      case FeedBlock::subheading: out.insert(FeedFormat::subheading); break;
      case FeedBlock::bullet: out.insert(FeedFormat::bullet); break;
      case FeedBlock::numbered: out.insert(FeedFormat::numbered); break;
      case FeedBlock::quote: out.insert(FeedFormat::quote); break;
      case FeedBlock::none: break;
    }
  }
  return out;
}
