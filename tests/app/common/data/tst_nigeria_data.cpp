/*
 * Tests three independent lookups: matching a text or a position to a Nigerian state, listing a
 * state's local government areas, and reading the aspect ratio of encoded pictures. The tables of
 * inputs and answers fix the edge cases, such as blank or absent text, positions outside the
 * country and bytes that are no picture. No case depends on another.
 */
#include "app/common/media/image_aspect.h"
#include "app/common/text/nigerian_lgas.h"
#include "app/common/text/nigerian_states.h"
#include "kit/task.h"
#include "support/test_main.h"

#include <QBuffer>
#include <QImage>
#include <QSet>
#include <QTest>

#include <cmath>
#include <limits>

using Opt = std::optional<QString>;
// Makes the optional text usable as a column of the test tables, so that "no text" and "empty
// text" can be separate inputs and "no match" can be an expected answer.
Q_DECLARE_METATYPE(Opt)

class NigerianStatesTest : public QObject {
  Q_OBJECT
 private slots:
  void stateListOrderAndEnds() {
    const QStringList &s = nigerianStates();
    // The 36 states and the Federal Capital Territory.
    QCOMPARE(s.size(), 37);
    QCOMPARE(s.first(), QStringLiteral("Abia"));
    QCOMPARE(s.at(14), QStringLiteral("FCT (Abuja)"));
    QCOMPARE(s.last(), QStringLiteral("Zamfara"));
    // The alphabetical order matters beyond display, because a text that fits several states is
    // given to the first of them.
    QStringList sorted = s;
    sorted.sort();
    QCOMPARE(sorted, s);
  }

  void match_data() {
    QTest::addColumn<Opt>("text");
    QTest::addColumn<Opt>("expected");
    QTest::newRow("lower with blanks") << Opt("  lagos  ") << Opt("Lagos");
    QTest::newRow("abuja") << Opt("Abuja") << Opt("FCT (Abuja)");
    QTest::newRow("federal capital") << Opt("federal capital territory") << Opt("FCT (Abuja)");
    QTest::newRow("exact fct name") << Opt("fct (abuja)") << Opt("FCT (Abuja)");
    // Partial matches work both ways: "Akwa" is part of a state's name, while "Lagos State" in the
    // next row has a state's name as a part of it.
    QTest::newRow("key contains text") << Opt("Akwa") << Opt("Akwa Ibom");
    QTest::newRow("text contains key") << Opt("Lagos State") << Opt("Lagos");
    // Many names contain an "a"; Abia is the first in the list.
    QTest::newRow("first in order wins") << Opt("a") << Opt("Abia");
    QTest::newRow("cross river upper") << Opt("CROSS RIVER") << Opt("Cross River");
    QTest::newRow("fct key without suffix") << Opt("FCT") << Opt("FCT (Abuja)");
    QTest::newRow("unknown") << Opt("xyz") << Opt();
    QTest::newRow("blank") << Opt("   ") << Opt();
    QTest::newRow("none") << Opt() << Opt();
  }
  void match() {
    QFETCH(Opt, text);
    QFETCH(Opt, expected);
    QCOMPARE(matchNigerianState(text), expected);
  }

