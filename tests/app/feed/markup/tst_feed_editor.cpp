/*
 * Checks how key presses become feed formats and how markup is painted while it is edited. The
 * table-driven part builds bare key events and passes them to feedFormatForKey, while the widget
 * part sends real key clicks through FeedFormatShortcuts into applyFeedFormat. The highlighter
 * tests call piecesOf directly, so they need no widget.
 */
#include <QPlainTextEdit>
#include <QTest>

#include "app/feed/composer/feed_markup_editor.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

class FeedEditorTest : public QObject {
  Q_OBJECT
 private slots:
  void shortcuts_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("format");  // -1: none
    const int ctrl = Qt::ControlModifier, meta = Qt::MetaModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier;
    QTest::newRow("ctrl b") << int(Qt::Key_B) << ctrl << int(FeedFormat::bold);
    QTest::newRow("meta i") << int(Qt::Key_I) << meta << int(FeedFormat::italic);
    // With Shift held, the event can carry the shifted symbol instead of the digit, so
    // Key_Asterisk and Key_8 both have to give bullet.
    QTest::newRow("ctrl shift 8 as asterisk") << int(Qt::Key_Asterisk) << (ctrl | shift) << int(FeedFormat::bullet);
    QTest::newRow("meta shift 8") << int(Qt::Key_8) << (meta | shift) << int(FeedFormat::bullet);
    QTest::newRow("ctrl alt 1") << int(Qt::Key_1) << (ctrl | alt) << int(FeedFormat::heading);
    QTest::newRow("ctrl shift 7") << int(Qt::Key_Ampersand) << (ctrl | shift) << int(FeedFormat::numbered);
    QTest::newRow("ctrl k") << int(Qt::Key_K) << ctrl << int(FeedFormat::link);
    QTest::newRow("ctrl x is cut") << int(Qt::Key_X) << ctrl << -1;
    QTest::newRow("plain b") << int(Qt::Key_B) << 0 << -1;
    // Ctrl and Meta each work alone, but holding both gives no format.
    QTest::newRow("ctrl meta b") << int(Qt::Key_B) << (ctrl | meta) << -1;
  }
  void shortcuts() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, format);
    const QKeyEvent e(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    const auto got = feedFormatForKey(e);
    QCOMPARE(got ? int(*got) : -1, format);
  }

  void shortcutFormatsTheSelection() {
    QPlainTextEdit field;
    field.setPlainText(u"say hi there"_s);
    QTextCursor c = field.textCursor();
    c.setPosition(4);
    c.setPosition(7, QTextCursor::KeepAnchor);  // "hi "
    field.setTextCursor(c);
    new FeedFormatShortcuts(&field, [&](FeedFormat f) { applyFeedFormat(&field, f); });
    field.show();
    QTest::keyClick(&field, Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(field.toPlainText(), u"say **hi** there"_s);
    // The selected trailing blank stays outside the markers, and the selection shrinks from "hi "
    // to "hi".
    QCOMPARE(field.textCursor().selectedText(), u"hi"_s);
    QTest::keyClick(&field, Qt::Key_Asterisk, Qt::ControlModifier | Qt::ShiftModifier);
    // A line format acts on the whole line, so the prefix lands at position 0 although the
    // selection is further in.
    QCOMPARE(field.toPlainText(), u"- say **hi** there"_s);
  }

  void tooltips() {
    QCOMPARE(FeedFormatSpec::inlineFormats()[2].tooltip(), u"Strikethrough (Ctrl+Shift+X)"_s);
    QCOMPARE(FeedFormatSpec::lineFormats().size(), 5);
  }

  void markersAreDimmedAndPrefixesAccented() {
    const QColor base(Qt::black);
    const auto pieces = FeedMarkupHighlighter::piecesOf(u"****"_s, base, false);
    QCOMPARE(pieces.size(), 2);  // only markers: both shown, dimmed
    for (const auto &p : pieces) QCOMPARE(qRound(p.format.foreground().color().alphaF() * 100), 38);
    const auto marked = FeedMarkupHighlighter::piecesOf(u"- **a** [b](https://x)"_s, base, false);
    QCOMPARE(marked[0].format.foreground().color().rgb(), QColor(0xFF006D9C).rgb());  // the prefix
    QCOMPARE(qRound(marked[1].format.foreground().color().alphaF() * 100), 38);      // "**"
    QCOMPARE(marked[2].format.fontWeight(), 700);                                     // "a"
    const auto &label = marked[6];
    QVERIFY(label.format.fontUnderline());
    // The pieces before the label are "- ", "**", "a", "**", " " and "[", so it starts at
    // 2+2+1+2+1+1 = 9.
    QCOMPARE(label.start, 9);
    int covered = 0;
    for (const auto &p : marked) covered += p.length;
    QCOMPARE(covered, 22);
  }
};

TALVIK_TEST(FeedEditorTest)
#include "tst_feed_editor.moc"
