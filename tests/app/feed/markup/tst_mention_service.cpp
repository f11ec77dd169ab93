/*
 * Checks the two halves of MentionService: finding the handle being typed before the caret, which
 * needs nothing but the text, and turning a handle into a user id through the store. Lookup
 * answers are kept between calls, so the second test clears them first and later depends on one
 * staying.
 */
#include <QTest>

#include "app/feed/composer/mention_service.h"
#include "support/app_testbed.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

class MentionServiceTest : public QObject {
  Q_OBJECT
 private slots:
  void inProgress_data() {
    QTest::addColumn<QString>("before");  // the text before the caret
    QTest::addColumn<int>("at");          // -1: no handle being typed
    QTest::addColumn<QString>("query");
    QTest::newRow("at alone") << "hi @" << 3 << "";
    QTest::newRow("partial handle") << "hi @bo" << 3 << "bo";
    QTest::newRow("after a parenthesis") << "(@ada" << 1 << "ada";
    QTest::newRow("after a bracket") << "[@ada" << 1 << "ada";
    QTest::newRow("email") << "mail ada@bo" << -1 << "";
    // The @ is followed by 31 letters, one more than a handle may have, so nothing is being typed
    // as far as the service is concerned.
    QTest::newRow("31 characters") << "@" + QString(31, u'a') << -1 << "";
    QTest::newRow("at the start") << "@x" << 0 << "x";
  }
  void inProgress() {
    QFETCH(QString, before);
    QFETCH(int, at);
    QFETCH(QString, query);
    // Text after the caret must not leak into the query, so every row gets a tail and the caret
    // stays at the end of `before`.
    const QString text = before + u" tail"_s;
    const auto found = MentionService::inProgressAt(text, int(before.size()));
    QCOMPARE(found ? found->first : -1, at);
    if (found) QCOMPARE(found->second, query);
    // A caret one past the end of the text gives no result instead of a read outside the string.
    QVERIFY(!MentionService::inProgressAt(text, int(text.size()) + 1));
  }

  void handlesResolveOnceInAnyCase() {
    AppTestbed bed;
    bed.signInAs(u"ada"_s);
    MentionService::clearCacheForTests();
    const QString bola = bed.ensureAccount(u"bola"_s);
    const QString gone = bed.ensureAccount(u"gone"_s);
    kit::test::await(bed.admin().doc(u"users/"_s + bola).set({{u"usernameLower"_s, u"bola.ade"_s}}, cloud::SetOptions::mergeAll()));
    kit::test::await(bed.admin().doc(u"users/"_s + gone).set({{u"usernameLower"_s, u"gone"_s}, {u"redacted"_s, true}},
                                                            cloud::SetOptions::mergeAll()));
    QCOMPARE(kit::test::await(MentionService::uidForHandle(u"Bola.Ade"_s)), std::optional<QString>(bola));
    // The handle exists in the store, but a redacted account resolves to no one.
    QCOMPARE(kit::test::await(MentionService::uidForHandle(u"gone"_s)), std::optional<QString>());
    // The answer is kept: a changed store is not asked again.
    kit::test::await(bed.admin().doc(u"users/"_s + bola).set({{u"usernameLower"_s, u"someone"_s}}, cloud::SetOptions::mergeAll()));
    // The store no longer knows bola.ade, so the answer can only be the one kept for "Bola.Ade";
    // it must therefore be kept without regard to case.
    QCOMPARE(kit::test::await(MentionService::uidForHandle(u"bola.ade"_s)), std::optional<QString>(bola));
  }
};

TALVIK_TEST(MentionServiceTest)
#include "tst_mention_service.moc"