  // The rows mark out a box from latitude 4.0 to 14.1 and longitude 2.6 to 14.8, with its edges
  // included. Inside it the state with the nearest centre wins; outside it there is no answer. The
  // tie is at latitude 5.15, which is 0.33 from both centres.
  void nearest_data() {
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lng");
    QTest::addColumn<Opt>("expected");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("lagos") << 6.45 << 3.39 << Opt("Lagos");
    QTest::newRow("abuja") << 9.06 << 7.49 << Opt("FCT (Abuja)");
    QTest::newRow("kano centroid") << 12.0 << 8.52 << Opt("Kano");
    QTest::newRow("london") << 51.5 << -0.1 << Opt();
    // Both corners get a state because the answer is the nearest centre, not the state whose
    // borders hold the point.
    QTest::newRow("lower corner inside") << 4.0 << 2.6 << Opt("Lagos");
    QTest::newRow("upper corner inside") << 14.1 << 14.8 << Opt("Borno");
    // One hundredth of a degree beyond the edge is enough for no answer, here as in the next row.
    QTest::newRow("just south") << 3.99 << 7.0 << Opt();
    QTest::newRow("just east") << 9.0 << 14.81 << Opt();
    // NaN compares false with everything, so a test for "too small" or "too large" would let it
    // through. It has to end without an answer.
    QTest::newRow("nan latitude") << nan << 7.0 << Opt();
    QTest::newRow("nan longitude") << 9.0 << nan << Opt();
    // Imo and Rivers share longitude 7.03; halfway between them ties, and the earlier state keeps it.
    QTest::newRow("tie keeps earlier") << (5.48 + 4.82) / 2 << 7.03 << Opt("Imo");
  }
  void nearest() {
    QFETCH(double, lat);
    QFETCH(double, lng);
    QFETCH(Opt, expected);
    QCOMPARE(nearestNigerianState(lat, lng), expected);
  }
};

class NigerianLgasTest : public QObject {
  Q_OBJECT
 private slots:
  void everyStateHasItsAreas() {
    const QList<std::pair<QString, int>> counts = {
        {"Abia", 17},     {"Adamawa", 21},  {"Akwa Ibom", 31}, {"Anambra", 21},     {"Bauchi", 20},
        {"Bayelsa", 8},   {"Benue", 23},    {"Borno", 27},     {"Cross River", 18}, {"Delta", 25},
        {"Ebonyi", 13},   {"Edo", 18},      {"Ekiti", 16},     {"Enugu", 17},       {"FCT (Abuja)", 6},
        {"Gombe", 11},    {"Imo", 27},      {"Jigawa", 27},    {"Kaduna", 23},      {"Kano", 44},
        {"Katsina", 34},  {"Kebbi", 21},    {"Kogi", 21},      {"Kwara", 16},       {"Lagos", 20},
        {"Nasarawa", 13}, {"Niger", 25},    {"Ogun", 20},      {"Ondo", 18},        {"Osun", 30},
        {"Oyo", 33},      {"Plateau", 17},  {"Rivers", 23},    {"Sokoto", 23},      {"Taraba", 16},
        {"Yobe", 17},     {"Zamfara", 14},
    };
    // Guards the table above. With 37 rows, and the total of 774 checked at the end, a dropped or
    // miscounted row shows up.
    QCOMPARE(counts.size(), 37);
    int total = 0;
    // Turns the lists round, from area to the states that have it, so that names used in more than
    // one state can be picked out afterwards.
    QHash<QString, QStringList> statesOf;
    for (const auto &[state, n] : counts) {
      QVERIFY(nigerianStates().contains(state));
      const QStringList &areas = lgasForState(state);
      QVERIFY2(areas.size() == n, qPrintable(state + ": " + QString::number(areas.size())));
      // A set drops repeats, so it has n entries just when all n names differ.
      QCOMPARE(QSet<QString>(areas.begin(), areas.end()).size(), n);  // no repeats within a state
      for (const QString &a : areas) {
        QVERIFY(!a.isEmpty() && a == a.trimmed());
        statesOf[a] << state;
      }
      total += n;
    }
    QCOMPARE(total, 774);
    QStringList shared;
    for (auto it = statesOf.cbegin(); it != statesOf.cend(); ++it)
      if (it.value().size() > 1) shared << it.key() + "=" + it.value().join('+');
    // QHash has no fixed order, so the result is sorted before the comparison. The states within
    // an entry keep the order of the table, as in "Bassa=Kogi+Plateau".
    shared.sort();
    QCOMPARE(shared, (QStringList{"Bassa=Kogi+Plateau", "Ifelodun=Kwara+Osun", "Irepodun=Kwara+Osun",
                                  "Nasarawa=Kano+Nasarawa", "Obi=Benue+Nasarawa", "Surulere=Lagos+Oyo"}));
  }

