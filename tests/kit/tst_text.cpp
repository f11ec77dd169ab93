/*
 * Checks the text helpers against strings where one visible character spans several UTF-16 units.
 * The grapheme rows feed three functions from one expected cluster list, the cut rows share a
 * single sample string, and whitespace collapsing is checked directly.
 */
#include "kit/text.h"
#include "support/test_main.h"

#include <QTest>

using namespace kit;

class TextTest : public QObject {
  Q_OBJECT
 private slots:
  void graphemes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("clusters");
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("skin tone") << QString::fromUtf8("a👍🏽b") << QStringList{"a", QString::fromUtf8("👍🏽"), "b"};
    QTest::newRow("ZWJ family") << QString::fromUtf8("👨‍👩‍👧!") << QStringList{QString::fromUtf8("👨‍👩‍👧"), "!"};
    // Four regional indicators in a row must pair up from the left into two flags.
    QTest::newRow("flag") << QString::fromUtf8("🇳🇬🇬🇭") << QStringList{QString::fromUtf8("🇳🇬"), QString::fromUtf8("🇬🇭")};
    QTest::newRow("combining marks") << QString::fromUtf8("e\u0301x\u0323\u0300")
                                     << QStringList{QString::fromUtf8("e\u0301"), QString::fromUtf8("x\u0323\u0300")};
    // Adlam letters lie outside the BMP, so each takes two units; the mark in the middle joins the
    // letter before it.
    QTest::newRow("Adlam") << QString::fromUtf8("𞤀𞤢𞥄𞤤") << QStringList{QString::fromUtf8("𞤀"), QString::fromUtf8("𞤢𞥄"), QString::fromUtf8("𞤤")};
  }
  void graphemes() {
    QFETCH(QString, text);
    QFETCH(QStringList, clusters);
    QCOMPARE(text::graphemes(text), clusters);
    QCOMPARE(text::graphemeCount(text), clusters.size());
    // Runs one past the cluster count, so asking for more than there is must return the whole
    // text.
    for (qsizetype n = 0; n <= clusters.size() + 1; ++n)
      QCOMPARE(text::takeGraphemes(text, n), clusters.mid(0, n).join(QString()));
  }

  void utf16Cuts_data() {
    QTest::addColumn<qsizetype>("from");
    QTest::addColumn<qsizetype>("len");
    QTest::addColumn<QString>("expected");
    // "ab😀c": units a, b, high, low, c. from -1 means utf16Left(len).
    QTest::newRow("left before pair") << qsizetype(-1) << qsizetype(2) << "ab";
    // A cut that would split the pair gives up its half: three units would be a, b and a lone high
    // surrogate, so "ab" is left.
    QTest::newRow("left inside pair") << qsizetype(-1) << qsizetype(3) << "ab";
    QTest::newRow("left after pair") << qsizetype(-1) << qsizetype(4) << QString::fromUtf8("ab😀");
    QTest::newRow("left beyond end") << qsizetype(-1) << qsizetype(10) << QString::fromUtf8("ab😀c");
    QTest::newRow("left zero") << qsizetype(-1) << qsizetype(0) << "";
    // Unit 3 is the low surrogate, which is skipped, leaving "c". A len of -1 means up to the end.
    QTest::newRow("mid start inside pair") << qsizetype(3) << qsizetype(-1) << "c";
    QTest::newRow("mid end inside pair") << qsizetype(1) << qsizetype(2) << "b";
    QTest::newRow("mid only half a pair") << qsizetype(2) << qsizetype(1) << "";
    QTest::newRow("mid whole pair") << qsizetype(2) << qsizetype(2) << QString::fromUtf8("😀");
    QTest::newRow("mid to end") << qsizetype(0) << qsizetype(-1) << QString::fromUtf8("ab😀c");
    QTest::newRow("mid past end") << qsizetype(9) << qsizetype(2) << "";
  }
  void utf16Cuts() {
    QFETCH(qsizetype, from);
    QFETCH(qsizetype, len);
    QFETCH(QString, expected);
    const QString s = QString::fromUtf8("ab😀c");
    QCOMPARE(from < 0 ? text::utf16Left(s, len) : text::utf16Mid(s, from, len), expected);
  }

  void collapseWhitespace() {
    // The no-break space counts as whitespace, so it merges with the space after it.
    QCOMPARE(text::collapseWhitespace(QStringLiteral("  a \t\n b\u00a0 c  ")), QStringLiteral("a b c"));
    QCOMPARE(text::collapseWhitespace(QStringLiteral(" \n ")), QString());
  }
};

TALVIK_TEST(TextTest)
#include "tst_text.moc"
