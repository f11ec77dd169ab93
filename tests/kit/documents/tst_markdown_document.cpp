/*
 * Checks the Markdown parser for business documents and the text clean-up around it, as tables of
 * input and expected output. The parse cases run the input through parseDocument and flatten the
 * result with describe, so one string comparison covers title, details and blocks in order. The
 * remaining tests call buildTable, stripChatOnlyTail and the two sanitisers directly.
 */
#include "kit/documents/markdown_document.h"
#include "support/test_main.h"

#include <QTest>

using namespace kit::documents;
using namespace Qt::StringLiterals;

namespace {

// One line per piece of the parsed structure, so that a case reads as what it expects.
QString describe(const ParsedDocument &doc) {
  // Title and details come before the blocks whatever their place in the source, and an empty
  // title prints no line. An empty document therefore describes as an empty string.
  QStringList out;
  if (!doc.title.isEmpty()) out << u"title: "_s + doc.title;
  for (const auto &[key, value] : doc.info) out << u"info: "_s + key + u" = "_s + value;
  for (const DocumentBlock &b : doc.blocks) {
    switch (b.kind) {
      case DocumentBlock::Kind::heading: out << u"h%1: %2"_s.arg(b.level).arg(b.text); break;
      case DocumentBlock::Kind::sectionBanner: out << u"banner: "_s + b.text; break;
      case DocumentBlock::Kind::paragraph: out << u"p: "_s + b.text; break;
      case DocumentBlock::Kind::bulletList: out << u"ul: "_s + b.items.join(u" / "_s); break;
      case DocumentBlock::Kind::numberedList: out << u"ol: "_s + b.items.join(u" / "_s); break;
      case DocumentBlock::Kind::table: {
        QStringList rows{b.header.join(u","_s)};
        for (const QStringList &r : b.rows) rows << r.join(u","_s);
        // The suffix is the only trace of totalRow in the output, so a wrongly set flag shows up
        // as a text difference.
        out << u"table: "_s + rows.join(u" ; "_s) + (b.totalRow ? u" (total)"_s : QString());
        break;
      }
    }
  }
  return out.join(u'\n');
}

}  // namespace

class MarkdownDocumentTest : public QObject {
  Q_OBJECT
 private slots:
  void parse_data() {
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("blank lines only") << u"\n  \n\n"_s << QString();
    QTest::newRow("level-1 title without stars")
        << u"\n# **Offer** Letter\nDear Ada,\nwelcome.\n\nRegards"_s
        << u"title: Offer Letter\np: Dear Ada, welcome.\np: Regards"_s;
    QTest::newRow("level-2 title") << u"## Memo\nText"_s << u"title: Memo\np: Text"_s;
    QTest::newRow("level-3 mixed case is a heading")
        << u"### Notes on terms\nText"_s << u"h3: Notes on terms\np: Text"_s;
    QTest::newRow("capitals line is the title")
        << u"INVOICE 2026/014\nBody"_s << u"title: INVOICE 2026/014\np: Body"_s;
    // Marks the length limit: 60 capitals are already too long for a title, while the 16
    // characters of "INVOICE 2026/014" pass. As body, the line joins the next one into a single
    // paragraph.
    QTest::newRow("capitals line of 60 is body")
        << (QString(60, u'A') + u"\nBody"_s) << (u"p: "_s + QString(60, u'A') + u" Body"_s);
    QTest::newRow("lower-case letter is body") << u"INVOICe\nBody"_s << u"p: INVOICe Body"_s;
    QTest::newRow("capitals bullet is no title")
        << u"- FIRST ITEM\n- SECOND"_s << u"ul: FIRST ITEM / SECOND"_s;
    QTest::newRow("details with blank lines between")
        << u"# Memo\n**To:** All staff\n\n**From:** **The** Manager\nPlease note."_s
        << u"title: Memo\ninfo: To = All staff\ninfo: From = The Manager\np: Please note."_s;
    // Detail lines count only from two on. A single one stays in the body with its stars
    // untouched, unlike the stripped "The Manager" above.
    QTest::newRow("one detail line is body")
        << u"# Memo\n**To:** All staff\nPlease note."_s << u"title: Memo\np: **To:** All staff Please note."_s;
    // The wording decides and not the level: "Payments" at level 3 turns into a banner, while
    // "Terms" at level 2 stays a heading.
    QTest::newRow("payment heading is a banner")
        << u"Intro\n## Payment Details\n### Payments\n## How to Pay\n## Terms"_s
        << u"p: Intro\nbanner: Payment Details\nbanner: Payments\nbanner: How to Pay\nh2: Terms"_s;
    // The source numbers 3, 7 and 9 are dropped. The change from numbers to dashes starts a new
    // list, and the indented item and the outer one land in it side by side.
    QTest::newRow("numbered list renumbers and nests as flat items")
        << u"Steps\n3. one\n7) two\n9. three\n  - inner\n- outer"_s
        << u"p: Steps\nol: one / two / three\nul: inner / outer"_s;
    // The last line starts with a star too, but no space follows it, so it ends the list and
    // becomes a paragraph.
    QTest::newRow("bullets of dash and star")
        << u"- a\n* b\n**bold** line"_s << u"ul: a / b\np: **bold** line"_s;
    QTest::newRow("table with total row")
        << u"| Item | Qty | Price |\n|---|:--:|---|\n| **Pens** | 2 | 400 |\n| Grand Total | | 800 |"_s
        << u"table: Item,Qty,Price ; Pens,2,400 ; Grand Total,,800 (total)"_s;
    // The total flag needs the last row; here "Total" is followed by "Tip", so no suffix is
    // expected.
    QTest::newRow("total row that is not last")
        << u"| Item | Sum |\n| Total | 5 |\n| Tip | 1 |"_s << u"table: Item,Sum ; Total,5 ; Tip,1"_s;
    QTest::newRow("header only") << u"| A | B |\n|---|---|"_s << u"table: A,B"_s;
    QTest::newRow("separators only print nothing") << u"|---|---|\n| :-: |"_s << QString();
    // Rows are fitted to the header's three columns: "1" is padded with two empty cells and reads
    // "1,,", and the fourth cell of the long row is dropped.
    QTest::newRow("short and long rows")
        << u"| A | B | C |\n| 1 |\n| 1 | 2 | 3 | 4 |"_s << u"table: A,B,C ; 1,, ; 1,2,3"_s;
    QTest::newRow("table without a header row uses its first row")
        << u"Text\n| Rice | 2 |\n| Beans | 3 |\nAfter"_s << u"p: Text\ntable: Rice,2 ; Beans,3\np: After"_s;
  }
  void parse() {
    QFETCH(QString, markdown);
    QFETCH(QString, expected);
    QCOMPARE(describe(parseDocument(markdown)), expected);
  }