  void writtenRowsKeepTheirOrder() {
    QCOMPARE(lgasForState(QStringLiteral("FCT (Abuja)")),
             (QStringList{"Abaji", "Abuja Municipal", "Bwari", "Gwagwalada", "Kuje", "Kwali"}));
    QCOMPARE(lgasForState(QStringLiteral("Bayelsa")),
             (QStringList{"Brass", "Ekeremor", "Kolokuma/Opokuma", "Nembe", "Ogbia", "Sagbama", "Southern Ijaw",
                          "Yenagoa"}));
    const QStringList &zamfara = lgasForState(QStringLiteral("Zamfara"));
    // "Chafe" stands next to last, where an alphabetical list would have it near the front. The
    // lists are therefore returned as written and must not be sorted.
    QCOMPARE(zamfara.at(12), QStringLiteral("Chafe"));
    QCOMPARE(zamfara.last(), QStringLiteral("Zurmi"));
    const QStringList &abia = lgasForState(QStringLiteral("Abia"));
    QCOMPARE(abia.at(5), QStringLiteral("Isiala Ngwa North"));
    QCOMPARE(abia.last(), QStringLiteral("Umu Nneochi"));
  }

  // Stricter than the matching of states above: blanks at the ends are dropped, but "kano" and
  // "FCT" find nothing. A state that is not found gives an empty list.
  void lookupIsExactAfterTrimming_data() {
    QTest::addColumn<Opt>("state");
    QTest::addColumn<int>("count");
    QTest::newRow("Kano") << Opt("Kano") << 44;
    QTest::newRow("padded") << Opt(" Lagos ") << 20;
    QTest::newRow("wrong case") << Opt("kano") << 0;
    QTest::newRow("fct short") << Opt("FCT") << 0;
    QTest::newRow("empty") << Opt("") << 0;
    QTest::newRow("none") << Opt() << 0;
  }
  void lookupIsExactAfterTrimming() {
    QFETCH(Opt, state);
    QFETCH(int, count);
    QCOMPARE(lgasForState(state).size(), count);
  }
};

class ImageAspectTest : public QObject {
  Q_OBJECT

  static QByteArray png(int w, int h) {
    // A new QImage has undefined pixels until it is filled. The picture is encoded in memory, so
    // the tests need no image files.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
  }

 private slots:
  void singleRatio() {
    // Width divided by height: 1200 / 800 is 1.5. Bytes that cannot be decoded, and no bytes at
    // all, give an empty optional.
    QCOMPARE(kit::test::await(imageAspectOf(png(1200, 800))), std::optional<double>(1.5));
    QCOMPARE(kit::test::await(imageAspectOf(QByteArray("not a picture"))), std::optional<double>());
    QCOMPARE(kit::test::await(imageAspectOf(QByteArray())), std::optional<double>());
  }

  void ratiosRoundedInOrder() {
    const QList<double> ratios = kit::test::await(imageAspectsOf({png(1200, 800), png(1000, 3000)}));
    // Ratios are rounded to four decimals, so 1000 / 3000 becomes 0.3333, and they keep the order
    // of the pictures.
    QCOMPARE(ratios, (QList<double>{1.5, 0.3333}));
  }

  void oneBadPictureEmptiesTheAnswer() {
    // One unreadable picture empties the whole answer. A shorter list would no longer line up with
    // the pictures by index.
    QVERIFY(kit::test::await(imageAspectsOf({png(10, 10), QByteArray("junk"), png(20, 10)})).isEmpty());
    QVERIFY(kit::test::await(imageAspectsOf({})).isEmpty());
  }
};

TALVIK_TEST(NigerianStatesTest)
TALVIK_TEST(NigerianLgasTest)
TALVIK_TEST(ImageAspectTest)
#include "tst_nigeria_data.moc"
