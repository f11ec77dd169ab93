/*
 * Pins down the markup rules as text in, text out. Parsing is compared through a compact
 * description of the runs, and the editing operations through strings in which the selection or
 * caret is drawn with brackets or a bar. FeedMarkup works on plain values here, so no widget is
 * involved. A central rule is that parsing loses nothing: the texts of the runs, markers included,
 * join up to the input. Positions in the field therefore match positions in the runs, and the
 * style, split and active-format tests cover what is built on top.
 */
#include <QTest>

#include "app/feed/feed_markup.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

namespace {

// One run as "text{flags}": b i h s inline flags, M marker, P prefix, >link, and the block's initial.
QString describeRun(const FeedRun &r) {
  QString f;
  if (r.bold) f += u'b';
  if (r.italic) f += u'i';
  if (r.highlight) f += u'h';
  if (r.strike) f += u's';
  if (r.isMarker) f += u'M';
  if (r.isPrefix) f += u'P';
  // Indexed by the number of the block, so the order must match FeedBlock: none, heading,
  // subheading, bullet, numbered, quote. A new block needs an entry here.
  static const char *blocks[] = {"", "H", "SH", "BU", "NU", "Q"};
  f += QString::fromLatin1(blocks[int(r.block)]);
  if (!r.link.isEmpty()) f += u'>' + r.link;
  QString t = r.text;
  t.replace(u'\n', u"\\n"_s);
  return f.isEmpty() ? t : t + u'{' + f + u'}';
}

QString markupDescribe(const QString &text) {
  QStringList out;
  for (const FeedRun &r : FeedMarkup::parse(text)) out << describeRun(r);
  return out.join(u" | "_s);
}

// A field value written with "[" and "]" around the selection, or "|" for a caret.
FeedEditValue markupField(QString s) {
  // A bar is looked for first and wins over brackets, so in caret cases "[" and "]" are ordinary
  // text. Without a bar, both brackets must be present.
  const int caret = int(s.indexOf(u'|'));
  if (caret >= 0) return {s.remove(caret, 1), caret, caret};
  const int a = int(s.indexOf(u'['));
  s.remove(a, 1);
  // Searched after "[" is removed, so the index already fits the clean text: "a [b] c" gives start
  // 2 and end 3.
  const int b = int(s.indexOf(u']', a));
  s.remove(b, 1);
  return {s, a, b};
}

QString markupShown(const FeedEditValue &v) {
  QString s = v.text;
  if (v.start == v.end) return s.insert(v.start, u'|');
  // The end goes in first; inserting at the start would shift the end by one.
  s.insert(v.end, u']');
  return s.insert(v.start, u'[');
}

}  // namespace

