/*
 * Checks how an answer written in markdown is split, repaired and drawn, from plain strings up to
 * finished widgets and a PDF. The table-driven tests feed small texts to the part splitter and to
 * the one-line repair and compare exact strings. The widget tests build an answer view and look
 * inside it for the banner, memo fields, table and text labels that the parts turn into. One memo
 * text is shared by the screen test and the PDF test, so both outputs are held to the same
 * content.
 */
#include <QCoreApplication>
#include <QLabel>
#include <QScrollBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include "app/assistant/kesu_answer_parts.h"
#include "app/assistant/kesu_memo_fields.h"
#include "app/assistant/kesu_table.h"
#include "app/assistant/kesu_title_banner.h"
#include "app/assistant/talvik_answer_text.h"
#include "kit/documents/markdown_pdf.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

namespace {

// Flattens the parts into one string so that a whole split fits in a data row. Line breaks inside
// a text become "/", cells are joined by "," and rows by " ; ", with a table's header as its first
// row. A table with header a and one cell 1 reads "table: a ; 1".
QString describe(const QList<KesuAnswerPart> &parts) {
  QStringList out;
  for (const KesuAnswerPart &p : parts) {
    if (p.kind == u"text"_s || p.kind == u"title"_s) {
      // The part is const and replace works in place, so it is applied to a copy.
      out << p.kind + u": "_s + QString(p.text).replace(u'\n', u'/');
    } else {
      QStringList rows;
      if (p.kind == u"table"_s) rows << p.header.join(u","_s);
      for (const QStringList &r : p.rows) rows << r.join(u","_s);
      out << p.kind + u": "_s + rows.join(u" ; "_s);
    }
  }
  return out.join(u'\n');
}

// Some labels are bold and some are plain, since both must be read as memo lines. The closing
// offer shares its line with "Thank you all.", so dropping the whole line would lose words that
// must stay.
const QString memoAnswer =
    u"# Staff Memo\n**To:** All staff\nDate: 17 December 2026\n**Subject:** Closing hours\n\n"
    "From Monday the shop closes earlier.\n\n"
    "| Day | Opens | Closes |\n|---|---|---|\n| Monday | 8:00 | 16:00 |\n| Saturday | 9:00 | 13:00 |\n\n"
    "Thank you all. Ask me if you need more information."_s;

}  // namespace

