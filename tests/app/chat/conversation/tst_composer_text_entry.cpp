// The composer's message field: the keyboard rules, the typing state, sending with its limit and
// failure path, replying and editing.

#include <QPlainTextEdit>
#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <deque>

#include "app/chat/conversation/composer_text_entry.h"
#include "app/common/adlam/adlam_input.h"
#include "app/common/adlam/adlam_keyboard.h"
#include "app/common/text/text_field_controller.h"
#include "bubbles_fixture.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace composertest {

// One call of the send hook: the text exactly as the composer handed it over, so a test can see
// that trimming was done before the hook, and the id of the message replied to, or nullopt for a
// plain message.
struct Sent {
  QString text;
  std::optional<QString> replyTo;
};

// Hooks that record every call; a send waits for `gate` when one is set, and fails when `fail` is.
struct ComposerRecorder {
  std::vector<Sent> sent;
  // An edit is recorded before a failure is thrown, so an attempt that fails still leaves its pair
  // here.
  std::vector<std::pair<QString, QString>> edits;  // message id, text
  // The sequence of values written, not just the last one, so a repeated `true` would show up as
  // an extra element.
  std::vector<bool> typing;
  int imagePastes = 0;
  bool fail = false;
  // Null means a send finishes without waiting. When set, the send stays suspended until the test
  // calls complete(), which is how a send is held in flight.
  std::shared_ptr<kit::Completer<void>> gate;

  // Each lambda captures `this`, so the recorder has to outlive the entry that holds the hooks.
  ComposerTextEntry::Hooks hooks() {
    ComposerTextEntry::Hooks h;
    h.send = [this](const QString &text, const std::optional<MessageModel> &reply) -> kit::Task<void> {
      // Recorded before the first suspension, so a send held at the gate already counts in `sent`.
      // The id is copied out because only that is compared later.
      sent.push_back({text, reply ? std::optional<QString>(reply->id) : std::nullopt});
      if (gate) {
        // The future is a local of the coroutine, so it lives in the coroutine's frame for as long
        // as the wait lasts.
        auto wait = gate->future();
        co_await wait;
      }
      // Checked after the gate, so a test may also set `fail` while a send is waiting and still
      // decide its outcome.
      if (fail) throw kit::UserError("offline");
    };
    h.saveEdit = [this](const MessageModel &m, const QString &text) -> kit::Task<void> {
      edits.emplace_back(m.id, text);
      if (fail) throw kit::UserError("offline");
      co_return;
    };
    h.setTyping = [this](bool on) -> kit::Task<void> {
      typing.push_back(on);
      co_return;
    };
    h.pasteImage = [this] { ++imagePastes; };
    return h;
  }
};

MessageModel repliedMessage(const QString &id, const QString &text) {
  return MessageModel(id, u"ada"_s, text, QDateTime::currentDateTime());
}

}  // namespace composertest

using namespace composertest;

// Each test function gets a fresh bed, recorder and entry from init(). Keys go to the real field,
// and the results are read from the entry's state, the recorder's lists and the bed's snack text.
class ComposerTextEntryTest : public QObject {
  Q_OBJECT

  std::unique_ptr<bubblestest::Bed> bed;
  std::unique_ptr<ComposerRecorder> calls;
  // A plain pointer, because the entry is created with the page as its parent.
  // closingWhileTypingWritesNotTyping deletes it by hand, and Qt then takes it off its parent's
  // child list, so it is not deleted twice.
  ComposerTextEntry *entry = nullptr;
  QPlainTextEdit *field = nullptr;