class FeedMarkupTest : public QObject {
  Q_OBJECT
 private slots:
  void parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("runs");
    QTest::newRow("empty") << "" << "";
    // Spans may overlap without nesting. An opening marker does not carry its own flag but the
    // closing one does: "**{M}" opens and "**{biM}" closes, the latter with i because italic is
    // still running.
    QTest::newRow("overlapping spans") << "**a _b** c_"
                                       << "**{M} | a {b} | _{bM} | b{bi} | **{biM} |  c{i} | _{iM}";
    QTest::newRow("unpaired bold is text") << "a ** b" << "a ** b";
    // Markers pair from the left, so an odd one at the end stays text and joins the run around it.
    QTest::newRow("third bold unpaired") << "**a** **b" << "**{M} | a{b} | **{bM} |  **b";
    QTest::newRow("highlight and strike") << "==x== ~~y~~"
                                          << "=={M} | x{h} | =={hM} |   | ~~{M} | y{s} | ~~{sM}";
    // Bold runs on over the line break, but the block ends with it: the break itself still belongs
    // to the heading and "c" no longer does.
    QTest::newRow("span across lines, block reset")
        << "# a **b\nc** d" << "# {MPH} | a {H} | **{MH} | b\\n{bH} | c{b} | **{bM} |  d";
    QTest::newRow("double underscore is text") << "__a__" << "__a__";
    QTest::newRow("underscore inside word") << "snake_case_name" << "snake_case_name";
    QTest::newRow("underscore after at") << "hi @_bola_ x" << "hi @_bola_ x";
    QTest::newRow("italic without a closer") << "_a" << "_a";
    QTest::newRow("italic") << "an _it_ word" << "an  | _{M} | it{i} | _{iM} |  word";
    QTest::newRow("link") << "see [the site](https://x.ng/a) now"
                          << "see  | [{M} | the site{>https://x.ng/a} | ](https://x.ng/a){M} |  now";
    QTest::newRow("link www any case") << "[a](WWW.x.ng)" << "[{M} | a{>WWW.x.ng} | ](WWW.x.ng){M}";
    // A label is one run; markers inside it are shown as they are and give no style.
    QTest::newRow("link label keeps markers") << "[**a** _b_](http://x)"
                                              << "[{M} | **a** _b_{>http://x} | ](http://x){M}";
    // The marker in the label counts as the partner, so the first one opens bold. Being label
    // text, it does not close the span, and bold lasts to the end.
    QTest::newRow("partner only inside a label") << "**a [**](http://x)"
                                                 << "**{M} | a {b} | [{bM} | **{b>http://x} | ](http://x){bM}";
    QTest::newRow("link empty label") << "[](https://x)" << "[](https://x)";
    QTest::newRow("link address with blank") << "[a](https://x y)" << "[a](https://x y)";
    QTest::newRow("link without scheme") << "[a](x.ng)" << "[a](x.ng)";
    QTest::newRow("link label over 200") << "[" + QString(201, u'a') + "](https://x)"
                                         << "[" + QString(201, u'a') + "](https://x)";
    QTest::newRow("link address over 500") << "[a](https://" + QString(501, u'b') + ")"
                                           << "[a](https://" + QString(501, u'b') + ")";
    QTest::newRow("link address of 500") << "[a](www." + QString(500, u'b') + ")"
                                         << "[{M} | a{>www." + QString(500, u'b') + "} | ](www." +
                                                QString(500, u'b') + "){M}";
    QTest::newRow("hash without blank") << "#tag" << "#tag";
    QTest::newRow("four digits") << "1234. x" << "1234. x";
    // Up to three digits make a list prefix; four, as in the row above, are text.
    QTest::newRow("numbered") << "123. x" << "123. {MPNU} | x{NU}";
    QTest::newRow("prefix not at line start") << "a # b" << "a # b";
    QTest::newRow("only first prefix") << "- - x" << "- {MPBU} | - x{BU}";
    QTest::newRow("star bullet") << "* x" << "* {MPBU} | x{BU}";
    QTest::newRow("bold at line start") << "**x**" << "**{M} | x{b} | **{bM}";
    QTest::newRow("quote then plain line") << "> q\nr" << "> {MPQ} | q\\n{Q} | r";
    // The carriage return stays in the text, as dropping it would break the lossless rule. Runs
    // also end at line breaks, so the empty line is a run of its own.
    QTest::newRow("carriage return and empty lines") << "a\r\n\n## b" << "a\r\\n | \\n | ## {MPSH} | b{SH}";
  }
  void parse() {
    QFETCH(QString, text);
    QFETCH(QString, runs);
    QCOMPARE(markupDescribe(text), runs);
    QString joined;
    for (const FeedRun &r : FeedMarkup::parse(text)) {
      // Empty runs are not allowed either; joining the texts alone would not reveal them.
      QVERIFY(!r.text.isEmpty());
      joined += r.text;
    }
    QCOMPARE(joined, text);
  }

  void parseIsLossless() {
    // Half-finished input as it occurs while typing: open markers, a refused scheme, bare prefixes
    // and markers split by a line break.
    const QStringList texts{u"**a ==b ~~c _d"_s, u"_a_b_ c__ _"_s, u"[x](https://a) [y](ftp://b) [z"_s,
                            u"\n\n# \n- \n1. \n> \n##\n"_s, u"**\r\n**"_s, u"@_x _@y_ a_"_s};
    for (const QString &t : texts) {
      QString joined;
      for (const FeedRun &r : FeedMarkup::parse(t)) joined += r.text;
      QCOMPARE(joined, t);
    }
  }

  void plain() {
    // Headings and quotes lose their prefix, bullets become "•", numbers stay, and a link turns
    // into its label with the address in parentheses.
    QCOMPARE(FeedMarkup::plain(u"# Title\n- item\n12. step\n> said\nsee [site](https://x.ng) **now**"_s),
             u"Title\n• item\n12. step\nsaid\nsee site (https://x.ng) now"_s);
  }

  void blockOfPrefix_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("block");
    QTest::newRow("heading") << "# " << int(FeedBlock::heading);
    QTest::newRow("subheading") << "## " << int(FeedBlock::subheading);
    QTest::newRow("dash") << "- " << int(FeedBlock::bullet);
    QTest::newRow("star") << "* " << int(FeedBlock::bullet);
    QTest::newRow("quote") << "> " << int(FeedBlock::quote);
    QTest::newRow("two digits") << "12. " << int(FeedBlock::numbered);
    // The blank is part of the prefix; without it there is no block.
    QTest::newRow("no blank") << "12." << int(FeedBlock::none);
    QTest::newRow("empty") << "" << int(FeedBlock::none);
  }
  void blockOfPrefix() {
    QFETCH(QString, prefix);
    QFETCH(int, block);
    QCOMPARE(int(FeedMarkup::blockOfPrefix(prefix)), block);
  }

  void styleFor() {
    const FeedTextStyle base{.size = 10, .color = QColor(Qt::blue)};
    const FeedRun heading{.text = u"x"_s, .bold = true, .block = FeedBlock::heading};
    const FeedTextStyle h = FeedMarkup::styleFor(heading, base, false);
    QCOMPARE(h.weight, 700);
    // A heading is 1.38 times the base size: 10 gives 13.8.
    QCOMPARE(h.size, 13.8);
    QCOMPARE(h.lineHeight, 1.3);
    FeedRun sub{.text = u"x"_s, .block = FeedBlock::subheading};
    QCOMPARE(FeedMarkup::styleFor(sub, {}, false).size, 15 * 1.16);  // no base size: 15
    // The run is not bold itself, so the weight comes from the block.
    QCOMPARE(FeedMarkup::styleFor(sub, {}, false).weight, 700);

    const FeedRun both{.text = u"x"_s, .highlight = true, .strike = true};
    const FeedTextStyle light = FeedMarkup::styleFor(both, base, false);
    QVERIFY(light.lineThrough);
    QCOMPARE(light.background, QColor(0xFFFFE58A));
    const FeedTextStyle dark = FeedMarkup::styleFor(both, base, true);
    // In the dark style the highlight is translucent. rgb() leaves out the alpha, which is
    // therefore compared on its own, rounded to a percentage.
    QCOMPARE(dark.background.rgb(), QColor(0xFF00A6D6).rgb());
    QCOMPARE(qRound(dark.background.alphaF() * 100), 32);

    const FeedRun quote{.text = u"x"_s, .block = FeedBlock::quote};
    const FeedTextStyle q = FeedMarkup::styleFor(quote, {}, true);
    QVERIFY(q.italic);
    // With no base colour, dark mode starts from white and the quote fades it to 78 percent.
    QCOMPARE(q.color.rgb(), QColor(Qt::white).rgb());
    QCOMPARE(qRound(q.color.alphaF() * 100), 78);
  }

  void toggle_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("after");
    QTest::newRow("empty field") << "|" << "**" << "**|**";
    QTest::newRow("empty pair removed") << "**|**" << "**" << "|";
    // The trailing blank is left outside the markers and outside the new selection.
    QTest::newRow("word then blank") << "say [hi ]there" << "**" << "say **[hi]** there";
    QTest::newRow("selection with markers") << "a [**b**] c" << "**" << "a [b] c";
    QTest::newRow("selection inside markers") << "a **[b]** c" << "**" << "a [b] c";
    QTest::newRow("italic inside a word") << "ab[c]d" << "_" << "ab_[c]_d";
    QTest::newRow("strike") << "[x]" << "~~" << "~~[x]~~";
    // When the closing marker stands right after the caret, toggling steps over it and inserts
    // nothing.
    QTest::newRow("again before the end marker") << "**20% off|**" << "**" << "**20% off**|";
    QTest::newRow("again in the second span") << "**a** and _Fabric Friends|_." << "_" << "**a** and _Fabric Friends_|.";
    // The span is open on this line, so one marker is added to close it and the caret moves behind
    // it.
    QTest::newRow("again with the end not typed") << "say **sale|" << "**" << "say **sale**|";
    // Nothing was typed since the opening marker, so it is taken back and no empty pair is left.
    QTest::newRow("again straight after opening") << "a _|" << "_" << "a |";
    QTest::newRow("after a closed span opens anew") << "**a** |" << "**" << "**a** **|**";
    // Open markers are looked for on the caret's own line. The one on the line before does not
    // count, so a fresh pair is inserted.
    QTest::newRow("other line's span is closed") << "**a\nb|" << "**" << "**a\nb**|**";
  }
  void toggle() {
    QFETCH(QString, before);
    QFETCH(QString, marker);
    QFETCH(QString, after);
    QCOMPARE(markupShown(FeedMarkup::toggle(markupField(before), marker)), after);
  }

  void toggleWithoutSelectionActsAtEnd() {
    // A negative position means the field has no selection yet; the text end is used, here 2, and
    // the caret ends up between the markers at 4.
    QCOMPARE(markupShown(FeedMarkup::toggle({u"ab"_s, -1, -1}, u"=="_s)), u"ab==|=="_s);
  }

  void toggleBlock_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("block");
    QTest::addColumn<QString>("after");
    // One line without the bullet is enough to switch it on for the whole selection; the line that
    // has it already is not given a second one.
    QTest::newRow("bullets on") << "[a\n- b\nc]" << int(FeedBlock::bullet) << "[- a\n- b\n- c]";
    QTest::newRow("bullets off") << "[- a\n* b\n- c]" << int(FeedBlock::bullet) << "[a\nb\nc]";
    // Counting starts at 1 within the selection, whatever number stands above, and another block's
    // prefix is replaced.
    QTest::newRow("numbered from 1") << "4. x\n[a\n# b\nc]" << int(FeedBlock::numbered)
                                     << "4. x\n[1. a\n2. b\n3. c]";
    QTest::newRow("empty last line") << "a\n|" << int(FeedBlock::heading) << "a\n# |";
    // The selection ends at the very start of "two", so that line is not touched. The new
    // selection covers the changed line without its break.
    QTest::newRow("ends at next line start") << "o[ne\n]two" << int(FeedBlock::quote) << "[> one]\ntwo";
    // The prefix goes to the line start wherever the caret is, and the caret moves to the line's
    // end.
    QTest::newRow("caret mid line") << "x\nab|c\ny" << int(FeedBlock::subheading) << "x\n## abc|\ny";
    QTest::newRow("none clears") << "[# a\n> b]" << int(FeedBlock::none) << "[a\nb]";
  }
  void toggleBlock() {
    QFETCH(QString, before);
    QFETCH(int, block);
    QFETCH(QString, after);
    QCOMPARE(markupShown(FeedMarkup::toggleBlock(markupField(before), FeedBlock(block))), after);
  }

  void insertLink_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("after");
    QTest::newRow("selection wins over label") << "go [here] now" << "x.ng" << "typed"
                                               << "go [here](https://x.ng)| now";
    // A blank label falls back to the trimmed address.
    QTest::newRow("address as label") << "|" << " https://x.ng " << " " << "[https://x.ng](https://x.ng)|";
    QTest::newRow("www kept") << "|" << "www.x.ng" << "site" << "[site](www.x.ng)|";
    // Brackets and line breaks would break the link syntax, so each becomes a blank: "]" and the
    // break give the two before "c". The scheme is recognised in capitals and kept as typed.
    QTest::newRow("brackets in label") << "|" << "HTTP://x" << "a[b]\nc" << "[a b  c](HTTP://x)|";
  }
  void insertLink() {
    QFETCH(QString, before);
    QFETCH(QString, address);
    QFETCH(QString, label);
    QFETCH(QString, after);
    QCOMPARE(markupShown(FeedMarkup::insertLink(markupField(before), address, label)), after);
  }

  void splitAtLimit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("stays");
    QTest::addColumn<QString>("moves");  // "-" for no split
    // The limit counts words, not characters: three words fit, so there is no split and the
    // trailing blanks do not matter.
    QTest::newRow("exactly at limit") << "a b c  \n" << 3 << "" << "-";
    QTest::newRow("blank text") << "   " << 0 << "" << "-";
    QTest::newRow("before last word") << "one two three four" << 3 << "one two three" << "four";
    // The first four words fit, but the paragraph break after "a" would leave almost nothing in
    // front. The full stop after "ccccc" is used.
    QTest::newRow("paragraph in first half not used") << "a\n\nbbbbbbbbbb ccccc. dd ee" << 4
                                                      << "a\n\nbbbbbbbbbb ccccc." << "dd ee";
    // The first five words span 20 characters and the break is at 12, past the middle, so it is
    // preferred to the later full stop. The blanks at the cut belong to neither part.
    QTest::newRow("paragraph in second half wins") << "aaaa bbbb cc\n\ndd. ee ff" << 5 << "aaaa bbbb cc"
                                                   << "dd. ee ff";
    QTest::newRow("full stop before a letter is no split") << "aaaa bbbb.cc dd ee" << 3 << "aaaa bbbb.cc dd"
                                                           << "ee";
    QTest::newRow("full stop before a line break") << "aaaa bbbb.\ncc dd" << 3 << "aaaa bbbb." << "cc dd";
    // Three words would fit, but without a paragraph or sentence end the line break is taken
    // before a plain blank.
    QTest::newRow("line break") << "aaaa bbbb\ncc dd" << 3 << "aaaa bbbb" << "cc dd";
  }
  void splitAtLimit() {
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, stays);
    QFETCH(QString, moves);
    const auto split = FeedMarkup::splitAtLimit(text, limit);
    if (moves == u"-") {
      QVERIFY(!split);
      return;
    }
    QVERIFY(split);
    QCOMPARE(split->first, stays);
    QCOMPARE(split->second, moves);
    QVERIFY(FeedMarkup::wordCount(split->first) <= limit);
  }

  void activeFormats_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QList<int>>("formats");
    using F = FeedFormat;
    QTest::newRow("caret at 0 before bold") << "**bold** x" << 0 << 0 << QList<int>{};
    QTest::newRow("caret after first letter") << "**bold** x" << 3 << 3 << QList<int>{int(F::bold)};
    // A caret takes its formats from the character before it, here the "d" at 5. At 0 there is
    // none, so the first row is empty.
    QTest::newRow("caret right behind bold word") << "**bold** x" << 6 << 6 << QList<int>{int(F::bold)};
    // A range reports what all its text shares. The plain " x" at the end removes bold from the
    // result.
    QTest::newRow("bold and plain") << "**bold** x" << 3 << 10 << QList<int>{};
    QTest::newRow("plain line start") << "ab" << 0 << 0 << QList<int>{};
    // Inline and line formats are reported together. The result is compared as a set, so their
    // order here has no meaning.
    QTest::newRow("bullet link") << "- [a](https://x)" << 3 << 4 << QList<int>{int(F::link), int(F::bullet)};
    QTest::newRow("heading") << "# _x_" << 3 << 4 << QList<int>{int(F::italic), int(F::heading)};
    QTest::newRow("only markers") << "****" << 2 << 2 << QList<int>{};
    QTest::newRow("no selection") << "**a**" << -1 << -1 << QList<int>{};
  }
  void activeFormats() {
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QList<int>, formats);
    QSet<FeedFormat> want;
    for (int f : formats) want.insert(FeedFormat(f));
    QCOMPARE(FeedMarkup::activeFormats(text, start, end), want);
  }
};

TALVIK_TEST(FeedMarkupTest)
#include "tst_feed_markup.moc"
