/*
 * Drives MentionSuggestions from a plain text field: typeAt changes text and caret, the test moves
 * the clock by hand, and the queries land in an Answers object. Since each answer waits until the
 * test gives it, the tests control both when a search starts and in which order the results come
 * back.
 */
#include <QPlainTextEdit>
#include <QTest>

#include "app/feed/composer/mention_suggestions.h"
#include "kit/completer.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

namespace {

UserModel suggestedPerson(const QString &username) {
  UserModel u;
  u.uid = u"uid_"_s + username;
  u.displayName = username.toUpper();
  u.username = username;
  return u;
}

// Suggestions answered by the test, one pending answer per query asked.
struct Answers {
  // `asked` keeps the order of the queries, `pending` the open answer of each. A query asked twice
  // would replace its earlier entry, and answer() needs the query to have been asked, because it
  // uses the stored pointer unchecked.
  QStringList asked;
  QHash<QString, std::shared_ptr<kit::Completer<QList<UserModel>>>> pending;
  MentionSuggestions::Suggester suggester() {
    return [this](QString q) -> kit::Task<QList<UserModel>> {
      asked << q;
      // Shared between the waiting coroutine and `pending`, so the completer lives on for as long
      // as either needs it.
      auto c = std::make_shared<kit::Completer<QList<UserModel>>>();
      pending.insert(q, c);
      auto waiting = c->future();
      auto users = co_await waiting;
      co_return users;
    };
  }
  void answer(const QString &q, QList<UserModel> users) { pending.value(q)->complete(std::move(users)); }
};

// setPlainText moves the caret back to the start, so the position has to be set after the text.
void typeAt(QPlainTextEdit *field, const QString &text, int caret) {
  field->setPlainText(text);
  QTextCursor c = field->textCursor();
  c.setPosition(caret);
  field->setTextCursor(c);
}

}  // namespace

class MentionSuggestionsTest : public QObject {
  Q_OBJECT
 private slots:
  void searchesFromTheSecondCharacterAfterAPause() {
    AppTestbed bed(true);
    QPlainTextEdit field;
    MentionSuggestions list(&field);
    Answers answers;
    list.setSuggester(answers.suggester());
    typeAt(&field, u"hi @"_s, 4);
    // One letter after the @ is too short: even a full second later nothing is asked.
    typeAt(&field, u"hi @b"_s, 5);
    bed.clock()->advance(1000);
    QVERIFY(answers.asked.isEmpty());
    typeAt(&field, u"hi @bo"_s, 6);
    bed.clock()->advance(179);
    QVERIFY(answers.asked.isEmpty());
    typeAt(&field, u"hi @bol"_s, 7);  // a keystroke starts the wait again
    bed.clock()->advance(179);
    QVERIFY(answers.asked.isEmpty());
    // 179 + 1 makes 180 ms since the last keystroke, the moment the search goes out. Only "bol" is
    // asked; "bo" was dropped when the wait began again.
    bed.clock()->advance(1);
    QCOMPARE(answers.asked, QStringList{u"bol"_s});
    answers.answer(u"bol"_s, {suggestedPerson(u"bola"_s)});
    TRY_COMPARE(list.results().size(), 1);
    QVERIFY(!list.isHidden());
    // An e-mail address is no handle; moving away hides the list at once.
    typeAt(&field, u"mail ada@bo"_s, 11);
    QVERIFY(list.results().isEmpty());
    QVERIFY(list.isHidden());
  }

  void onlyTheLatestQueryIsShown() {
    AppTestbed bed(true);
    QPlainTextEdit field;
    MentionSuggestions list(&field);
    Answers answers;
    list.setSuggester(answers.suggester());
    typeAt(&field, u"(@ad"_s, 4);
    bed.clock()->advance(180);
    typeAt(&field, u"(@ada"_s, 5);
    bed.clock()->advance(180);
    // Both queries are out with no answer yet, so the test can now answer them in the wrong order.
    QCOMPARE(answers.asked, (QStringList{u"ad"_s, u"ada"_s}));
    answers.answer(u"ada"_s, {suggestedPerson(u"ada"_s)});
    TRY_COMPARE(list.results().size(), 1);
    // The late answer has two people, so showing it would change the count from 1 to 2. The queued
    // work must run before the check, or the check would pass before the answer had arrived.
    answers.answer(u"ad"_s, {suggestedPerson(u"adamu"_s), suggestedPerson(u"adaeze"_s)});
    runQueuedWork();
    QCOMPARE(list.results().size(), 1);
    QCOMPARE(*list.results().front().username, u"ada"_s);
  }

  void pickingCompletesTheHandleInsideTheText() {
    AppTestbed bed(true);
    QPlainTextEdit field;
    MentionSuggestions list(&field);
    Answers answers;
    list.setSuggester(answers.suggester());
    // Caret 10 is just behind "@bo": seven characters for "thanks " and three for the handle.
    typeAt(&field, u"thanks @bo for the bread"_s, 10);
    bed.clock()->advance(180);
    answers.answer(u"bo"_s, {suggestedPerson(u"bola.ade"_s)});
    TRY_COMPARE(list.results().size(), 1);
    list.pick(list.results().front());
    // "@bo" becomes "@bola.ade " with its own space, and the space already in the text stays,
    // hence two. The caret lands between them: 7 + 10 = 17.
    QCOMPARE(field.toPlainText(), u"thanks @bola.ade  for the bread"_s);
    QCOMPARE(field.textCursor().position(), 17);
    QVERIFY(list.results().isEmpty());
  }
};

TALVIK_TEST(MentionSuggestionsTest)
#include "tst_mention_suggestions.moc"
