// The person picker field over a scripted lookup and the fake clock.
#include <QLineEdit>
#include <QTest>

#include "app/people/person_suggest_field.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "support/test_main.h"
#include "support/wait.h"

namespace person_field_tests {

// The handle doubles as the uid, so people with different handles are different users to the
// field.
UserModel withHandle(const QString &name, const QString &username) {
  UserModel u;
  u.uid = username;
  u.displayName = name;
  u.username = username;
  return u;
}

// Lookups that answer when the test says so.
struct Lookups {
  // Queries in the order the field asked them, which shows both what was looked up and how often.
  QStringList asked;
  // Unanswered lookups, oldest first; the test takes them from the front, in step with `asked`.
  QList<std::shared_ptr<kit::Completer<QList<UserModel>>>> pending;
  // The returned function keeps a pointer to this object, so a Lookups must outlive the field that
  // holds the function. The test declares it before the field for that reason.
  PersonSuggestField::Suggest suggest() {
    // The query is taken by value because a coroutine keeps its parameters in its own frame; a
    // reference could dangle once it is suspended.
    return [this](QString query) -> kit::Task<QList<UserModel>> {
      asked << query;
      auto answer = std::make_shared<kit::Completer<QList<UserModel>>>();
      pending << answer;
      auto waiting = answer->future();
      co_return co_await waiting;
    };
  }
};

}  // namespace person_field_tests

using person_field_tests::withHandle;

// The field is driven by typed keys, and time passes only when the fake clock is advanced. A
// lookup therefore starts at a moment the test chooses and ends when the test completes it, which
// makes late answers repeatable.
class PersonFieldTest : public QObject {
  Q_OBJECT
 private slots:
  // A leading @ is dropped before the length is judged. Addresses and phone-like input are not
  // looked up: five digits may still be a name, six count as a number. A single letter is too
  // short and 31 characters are too long.
  void whatIsLookedUp_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");  // empty: nothing
    QTest::newRow("@ and two letters") << "@ad" << "ad";
    QTest::newRow("one letter") << "a" << "";
    QTest::newRow("an e-mail address") << "ada@mail.ng" << "";
    QTest::newRow("plus and 13 digits") << "+2348012345678" << "";
    QTest::newRow("five digits: a name") << "12345" << "12345";
    QTest::newRow("six digits") << "123456" << "";
    QTest::newRow("31 characters") << QString(31, QChar('a')) << "";
  }
  void whatIsLookedUp() {
    QFETCH(QString, text);
    QFETCH(QString, query);
    // No query and an empty query compare equal here, so an empty expectation means that nothing
    // is looked up.
    QCOMPARE(PersonSuggestField::queryOf(text).value_or(QString()), query);
  }

  void typingPickingAndStaleAnswers() {
    kit::FakeClock clock;
    person_field_tests::Lookups lookups;
    auto *line = new QLineEdit;
    PersonSuggestField field(line, "Driver: type their name or @username", "An email or phone number works too.", lookups.suggest());
    QTest::keyClicks(line, "ad");
    clock.advance(PersonSuggestField::debounceMs);
    // The lookup starts once the typing pause has passed, with both letters in one query and not
    // one query per key.
    QCOMPARE(lookups.asked, QStringList{"ad"});
    QTest::keyClicks(line, "a");  // a third letter before the answer
    lookups.pending.takeFirst()->complete(QList<UserModel>{withHandle("Ada", "ada")});
    // An answer reaches the field through queued work. Without this run the next check would hold
    // merely because nothing had arrived yet.
    talvik::test::runQueuedWork();
    QVERIFY(field.suggestions().isEmpty());  // the answer for "ad" is not shown
    clock.advance(PersonSuggestField::debounceMs);
    QCOMPARE(lookups.asked, QStringList({"ad", "ada"}));
    lookups.pending.takeFirst()->complete(QList<UserModel>{withHandle("Ada", "ada"), withHandle("Adaeze", "adaeze")});
    talvik::test::runQueuedWork();
    QCOMPARE(field.suggestions().size(), 2);

    // Picking writes the handle into the line and shows the display name as guidance. That text
    // change must not start a lookup, so the count stays at 2 after another pause.
    field.pick(0);
    QCOMPARE(line->text(), QString("@ada"));
    QCOMPARE(field.guidanceText(), QString("Ada"));
    QVERIFY(field.suggestions().isEmpty());
    clock.advance(PersonSuggestField::debounceMs);
    QCOMPARE(lookups.asked.size(), 2);  // picking looks nothing up

    // The key lands after "@ada" and makes "@adae". Any edit drops the pick, brings the general
    // hint back and starts a new lookup without the @.
    QTest::keyClicks(line, "e");
    QVERIFY(!field.picked());
    QCOMPARE(field.guidanceText(), QString("An email or phone number works too."));
    clock.advance(PersonSuggestField::debounceMs);
    QCOMPARE(lookups.asked.last(), QString("adae"));
  }
};

TALVIK_TEST(PersonFieldTest)
#include "tst_person_field.moc"