class AnswerTextTest : public QObject {
  Q_OBJECT
 private slots:
  // The rows mark the limits of each kind. A title must be level 1 and the first line that is not
  // blank, memo fields need at least two lines, and a table needs its separator row and must not
  // stand in a code fence.
  void parts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("level-1 title after blank lines")
        << u"\n\n# **Offer** letter\nBody"_s << u"title: Offer letter\ntext: Body"_s;
    QTest::newRow("level-2 first line is text") << u"## Notes\nBody"_s << u"text: ## Notes/Body"_s;
    QTest::newRow("level-1 later is text") << u"Intro\n# Big\nBody"_s << u"text: Intro/# Big/Body"_s;
    QTest::newRow("two memo lines")
        << u"**To:** Ada Obi\nDate: 1 May\nHello"_s << u"fields: TO,Ada Obi ; DATE,1 May\ntext: Hello"_s;
    QTest::newRow("one memo line is text") << u"To: Ada\nHello"_s << u"text: To: Ada/Hello"_s;
    QTest::newRow("table without separator is text") << u"| a | b |\n| 1 | 2 |"_s << u"text: | a | b |/| 1 | 2 |"_s;
    QTest::newRow("table in a fence is text")
        << u"```\n| a | b |\n|---|---|\n```"_s << u"text: ```/| a | b |/|---|---|/```"_s;
    // Rows are fitted to the header's three columns. The fourth cell of the long row is joined to
    // the third as "3 | 4", and the short row is filled with empty cells, so code that draws the
    // table can rely on equal widths.
    QTest::newRow("long and short rows")
        << u"| A | B | C |\n| --- | :---: | ---: |\n| 1 | 2 | 3 | 4 |\n| 1 |\nafter"_s
        << u"table: A,B,C ; 1,2,3 | 4 ; 1,,\ntext: after"_s;
    // An escaped bar stays inside its cell instead of starting a new one, and the markers for bold
    // and code are removed.
    QTest::newRow("escaped bar and markers")
        << u"| **Plan** | `Note` |\n|--|--|\n| yes \\| no | __x__ |"_s << u"table: Plan,Note ; yes | no,x"_s;
    // The blank line between the fields and the table becomes a text part of its own with nothing
    // in it. The drawing code has to skip such a part.
    QTest::newRow("blank run between fields and table")
        << u"To: A\nFrom: B\n\n| a |\n|--|\n| 1 |"_s << u"fields: TO,A ; FROM,B\ntext: \ntable: a ; 1"_s;
  }
  void parts() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(describe(kesuAnswerParts(text)), expected);
  }

  // The repair breaks up markdown that arrived on a single line. Text that already has several
  // lines keeps its stars and numbers where they are; there, line endings become plain newlines
  // and runs of blank lines shrink to one.
  void repair_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("star bullets on one line")
        << u"Here are two options: * Rice stew * Beans porridge"_s
        << u"Here are two options:\n- Rice stew\n- Beans porridge"_s;
    QTest::newRow("leading count loses its number") << u"3 stalls open today"_s << u"- stalls open today"_s;
    // The items become dashes, so the numbers 1 and 2 are gone from the result, and blank lines
    // separate them.
    QTest::newRow("numbered items on one line")
        << u"Steps: 1. Mix 2. Bake"_s << u"Steps:\n\n- Mix\n\n- Bake"_s;
    QTest::newRow("heading inside the line") << u"Intro ## Prices here"_s << u"Intro\n\n## Prices here"_s;
    QTest::newRow("bold label starts a paragraph")
        << u"Your order **Total:** 500"_s << u"Your order\n\n**Total:** 500"_s;
    QTest::newRow("several lines are left alone")
        << u"3 stalls * Rice\r\n* Beans\n\n\n\nEnd"_s << u"3 stalls * Rice\n* Beans\n\nEnd"_s;
    QTest::newRow("closing offer dropped")
        << u"Done.\nask me if you need more information"_s << u"Done."_s;
  }
  void repair() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TalvikAnswerText::formatTalvikMarkdown(text), expected);
  }

  // A memo with a banner, fields, a table and a closing offer: every piece is shown, the offer is not, and
  // the words before the offer stay.
  void memoAnswerOnScreen() {
    TalvikAnswerText view(memoAnswer, Qt::black, Qt::darkGray);
    view.resize(420, 800);
    view.show();
    auto *banner = view.findChild<KesuTitleBanner *>();
    QVERIFY(banner);
    QCOMPARE(banner->title(), u"Staff Memo"_s);
    auto *fields = view.findChild<KesuMemoFields *>();
    QVERIFY(fields);
    // The fields are shown with a colon added to the label, which the splitter's parts do not
    // have.
    QCOMPARE(fields->shown(), (QList<QStringList>{{u"TO:"_s, u"All staff"_s},
                                                  {u"DATE:"_s, u"17 December 2026"_s},
                                                  {u"SUBJECT:"_s, u"Closing hours"_s}}));
    auto *table = view.findChild<KesuTable *>();
    QVERIFY(table);
    // The header counts as a row here: one header and two days make three, so index 2 is Saturday.
    QCOMPARE(table->shown().size(), 3);
    QCOMPARE(table->shown().at(2), (QStringList{u"Saturday"_s, u"9:00"_s, u"13:00"_s}));
    QString shownText;
    // The text parts are drawn by nested answer views. A view without a markdown label is passed
    // over, because its content sits in other widgets.
    for (auto *nested : view.findChildren<TalvikAnswerText *>())
      if (nested->markdownLabel()) {
        // The label holds HTML, so it is turned into plain text first; a tag in the middle of a
        // sentence would otherwise break the search.
        QTextDocument doc;
        doc.setHtml(nested->markdownLabel()->text());
        shownText += doc.toPlainText() + u'\n';
        QVERIFY(nested->markdownLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
      }
    QVERIFY2(shownText.contains(u"From Monday the shop closes earlier."_s), qPrintable(shownText));
    QVERIFY2(shownText.contains(u"Thank you all."_s), qPrintable(shownText));
    QVERIFY(!shownText.contains(u"ask me"_s, Qt::CaseInsensitive));
  }

  void markdownOnlyAnswer() {
    // The level-2 heading makes no banner, so the whole answer is one text and the outer view has
    // the label itself. The HTML tag in the answer must appear as typed, not turn the word bold.
    TalvikAnswerText view(u"## Market prices\n\nRice is **up** this week:\n- Lagos\n  - Yaba\n\n<b>raw</b>"_s,
                          Qt::black, Qt::darkGray);
    QVERIFY(view.findChildren<KesuTitleBanner *>().isEmpty());
    QLabel *label = view.markdownLabel();
    QVERIFY(label);
    QTextDocument doc;
    doc.setHtml(label->text());
    const QString plain = doc.toPlainText();
    for (const QString &s : {u"Market prices"_s, u"Rice is up this week:"_s, u"Yaba"_s, u"<b>raw</b>"_s})
      QVERIFY2(plain.contains(s), qPrintable(s + u" not in:\n"_s + plain));
    QVERIFY(!plain.contains(u"**"_s) && !plain.contains(u"## "_s));

    // The label remembers its heights per width: a narrower bubble and a changed text still get their own.
    const int wide = label->heightForWidth(600);
    // The order of the widths matters: 600, then 70, then 600 again. A cache that ignored the
    // width would fail on the second call, and one that the narrow width overwrote would fail on
    // the third.
    QVERIFY(label->heightForWidth(70) > wide);
    QCOMPARE(label->heightForWidth(600), wide);
    // Changing the text has to discard the remembered heights, or the longer text would be cut off
    // at the old height.
    label->setText(label->text() + u"<p>One more paragraph of prices, long enough to wrap twice at this width.</p>"_s);
    QVERIFY(label->heightForWidth(600) > wide);
  }

  // A long cell wraps at 280 wide; a table wider than the bubble scrolls sideways with room for its bar.
  void wideTableWrapsAndScrolls() {
    const QString longCell = u"a long description of the goods that goes on and on past any column width"_s;
    TalvikAnswerText view(u"| Item | Note | More |\n|---|---|---|\n| Rice | "_s + longCell + u" | "_s + longCell + u" |"_s,
                          Qt::black, Qt::darkGray);
    view.resize(300, 400);
    view.show();
    // The layout is settled by events, so they must run before any width or height is measured.
    QCoreApplication::processEvents();
    auto *table = view.findChild<KesuTable *>();
    QVERIFY(table);
    QLabel *wrapped = nullptr;
    for (QLabel *cell : table->findChildren<QLabel *>())
      if (cell->text() == longCell) wrapped = cell;
    QVERIFY(wrapped);
    QVERIFY(wrapped->width() <= 280);
    // Two line heights prove that the cell really wrapped and was not simply cut at its width
    // limit.
    QVERIFY(wrapped->height() >= 2 * wrapped->fontMetrics().height());
    QVERIFY(table->horizontalScrollBar()->maximum() > 0);
    // The table's height must include the scroll bar, which would otherwise cover the last row.
    // One pixel is allowed for rounding.
    QVERIFY(table->height() >= table->widget()->height() + table->horizontalScrollBar()->height() - 1);
  }

  void blankRunDrawsNothing() {
    TalvikAnswerText view(u"To: A\nFrom: B\n\n| a |\n|--|\n| 1 |"_s, Qt::black, Qt::darkGray);
    QVERIFY(view.findChildren<TalvikAnswerText *>().isEmpty());
  }

  // The direction follows the script of the answer and is passed on to the banner and the fields.
  // In the table case the cells are Latin and only the text before them is Adlam, so the table has
  // to take its direction from the whole answer.
  void adlamAnswerIsRightToLeft() {
    const QString adlam = QString::fromUtf8("𞤀𞤢𞥄𞤤");
    TalvikAnswerText view(u"# "_s + adlam + u"\nTo: "_s + adlam + u"\nDate: 1\n\ntext"_s, Qt::black, Qt::darkGray);
    QCOMPARE(view.layoutDirection(), Qt::RightToLeft);
    QCOMPARE(view.findChild<KesuTitleBanner *>()->layoutDirection(), Qt::RightToLeft);
    QCOMPARE(view.findChild<KesuMemoFields *>()->layoutDirection(), Qt::RightToLeft);
    TalvikAnswerText table(adlam + u"\n\n| A | B |\n|---|---|\n| 1 | 2 |"_s, Qt::black, Qt::darkGray);
    table.resize(400, 300);
    table.show();
    QCOMPARE(table.layoutDirection(), Qt::RightToLeft);
    QList<QLabel *> header;
    for (QLabel *cell : table.findChild<KesuTable *>()->findChildren<QLabel *>())
      if (cell->text() == u"A"_s || cell->text() == u"B"_s) header << cell;
    QCOMPARE(header.size(), 2);
    // The labels are sorted by their text, because the order in which findChildren returns them
    // says nothing about where they stand on screen.
    QLabel *first = header.at(0)->text() == u"A"_s ? header.at(0) : header.at(1);
    QLabel *second = first == header.at(0) ? header.at(1) : header.at(0);
    QVERIFY2(first->x() > second->x(), "the first column stands on the right");
    TalvikAnswerText latin(u"# Title\nText"_s, Qt::black, Qt::darkGray);
    QCOMPARE(latin.layoutDirection(), Qt::LeftToRight);
  }

  // The same memo exported as a branded PDF: its text reads the title, the table and no closing offer.
  void memoAnswerExportsToBrandedPdf() {
    kit::documents::BusinessDocumentBrand brand;
    brand.businessName = u"Yaba Tailors"_s;
    const QByteArray pdf =
        kit::test::await(kit::documents::buildMarkdownPdf(brand, memoAnswer, u"Memo"_s), 120000);
    QTemporaryDir dir;
    QFile file(dir.filePath(u"memo.pdf"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    // Closing writes out what is still buffered; the reader is a separate process and would
    // otherwise see an incomplete file.
    file.close();
    QProcess reader;
    reader.start(u"pdftotext"_s, {u"-layout"_s, file.fileName(), u"-"_s});
    // This also fails when pdftotext cannot be started, so the test needs that tool on the
    // machine.
    QVERIFY(reader.waitForFinished(120000));
    const QString text = QString::fromUtf8(reader.readAllStandardOutput());
    // The PDF prints the title in capitals, so "STAFF MEMO" is searched where the memo says "Staff
    // Memo".
    for (const QString &s : {u"Yaba Tailors"_s, u"STAFF MEMO"_s, u"Monday"_s, u"16:00"_s, u"Saturday"_s, u"13:00"_s,
                             u"Thank you all."_s})
      QVERIFY2(text.contains(s), qPrintable(s + u" not in:\n"_s + text));
    QVERIFY(!text.contains(u"ask me"_s, Qt::CaseInsensitive));
  }
};

TALVIK_TEST(AnswerTextTest)
#include "tst_answer_text.moc"