  // The widest cell of the first column has 2 characters and weighs 12, and the 55 characters in
  // the second weigh 40, so very short and very long columns are both held within bounds. A table
  // of separators alone is refused.
  void tableWeights() {
    DocumentBlock table;
    QVERIFY(buildTable({u"| No | Description |"_s, u"| 1 | "_s + QString(55, u'x') + u" |"_s}, &table));
    QCOMPARE(table.weights, (QList<int>{12, 40}));
    QVERIFY(!buildTable({u"|---|"_s}, &table));
  }

  void stripChatOnlyTail_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("separate sentence") << u"Done.\n\nAsk me if you need more information.\n"_s << u"Done."_s;
    QTest::newRow("no full stop, any case") << u"Done.\nASK ME IF YOU NEED MORE INFORMATION"_s << u"Done."_s;
    // Only the sentence and the space before it go; the comma stays with the words that are kept.
    QTest::newRow("embedded keeps the words before")
        << u"Hope this helps, ask me if you need more information."_s << u"Hope this helps,"_s;
    QTest::newRow("not at the end") << u"Ask me if you need more information. Bye"_s
                                    << u"Ask me if you need more information. Bye"_s;
    QTest::newRow("only trailing space trimmed") << u"  Text  \n"_s << u"  Text"_s;
  }
  void stripChatOnlyTail() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The namespace is needed: inside the class the slot of the same name hides the free function.
    QCOMPARE(kit::documents::stripChatOnlyTail(text), expected);
  }

  void sanitising() {
    QCOMPARE(sanitizeForPdf(u"\u20A65,000 \u2018a\u2019 \u201Cb\u201D x\u2013y\u2014z wait\u2026 \u2022 item"_s),
             u"NGN 5,000 'a' \"b\" x-y-z wait... - item"_s);
    // Fences and rules go only when they fill a line, so the backticks inside "keep ``` this"
    // survive, as do "__ __" and the table row. CRLF becomes LF, and the closing chat sentence is
    // cut with its line break.
    QCOMPARE(sanitizeForExport(u"Top\r\n```\n+----+---+\n  ---  \n***\n__ __\n| a |\nkeep ``` this\nAsk me if you "
                               "need more information."_s),
             u"Top\n__ __\n| a |\nkeep ``` this"_s);
  }
};

TALVIK_TEST(MarkdownDocumentTest)
#include "tst_markdown_document.moc"
