/*
 * Pins down how text becomes plain search words and how words become prefixes on both sides of a
 * search. Tables fix the normalized text, the words and the prefixes a query asks for. The later
 * tests build a card's index and check that it holds the query's prefixes, then that
 * matchesAllWords compares the whole query with a person's texts.
 */
#include "kit/search_tokens.h"
#include "support/test_main.h"

#include <QTest>

using kit::SearchTokens;

class SearchTokensTest : public QObject {
  Q_OBJECT
 private slots:
  void normalizes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalized");
    // This row and the next spell one name with separate combining marks and with ready-made
    // letters; both must come out alike or a search would miss names typed the other way.
    QTest::newRow("Yoruba tones, decomposed") << QString::fromUtf8("Ade\u0301ba\u0301yo\u0323\u0300") << "adebayo";
    QTest::newRow("Yoruba tones, composed") << QString::fromUtf8("Adébáyọ̀") << "adebayo";
    QTest::newRow("capitals and hyphen") << QString::fromUtf8("ÀDÉ-BÁYÒ") << "ade bayo";
    QTest::newRow("apostrophe") << "O'Neil" << "o neil";
    QTest::newRow("runs of symbols and ends") << "  --Ada__  Obi!! " << "ada obi";
    // These letters lie outside the basic plane and take two QString units each, so folding must
    // go by code point. Four code points go in and three come out, the mark being dropped.
    QTest::newRow("Adlam capital folded, mark removed") << QString::fromUtf8("𞤀𞤢𞥄𞤤") << QString::fromUtf8("𞤢𞤢𞤤");
    QTest::newRow("Adlam digits stay") << QString::fromUtf8("𞥑𞥒") << QString::fromUtf8("𞥑𞥒");
    QTest::newRow("other scripts are blanks") << QString::fromUtf8("Ada 李 Ṣọlá") << "ada sola";
  }
  void normalizes() {
    QFETCH(QString, text);
    QFETCH(QString, normalized);
    QCOMPARE(SearchTokens::normalize(text), normalized);
  }

  void wordsAndPrefixes_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("prefixes");
    QTest::newRow("single letters dropped") << "O'Neil" << QStringList{"neil"} << QStringList{"neil"};
    QTest::newRow("long word cut to six") << "Oluwatobiloba Ade" << QStringList{"oluwatobiloba", "ade"}
                                          << QStringList{"oluwat", "ade"};
    QTest::newRow("longest first") << "Chiamaka Obi" << QStringList{"chiamaka", "obi"} << QStringList{"chiamaka", "obi"};
    // Neither letter counts as a word, yet the query still yields the prefix "a"; a lone "a", in
    // the last row, yields none.
    QTest::newRow("no words: matchable prefix") << "a b" << QStringList{} << QStringList{"a"};
    // The second "ada" goes, "bola" moves to the front as the longest, "ada" and "chi" keep their
    // order, and "dee" is fourth and falls off. The word list keeps the repeat.
    QTest::newRow("repeats dropped, at most three") << "ada ada bola chi dee" << QStringList{"ada", "ada", "bola", "chi", "dee"}
                                                   << QStringList{"bola", "ada", "chi"};
    QTest::newRow("one letter") << "a" << QStringList{} << QStringList{};
  }
  void wordsAndPrefixes() {
    QFETCH(QString, query);
    QFETCH(QStringList, words);
    QFETCH(QStringList, prefixes);
    QCOMPARE(SearchTokens::words(query), words);
    QCOMPARE(SearchTokens::queryPrefixes(query), prefixes);
  }

  void matchablePrefix() {
    QCOMPARE(SearchTokens::matchablePrefix("x"), QString());
    QCOMPARE(SearchTokens::matchablePrefix("a bola"), QString("bola"));
    QCOMPARE(SearchTokens::matchablePrefix("Oluwatobiloba"), QString("oluwat"));
  }

  // Whatever a query asks for, the card's prefixes hold it.
  void cardsAreFoundByEveryQueryPrefix() {
    // The underscore splits the second text, so "tobi" and "99" can each be searched for.
    const QStringList card = SearchTokens::indexPrefixes({QString::fromUtf8("Olúwatóbilọ́ba Adé"), "tobi_99"});
    for (const char *q : {"oluwat", "Oluwatobiloba", "ade", "ADÉ", "ol", "a b", "tobi", "99", "tobi 99"})
      for (const QString &p : SearchTokens::queryPrefixes(QString::fromUtf8(q))) QVERIFY2(card.contains(p), q);
    QVERIFY(card.contains("oluwatobilob"));
    QVERIFY(!card.contains("oluwatobiloba"));  // nothing past the twelfth code point
    // Prefixes start at the beginning of a word, so letters from its middle are not indexed.
    QVERIFY(!card.contains("bola"));
    QCOMPARE(card.count("a"), 1);
  }

  void fullQueryMatch() {
    const QStringList person{"Mary Ada", "mary_a"};
    // Word order doesn't matter and a beginning is enough: "ma" matches "Mary".
    QVERIFY(SearchTokens::matchesAllWords("ada ma", person));
    QVERIFY(!SearchTokens::matchesAllWords("ada bola", person));
    // Both letters are too short to be words, so nothing is left to fail and the person matches,
    // although no part of it begins with "b".
    QVERIFY(SearchTokens::matchesAllWords("a b", person));
  }
};

TALVIK_TEST(SearchTokensTest)
#include "tst_search_tokens.moc"