  // Unlike press(), this does not run queued work afterwards. Checks that follow a type() directly
  // rely on what the field does while handling the key.
  void type(const QString &text) { QTest::keyClicks(field, text); }
  // The queued work is run after the key so that the coroutine a shortcut starts, and what it does
  // to the field, is finished before the next check, unless the gate holds it.
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(field, Qt::Key(key), modifiers);
    talvik::test::runQueuedWork();
  }

 private slots:
  void init() {
    bed = std::make_unique<bubblestest::Bed>();
    calls = std::make_unique<ComposerRecorder>();
    bed->open([this](QWidget *page) {
      entry = new ComposerTextEntry(calls->hooks(), page);
      entry->resize(400, 120);
      field = entry->field();
    });
    // Focus and the queued work it causes are settled here, so no test begins with events still
    // pending from opening the page.
    field->setFocus();
    talvik::test::runQueuedWork();
  }
  // The bed goes first. Closing an entry that is still typing calls the setTyping hook once more,
  // and that call writes into the recorder, which must therefore still exist.
  void cleanup() {
    bed.reset();
    calls.reset();
  }

  void enterBreaksTheLineAndSendsNothing() {
    QCOMPARE(field->objectName(), u"chatComposer"_s);
    // The field is written in through the app's Adlam wrapper, as every field people write to others.
    QVERIFY(entry->adlamInput());
    QCOMPARE(entry->adlamInput()->field(), static_cast<QWidget *>(field));
    QVERIFY(entry->adlamInput()->isAncestorOf(field));
    press(Qt::Key_Return);
    // A break goes in even when the field is empty, so the text is "\n" and not blank by length,
    // only after trimming.
    QCOMPARE(entry->text(), u"\n"_s);
    QVERIFY(!entry->canSendText());  // blank after trimming
    type(u"hi"_s);
    // The keypad's Enter with Shift takes the same path as a plain Return: one more break at the
    // cursor, nothing sent.
    press(Qt::Key_Enter, Qt::ShiftModifier);
    QCOMPARE(entry->text(), u"\nhi\n"_s);
    QVERIFY(calls->sent.empty());
  }

  void enterStopsAddingBreaksAtAThousandUnits() {
    // One unit below the limit, set through the controller to avoid 999 key presses. The first
    // Return fills the last place, 999 + 1 = 1000, and the second finds none left.
    entry->controller()->setText(QString(999, u'a'));
    press(Qt::Key_Return);
    QCOMPARE(entry->text().size(), 1000);
    press(Qt::Key_Return);
    QCOMPARE(entry->text().size(), 1000);  // consumed, nothing inserted
  }

  // A held key repeats: a held Enter stops at the same limit, a held Ctrl+Enter sends once.
  void heldEnterKeepsToTheLimit() {
    // Room for two more breaks. Of the five repeats the first two bring the text to 1000 and the
    // other three change nothing.
    entry->controller()->setText(QString(998, u'a'));
    for (int i = 0; i < 5; ++i) {
      // The last argument marks the event as an auto-repeat, which QTest::keyClick does not
      // produce. sendEvent delivers it at once, so the loop needs no event processing.
      QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_s, true);
      QApplication::sendEvent(field, &repeat);
    }
    QCOMPARE(entry->text().size(), 1000);
    entry->controller()->setText(u"hi"_s);
    // A first, non-repeated press sends and empties the field, so the text typed next is on its
    // own.
    press(Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(calls->sent.size(), size_t(1));
    type(u"again"_s);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier, u"\r"_s, true);
    // The same shortcut as a repeat: it must neither send "again" nor insert a break, so both the
    // count and the text stay as they were.
    QApplication::sendEvent(field, &repeat);
    talvik::test::runQueuedWork();
    QCOMPARE(calls->sent.size(), size_t(1));
    QCOMPARE(entry->text(), u"again"_s);
  }

  void controlOrCommandEnterSendsTheTrimmedText_data() {
    QTest::addColumn<int>("modifier");
    // On macOS Qt by default reports the Command key as ControlModifier and the Control key as
    // MetaModifier. Accepting both makes the shortcut work whichever way the keys are mapped.
    QTest::newRow("Ctrl") << int(Qt::ControlModifier);
    QTest::newRow("Cmd") << int(Qt::MetaModifier);
  }
  void controlOrCommandEnterSendsTheTrimmedText() {
    QFETCH(int, modifier);
    // The spy is attached before typing so that it sees the first change. The two leading spaces
    // leave the state off, the "h" turns it on, and the send that empties the field turns it off.
    QSignalSpy canSend(entry, &ComposerTextEntry::canSendTextChanged);
    type(u"  hello  "_s);
    QVERIFY(entry->canSendText());
    press(Qt::Key_Return, Qt::KeyboardModifiers(modifier));
    QCOMPARE(calls->sent.size(), size_t(1));
    QCOMPARE(calls->sent[0].text, u"hello"_s);
    QCOMPARE(entry->text(), QString());
    QVERIFY(!entry->canSendText());
    QCOMPARE(canSend.count(), 2);  // on, then off: told only on a change
  }

  // Each emoji is a surrogate pair, so 20000 of them are 40000 QString units. The first send goes
  // through, which a limit counted in units of 20000 would refuse; one more emoji makes 20001 and
  // is stopped before the hook.
  void theLengthLimitCountsUserPerceivedCharacters() {
    QString text;
    for (int i = 0; i < 20000; ++i) text += u"😀"_s;
    entry->controller()->setText(text);
    // The send is awaited directly rather than started by a key, so the check after it cannot run
    // early.
    kit::test::await(entry->sendCurrentComposerText());
    QCOMPARE(calls->sent.size(), size_t(1));
    entry->controller()->setText(text + u"😀"_s);
    kit::test::await(entry->sendCurrentComposerText());
    QCOMPARE(calls->sent.size(), size_t(1));
    QVERIFY(bed->snackText().contains(u"This message is too long to send. Try splitting it into two."_s));
    // The added emoji takes two units, hence the + 2: the refused text stays in the field in full
    // for the user to shorten.
    QCOMPARE(entry->text().size(), text.size() + 2);  // kept
  }

  void aFailedSendBringsTheTrimmedTextBackButNotTheReply() {
    calls->fail = true;
    // The reply is set before typing so that the one send carries it. The hook sees "m1", which
    // proves the reply was passed on before it was dropped.
    entry->startReply(repliedMessage(u"m1"_s, u"question"_s));
    type(u"  answer "_s);
    press(Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(calls->sent.size(), size_t(1));
    QCOMPARE(calls->sent[0].replyTo, std::optional<QString>(u"m1"_s));
    // The field gets "answer" and not "  answer ": what comes back is the trimmed text that was
    // sent, and since it is not blank, sending is possible again straight away.
    QCOMPARE(entry->text(), u"answer"_s);
    QVERIFY(entry->canSendText());
    QVERIFY(!entry->replyTo());
    QVERIFY(bed->snackText().contains(u"Could not send message."_s));
    QVERIFY(!entry->isSending());
  }

  void aSecondSendWhileOneIsInFlightIsDropped() {
    // Must be set before the key press, since the hook looks at the gate only once, when the send
    // begins.
    calls->gate = std::make_shared<kit::Completer<void>>();
    type(u"one"_s);
    press(Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(entry->isSending());
    // The field was emptied when the first send started, not when it finished, so "two" stands
    // alone here.
    type(u"two"_s);
    press(Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(calls->sent.size(), size_t(1));
    // Completing the gate lets the waiting coroutine go on; running the queued work gives it the
    // chance to finish and clear the sending state.
    calls->gate->complete();
    talvik::test::runQueuedWork();
    QVERIFY(!entry->isSending());
    QCOMPARE(entry->text(), u"two"_s);  // the dropped text is not lost from the field
  }

  void escapeLeavesTheReplyOrTheEdit() {
    type(u"draft"_s);
    entry->startReply(repliedMessage(u"m1"_s, u"question"_s));
    press(Qt::Key_Escape);
    QVERIFY(!entry->replyTo());
    // Leaving a reply only drops the quote, while leaving an edit, below, empties the field,
    // because the text there belonged to the edited message.
    QCOMPARE(entry->text(), u"draft"_s);

    entry->startEdit(repliedMessage(u"m2"_s, u"old text"_s));
    QCOMPARE(entry->text(), u"old text"_s);
    // The cursor stands after the last character: "old text" is 8 units long.
    QCOMPARE(field->textCursor().position(), 8);
    QVERIFY(entry->canSendText());
    press(Qt::Key_Escape);
    QVERIFY(!entry->editing());
    // The earlier "draft" was replaced when the edit began and does not come back.
    QCOMPARE(entry->text(), QString());
    QVERIFY(!entry->canSendText());
  }

  void editingSavesAndAReplyTurnsTheNextSendIntoANewMessage() {
    entry->startEdit(repliedMessage(u"m2"_s, u"old"_s));
    // Selecting everything makes the typed text replace "old" instead of being added to it.
    field->selectAll();
    type(u" new "_s);
    press(Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(calls->edits.size(), size_t(1));
    QCOMPARE(calls->edits[0], (std::pair<QString, QString>(u"m2"_s, u"new"_s)));
    QVERIFY(!entry->editing());
    QCOMPARE(entry->text(), QString());

    entry->startEdit(repliedMessage(u"m3"_s, u"edited"_s));
    // Starting a reply ends the edit but keeps its text, so "edited" goes out as a new message in
    // reply to m4. The edits list stays at its one entry from the first half.
    entry->startReply(repliedMessage(u"m4"_s, u"other"_s));
    QVERIFY(!entry->editing());
    QCOMPARE(entry->text(), u"edited"_s);
    press(Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(calls->edits.size(), size_t(1));
    QCOMPARE(calls->sent.size(), size_t(1));
    QCOMPARE(calls->sent[0].replyTo, std::optional<QString>(u"m4"_s));
  }

  void aFailedEditKeepsTheModeAndTheText() {
    calls->fail = true;
    // The text is left unchanged, and the hook is still called: the failure message below comes
    // from its exception. Keeping the mode lets the user press the shortcut again for the same
    // message.
    entry->startEdit(repliedMessage(u"m2"_s, u"old"_s));
    press(Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(entry->editing());
    QCOMPARE(entry->text(), u"old"_s);
    QVERIFY(bed->snackText().contains(u"Could not edit message."_s));
  }

  void typingIsWrittenOnceAndTurnsOffTwoSecondsAfterTheLastKey() {
    // The bed's clock moves only when told to, so the two-second limit is tested without waiting.
    auto *clock = bed->cloud->clock();
    type(u"h"_s);
    clock->advance(1500ms);
    type(u"e"_s);
    clock->advance(1500ms);
    type(u"y"_s);
    // Three seconds have passed since the first key but never more than 1.5 between two keys. Each
    // key restarts the countdown, and only the first one writes.
    QCOMPARE(calls->typing, std::vector<bool>{true});
    clock->advance(1900ms);
    QCOMPARE(calls->typing, std::vector<bool>{true});
    // 1900 ms after the last key it is still on; 200 more make 2100, past the two seconds, and
    // `false` is written once.
    clock->advance(200ms);
    QCOMPARE(calls->typing, (std::vector<bool>{true, false}));
    // Emptying the field turns it off at once.
    type(u"x"_s);
    // clear() is no key press, so it is the field's content becoming empty, not a key, that ends
    // the typing state without waiting for the clock.
    field->clear();
    QCOMPARE(calls->typing, (std::vector<bool>{true, false, true, false}));
  }

  void controlVAlsoLooksForAPicture() {
    press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(calls->imagePastes, 1);
    // A plain V only types a letter; the picture hook belongs to the shortcut.
    press(Qt::Key_V);
    QCOMPARE(calls->imagePastes, 1);
  }

  void closingWhileTypingWritesNotTyping() {
    type(u"h"_s);
    // Deleted while the countdown is still running, so the final `false` has to come from the
    // entry's own teardown. Without it the other side would go on seeing "typing".
    delete entry;
    QCOMPARE(calls->typing, (std::vector<bool>{true, false}));
  }
};

TALVIK_TEST(ComposerTextEntryTest)
#include "tst_composer_text_entry.moc"
