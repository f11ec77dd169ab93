/*
 * Drives the verification screen along both of its routes: the BVN check, with its session and
 * polling, and the written request, with its status, sending and withdrawal. Tests open the screen
 * on a navigator over a local cloud and find its widgets by object name. For most of the BVN route
 * the API client is pointed at a scripted server, whose replies decide the state the screen
 * reaches. Replies have to be in place before the click or clock step that asks for them. Polling
 * follows the test clock, so a test moves it on instead of waiting.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "support/app_screen.h"
#include "app/accounts/verification/verification_request_screen.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/motion.h"
#include "support/test_main.h"
#include "verify_fixture.h"

using namespace std::chrono_literals;
using talvik::test::buttonWithText;
using talvik::test::ScriptedReply;
using talvik::test::snackText;
using talvik::test::waitUntil;

namespace {

// Long enough for the request to be accepted, unlike the nine characters of "Too short" that the
// sending test tries first.
const QString longEnoughReason = QStringLiteral("I present the morning show on the radio.");

// The status says that the call itself worked, while the state carries the outcome. A check that
// ends as "failed" therefore still has status true.
kit::Map checkReply(const QString &state, const QString &message = {}) {
  return {{"status", true}, {"state", state}, {"message", message}};
}

}  // namespace

// The helpers take a test to a known point: an open screen, a filled form, a running session or
// one answered poll. Those that return a screen return null on failure, so each caller checks that
// first.
class VerificationRequestScreenTest : public QObject {
  Q_OBJECT

  std::unique_ptr<verifytest::VerifyBed> bed;
  std::unique_ptr<kit::Navigator> nav;
  // Its screen pointer turns null once the screen is destroyed, which is how a test can tell that
  // leaving has really finished.
  std::shared_ptr<talvik::test::PushedPage> page;
  QString uid;

  // Returns only when the content is visible, so tests do not read widgets while the screen is
  // still loading. It gives null instead of failing here, because a QVERIFY inside a helper would
  // leave only the helper and let the test run on.
  VerificationRequestScreen *open() {
    page = talvik::test::pushPage(*nav, [] { return new VerificationRequestScreen; });
    auto *s = qobject_cast<VerificationRequestScreen *>(page->screen.data());
    if (!s || !waitUntil([s] { return s->findChild<QWidget *>("verificationContent")->isVisibleTo(s); }))
      return nullptr;
    return s;
  }
  // Null unless both the object name and the widget type match.
  template <class W>
  W *child(QWidget *s, const char *name) {
    return s->findChild<W *>(QString::fromLatin1(name));
  }
  // Ticks the consent box too, since the start button stays disabled without it.
  void fillBvn(QWidget *s, const QString &digits, const QString &first = "Ada", const QString &last = "Obi") {
    child<QLineEdit>(s, "bvnField")->setText(digits);
    child<QLineEdit>(s, "firstNameField")->setText(first);
    child<QLineEdit>(s, "lastNameField")->setText(last);
    child<QCheckBox>(s, "consentBox")->setChecked(true);
  }
  // Sends the API client to the scripted server. Tests call it before the first request, and again
  // later to swap a reply in the middle of a session.
  talvik::test::ScriptedHttpServer &scripted() {
    auto &server = bed->cloud.scripted();
    bed->cloud.api().setBaseUrl(server.baseUrl() + "/api");
    return server;
  }
  // Counts from the start of the test and leaves out the start call, so the number is exactly how
  // many checks the screen has sent.
  int checksAsked() {
    int n = 0;
    for (const auto &r : bed->cloud.scripted().requests())
      if (r.path == QLatin1String("/api/kyc/bvn/check")) ++n;
    return n;
  }
  // Leaves the screen with a running session that has sent no check yet. The "pending" reply
  // answers every check until a test scripts another, which is what lets one reply serve thirty
  // polls.
  VerificationRequestScreen *startedSession() {
    auto &server = scripted();
    server.reply("POST", "/api/kyc/bvn/start",
                 ScriptedReply::ofJson(kit::Map{{"status", true}, {"sessionId", "s1"}, {"url", "https://nibss.example/s1"}}));
    server.reply("POST", "/api/kyc/bvn/check", ScriptedReply::ofJson(checkReply("pending")));
    auto *s = open();
    if (!s) return nullptr;
    fillBvn(s, "12345678901");
    QTest::mouseClick(child<QPushButton>(s, "startBvnButton"), Qt::LeftButton);
    // A check value is there as soon as the session starts, before the server has been asked, so
    // it marks the start as finished.
    if (!waitUntil([s] { return s->latestCheck().has_value(); })) return nullptr;
    return s;
  }
  // One poll tick, answered: the next tick finds no check on its way.
  void tickPoll(VerificationRequestScreen *s) {
    const int before = checksAsked();
    bed->cloud.clock()->advance(6s);
    // The server counts a request when it arrives, before the screen has handled the answer. Hence
    // the second wait, for the screen to be done with it.
    TRY_COMPARE(checksAsked(), before + 1);
    TRY_VERIFY(!s->isChecking());
  }

 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }
  void init() {
    bed = std::make_unique<verifytest::VerifyBed>(true);
    uid = bed->cloud.signInAs("ada");
    nav = std::make_unique<kit::Navigator>();
    nav->resize(520, 900);
    nav->show();
    nav->push(std::make_unique<kit::PageRoute>([] { return new QWidget; }));
  }
  // Taken down in the reverse order of creation, so the screen and its pages go before the cloud
  // they talk to.
  void cleanup() {
    page.reset();
    nav.reset();
    bed.reset();
  }

  void requestStatusShapesTheScreen_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("shownNote");
    QTest::addColumn<bool>("withdraw");
    QTest::addColumn<bool>("forms");
    QTest::newRow("pending") << "pending" << QString() << "Waiting to be looked at" << QString() << true << true;
    // A status the screen does not know is treated as pending in full, down to the Withdraw
    // button.
    QTest::newRow("unknown reads as pending") << "escalated" << QString() << "Waiting to be looked at" << QString()
                                              << true << true;
    // Approval is the one status that takes the forms away. The note is shown without its outer
    // spaces.
    QTest::newRow("approved") << "approved" << " Checked. " << "Approved" << "Checked." << false << false;
    // A note of three spaces is nothing once trimmed, so its label is hidden rather than shown
    // empty.
    QTest::newRow("declined, blank note") << "declined" << "   " << "Not approved this time" << QString() << false
                                          << true;
    QTest::newRow("declined with a note") << "declined" << " Add a link. " << "Not approved this time"
                                          << "Add a link." << false << true;
  }
  void requestStatusShapesTheScreen() {
    QFETCH(QString, status);
    QFETCH(QString, note);
    QFETCH(QString, chip);
    QFETCH(QString, shownNote);
    QFETCH(bool, withdraw);
    QFETCH(bool, forms);
    kit::Map doc{{"uid", uid}, {"status", status}, {"reason", longEnoughReason}};
    // A null note leaves the field out of the document, while the blank note is not null and is
    // written. The two cases reach the screen differently and both must hide the label.
    if (!note.isNull()) doc.insert("decisionNote", note);
    bed->write("verificationRequests/" + uid, doc);
    auto *s = open();
    QVERIFY(s);
    QVERIFY(child<QWidget>(s, "requestStatus")->isVisibleTo(s));
    QCOMPARE(child<QLabel>(s, "statusChip")->text(), chip);
    auto *noteLabel = child<QLabel>(s, "decisionNote");
    QCOMPARE(noteLabel->isVisibleTo(s), !shownNote.isEmpty());
    if (!shownNote.isEmpty()) QCOMPARE(noteLabel->text(), shownNote);
    QCOMPARE(child<QLabel>(s, "youWrote")->text(), "You wrote: " + longEnoughReason);
    QCOMPARE(buttonWithText(s, "Withdraw") != nullptr, withdraw);
    QCOMPARE(child<QLineEdit>(s, "bvnField")->isVisibleTo(s), forms);
    QCOMPARE(buttonWithText(s, "Can't use BVN? Send a request instead") != nullptr, forms);
  }

  void noRequestShowsOnlyTheForms() {
    auto *s = open();
    QVERIFY(s);
    QVERIFY(!child<QWidget>(s, "requestStatus")->isVisibleTo(s));
    QVERIFY(!child<QWidget>(s, "bvnProgress")->isVisibleTo(s));
    auto *start = child<QPushButton>(s, "startBvnButton");
    QVERIFY(!start->isEnabled());
    // Consent alone enables the button, with all fields still empty. What is typed is judged only
    // on the click.
    child<QCheckBox>(s, "consentBox")->setChecked(true);
    QVERIFY(start->isEnabled());
  }

  // No scripted server is used here: the local cloud has no BVN check. The screen answers by
  // opening the written request with a notice, and not with an error in a snack bar.
  void localCloudWithoutBvnOffersTheWrittenRequest() {
    auto *s = open();
    QVERIFY(s);
    QVERIFY(!child<QWidget>(s, "reasonField")->isVisibleTo(s));
    fillBvn(s, "12345678901");
    QTest::mouseClick(child<QPushButton>(s, "startBvnButton"), Qt::LeftButton);
    TRY_VERIFY(s->showsWrittenRequest());
    TRY_VERIFY(child<QPushButton>(s, "startBvnButton")->isEnabled());
    QVERIFY(child<QWidget>(s, "reasonField")->isVisibleTo(s));
    QVERIFY(child<QWidget>(s, "notAvailableNotice")->isVisibleTo(s));
    // The link has done its work once the written form is open, so it is gone.
    QVERIFY(!buttonWithText(s, "Can't use BVN? Send a request instead"));
    QCOMPARE(snackText(*nav), QString());
    QVERIFY(!child<QWidget>(s, "bvnProgress")->isVisibleTo(s));
  }

  void formMistakesAreCaughtBeforeAnyCall_data() {
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("message");
    QTest::newRow("ten digits") << "1234567890" << "Obi" << "A BVN is 11 digits.";
    QTest::newRow("no last name") << "12345678901" << "  " << "Enter your first and last name as they are on your BVN.";
  }
  void formMistakesAreCaughtBeforeAnyCall() {
    QFETCH(QString, digits);
    QFETCH(QString, last);
    QFETCH(QString, message);
    auto &server = scripted();
    auto *s = open();
    QVERIFY(s);
    fillBvn(s, digits, "Ada", last);
    QTest::mouseClick(child<QPushButton>(s, "startBvnButton"), Qt::LeftButton);
    TRY_VERIFY(snackText(*nav).contains(message));
    // Lets anything already queued run first. Otherwise a request about to be sent would be missed
    // and the empty list would prove nothing.
    talvik::test::runQueuedWork();
    QVERIFY(server.requests().empty());
  }

  // A refusal by the server is not the same as a missing service: its sentence is shown without
  // the "Exception:" prefix, and the written request stays closed.
  void otherStartFailuresShowTheirSentence() {
    scripted().reply("POST", "/api/kyc/bvn/start",
                     ScriptedReply::ofJson(kit::Map{{"status", false}, {"message", "Exception: Name does not match "}}, 422));
    auto *s = open();
    QVERIFY(s);
    fillBvn(s, "12345678901");
    QTest::mouseClick(child<QPushButton>(s, "startBvnButton"), Qt::LeftButton);
    TRY_VERIFY(snackText(*nav).contains("Name does not match"));
    QVERIFY(!snackText(*nav).contains("Exception:"));
    QVERIFY(!s->showsWrittenRequest());
  }

  // The reply has neither a session nor an address to open, so nothing is opened, shown or polled.
  // The digits stay in the field, whereas starting a session clears it.
  void alreadyVerifiedKeepsNoSession() {
    scripted().reply("POST", "/api/kyc/bvn/start", ScriptedReply::ofJson(kit::Map{{"status", true}, {"alreadyVerified", true}}));
    auto *s = open();
    QVERIFY(s);
    fillBvn(s, "12345678901");
    QTest::mouseClick(child<QPushButton>(s, "startBvnButton"), Qt::LeftButton);
    TRY_VERIFY(snackText(*nav).contains("Your BVN is already verified."));
    QVERIFY(!child<QWidget>(s, "bvnProgress")->isVisibleTo(s));
    QVERIFY(!s->isPolling());
    QCOMPARE(child<QLineEdit>(s, "bvnField")->text(), QStringLiteral("12345678901"));
    QVERIFY(bed->cloud.urls().opened.isEmpty());
  }

  void sessionPollsUntilAFinalState() {
    auto *s = startedSession();
    QVERIFY(s);
    QCOMPARE(bed->cloud.urls().opened, QList<QUrl>{QUrl("https://nibss.example/s1")});
    QCOMPARE(child<QLineEdit>(s, "bvnField")->text(), QString());
    QCOMPARE(child<QLabel>(s, "progressTitle")->text(), QStringLiteral("Finish on the NIBSS page"));
    QVERIFY(s->isPolling());
    // Starting a session asks for no check; the first one goes out with the first tick.
    QCOMPARE(checksAsked(), 0);

    scripted().reply("POST", "/api/kyc/bvn/check", ScriptedReply::ofJson(checkReply("waiting")));
    tickPoll(s);  // an unknown state is still pending
    QVERIFY(s->isPolling());
    QCOMPARE(child<QLabel>(s, "progressTitle")->text(), QStringLiteral("Finish on the NIBSS page"));

    // "review" is final for this screen even though a person still has to decide: polling ends and
    // "Check now" disappears. The text comes from the server's message.
    scripted().reply("POST", "/api/kyc/bvn/check", ScriptedReply::ofJson(checkReply("review", "A person will confirm it.")));
    tickPoll(s);
    TRY_COMPARE(child<QLabel>(s, "progressTitle")->text(), QStringLiteral("BVN verified - under review"));
    QCOMPARE(child<QLabel>(s, "progressText")->text(), QStringLiteral("A person will confirm it."));
    QVERIFY(!s->isPolling());
    QVERIFY(!buttonWithText(s, "Check now"));
  }

  // Goes through the button instead of the timer, so a check made by hand must stop the polling
  // too. The empty message is replaced by the screen's own sentence.
  void failedCheckWithoutMessageSaysTryAgain() {
    auto *s = startedSession();
    QVERIFY(s);
    scripted().reply("POST", "/api/kyc/bvn/check", ScriptedReply::ofJson(checkReply("failed")));
    QTest::mouseClick(buttonWithText(s, "Check now"), Qt::LeftButton);
    TRY_COMPARE(child<QLabel>(s, "progressTitle")->text(), QStringLiteral("Not completed"));
    QCOMPARE(child<QLabel>(s, "progressText")->text(), QStringLiteral("You can try again."));
    QVERIFY(!s->isPolling());
  }

  void thirtyPollsThenOnlyCheckNow() {
    auto *s = startedSession();
    QVERIFY(s);
    // Thirty ticks of 6 seconds are 180 seconds of test time, each answered "pending" before the
    // next begins.
    for (int i = 0; i < VerificationRequestScreen::pollLimit; ++i) tickPoll(s);
    QCOMPARE(checksAsked(), 30);
    bed->cloud.clock()->advance(6s);  // the 31st tick ends the timer
    talvik::test::runQueuedWork();
    QCOMPARE(checksAsked(), 30);
    QVERIFY(!s->isPolling());
    // Running out of polls is not a failure: the session is still pending, its title stays, and
    // checking by hand still works and makes the 31st request.
    QCOMPARE(child<QLabel>(s, "progressTitle")->text(), QStringLiteral("Finish on the NIBSS page"));
    auto *checkNow = buttonWithText(s, "Check now");
    QVERIFY(checkNow && checkNow->isEnabled());
    QTest::mouseClick(checkNow, Qt::LeftButton);
    TRY_COMPARE(checksAsked(), 31);
  }

  // The reply is held back for 200 ms so that the screen can be left while its start call is still
  // on the way.
  void leavingDuringAStartShowsNothing() {
    scripted().reply("POST", "/api/kyc/bvn/start",
                     ScriptedReply::ofJson(kit::Map{{"status", true}, {"sessionId", "s1"}, {"url", "https://nibss.example/s1"}})
                         .after(200ms));
    auto *s = open();
    QVERIFY(s);
    fillBvn(s, "12345678901");
    QTest::mouseClick(child<QPushButton>(s, "startBvnButton"), Qt::LeftButton);
    QVERIFY(!child<QPushButton>(s, "startBvnButton")->isEnabled());
    QCOMPARE(child<QPushButton>(s, "startBvnButton")->text(), QStringLiteral("Starting..."));
    nav->pop();
    // The screen is destroyed before the reply is waited for, so s must not be used from here on.
    // The checks below look only at the navigator and the cloud.
    TRY_VERIFY(page->screen.isNull());
    // Without waiting for the answer to go out, the checks below would pass simply because nothing
    // had come back yet.
    TRY_COMPARE(bed->cloud.scripted().answered(), 1);
    talvik::test::runQueuedWork();
    QCOMPARE(snackText(*nav), QString());
    QVERIFY(bed->cloud.urls().opened.isEmpty());
  }

  void writtenRequestIsSentAndWithdrawn() {
    auto *s = open();
    QVERIFY(s);
    QTest::mouseClick(buttonWithText(s, "Can't use BVN? Send a request instead"), Qt::LeftButton);
    // The notice belongs to the case where BVN is missing. A user who opens the form by choice
    // does not see it.
    QVERIFY(!child<QWidget>(s, "notAvailableNotice")->isVisibleTo(s));
    child<QPlainTextEdit>(s, "reasonField")->setPlainText("Too short");
    QTest::mouseClick(buttonWithText(s, "Send request"), Qt::LeftButton);
    TRY_VERIFY(snackText(*nav).contains("Could not send that request."));
    // A refused request keeps what was typed; the field is emptied only after a successful send.
    QCOMPARE(child<QPlainTextEdit>(s, "reasonField")->toPlainText(), QStringLiteral("Too short"));
    // Removed so that the next snack bar check cannot be met by this older message.
    nav->snackBars()->removeAll();

    child<QPlainTextEdit>(s, "reasonField")->setPlainText(longEnoughReason);
    child<QPlainTextEdit>(s, "linksField")->setPlainText("https://ada.example");
    QTest::mouseClick(buttonWithText(s, "Send request"), Qt::LeftButton);
    TRY_VERIFY(snackText(*nav).contains("Request sent. We will let you know."));
    QCOMPARE(child<QPlainTextEdit>(s, "reasonField")->toPlainText(), QString());
    TRY_COMPARE(child<QLabel>(s, "statusChip")->text(), QStringLiteral("Waiting to be looked at"));
    QCOMPARE((*bed->read("verificationRequests/" + uid))["links"].asString(), QStringLiteral("https://ada.example"));
    nav->snackBars()->removeAll();

    QTest::mouseClick(buttonWithText(s, "Withdraw"), Qt::LeftButton);
    TRY_VERIFY(qobject_cast<kit::AlertDialog *>(nav->current()->widget()));
    auto *dialog = qobject_cast<kit::AlertDialog *>(nav->current()->widget());
    QCOMPARE(dialog->buttons().at(0)->text(), QStringLiteral("Keep it"));
    QTest::mouseClick(dialog->buttons().at(0), Qt::LeftButton);
    TRY_VERIFY(!qobject_cast<kit::AlertDialog *>(nav->current()->widget()));
    // Gives a withdrawal the chance to happen before the document is looked up, so finding it
    // shows that "Keep it" really kept it.
    talvik::test::runQueuedWork();
    QVERIFY(bed->read("verificationRequests/" + uid));

    QTest::mouseClick(buttonWithText(s, "Withdraw"), Qt::LeftButton);
    TRY_VERIFY(qobject_cast<kit::AlertDialog *>(nav->current()->widget()));
    // This is a second dialog; the pointer to the first one is of no use after it closed. Button 0
    // keeps the request and button 1 withdraws it.
    dialog = qobject_cast<kit::AlertDialog *>(nav->current()->widget());
    QTest::mouseClick(dialog->buttons().at(1), Qt::LeftButton);
    TRY_VERIFY(snackText(*nav).contains("Request withdrawn."));
    QVERIFY(!bed->read("verificationRequests/" + uid));
    // The document is already gone at this point, but the screen may follow a little later, so
    // this check waits.
    TRY_VERIFY(!child<QWidget>(s, "requestStatus")->isVisibleTo(s));
  }
};

// Stands after the class because the moc include below needs the full definition of a Q_OBJECT
// class kept in a source file.
TALVIK_TEST(VerificationRequestScreenTest)
#include "tst_verification_request_screen.moc"
