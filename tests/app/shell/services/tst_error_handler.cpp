/*
 * Pins down the exact wording ErrorHandler gives for an error. Each row of the describe table
 * names a kind of exception, its code and text, and the caller's context; errorOf builds the
 * exception, and the test compares the title, message and action label that come back. The
 * remaining tests cover passing a typed error by reference, replacing backend names in a text, and
 * the separate wording for money operations. No window or store is involved, so a failure here
 * concerns wording rules alone.
 */
#include "app/common/errors/error_handler.h"
#include "cloud/api_client.h"
#include "cloud/auth/auth_error.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/storage/storage_error.h"
#include "kit/errors.h"
#include "support/test_main.h"

#include <QTest>

#include <stdexcept>

Q_DECLARE_METATYPE(TalvikErrorContext)

namespace {

// kind: "user" (a service sentence), "plain" (any other exception), "auth", "firestore", "storage" (the
// cloud clients' typed errors), "api", "timeout", "none" (a thrown object that is no exception).
std::exception_ptr errorOf(const QString &kind, const QString &code, const QString &text) {
  // The code column is used by the typed cloud errors alone; for the other kinds a row leaves it
  // empty.
  if (kind == "user") return std::make_exception_ptr(kit::UserError(text));
  if (kind == "auth") return std::make_exception_ptr(cloud::AuthError(code, text));
  if (kind == "firestore") return std::make_exception_ptr(cloud::FirestoreError(code, text));
  if (kind == "storage") return std::make_exception_ptr(cloud::StorageError(code, text));
  if (kind == "api") return std::make_exception_ptr(cloud::ApiError(code, text, 400));
  if (kind == "timeout") return std::make_exception_ptr(kit::TimeoutError(text));
  // An int does not derive from std::exception, so a handler that catches by that base class does
  // not see it.
  if (kind == "none") return std::make_exception_ptr(42);
  // Every kind not matched above ends here, "plain" among them. A new kind needs its own line, or
  // its rows will test a runtime_error.
  return std::make_exception_ptr(std::runtime_error(text.toStdString()));
}

// The last resort when neither the code nor the text yields a usable sentence. Rows that expect it
// also show that the original text was held back.
const QString generic = QStringLiteral(
    "Talvik could not finish this request. Please try once more. If it continues, reopen the app and try again.");

}  // namespace

class ErrorDescribeTest : public QObject {
  Q_OBJECT
 private slots:
  void describe_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    // Empty when the caller has no sentence of its own, as in most rows.
    QTest::addColumn<QString>("callerSentence");
    QTest::addColumn<TalvikErrorContext>("context");
    QTest::addColumn<bool>("phone");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    using C = TalvikErrorContext;
    const QString endCall = "End your current call before starting another one.";

    QTest::newRow("service sentence passes through")
        << "user" << "" << endCall << "" << C::general << false << "Talvik could not finish that" << endCall;
    // The text arrives as "Exception: End your current call..." and only the part after the marker
    // may be shown.
    QTest::newRow("exception marker cleaned away") << "plain" << "" << ("Exception: " + endCall) << "" << C::general
                                                   << false << "Talvik could not finish that" << endCall;
    QTest::newRow("wrong-password, sign-in")
        << "auth" << "wrong-password" << "The password is invalid" << "" << C::signIn << false
        << "That password did not match"
        << "Check your password and try again - it is case-sensitive. If you cannot remember it, use Forgot "
           "password? below.";
    // Same code and text as the row before; only the context differs. Sign-up has no forgotten
    // password to point to, so both sentences change.
    QTest::newRow("wrong-password, sign-up")
        << "auth" << "wrong-password" << "The password is invalid" << "" << C::signUp << false
        << "Talvik could not verify those details"
        << "The account details do not match. Check what you entered and try again.";
    // The text is empty, so the code and the context alone must be enough to choose the wording.
    QTest::newRow("invalid-credential, sign-in")
        << "auth" << "invalid-credential" << "" << "" << C::signIn << false << "That did not match"
        << "Check your email or phone number and password, then try again. Passwords are case-sensitive - or use "
           "Forgot password? below.";
    // A known code already supplies the advice for the message, so the caller's sentence moves up
    // to the title. The raw text of the error is not shown.
    QTest::newRow("code with caller sentence: sentence is the title")
        << "firestore" << "permission-denied" << "Missing or insufficient permissions." << "Could not update privacy."
        << C::general << false << "Could not update privacy."
        << "Your account does not have access to this item. Go back and make sure you are signed into the correct "
           "Talvik account.";
    // A caller's sentence is filtered too. This one names a payment provider, so it is discarded
    // whole and the error's own clean text becomes the message.
    QTest::newRow("caller sentence naming a provider is dropped")
        << "plain" << "" << "The card was declined." << "Paystack refused this card" << C::general << false
        << "Talvik could not finish that" << "The card was declined.";
    // Three steps in one row: the bracketed aside goes, the sentence gets the full stop it now
    // lacks, and the reason derived from the socket error is appended. Without a code the title
    // stays the default.
    QTest::newRow("caller sentence loses a technical aside, gains a reason")
        << "plain" << "" << "SocketException: Connection refused" << "Could not save (FirebaseException: boom)"
        << C::general << false << "Talvik could not finish that"
        << "Could not save. Talvik could not be reached from this device. Check your connection and try again.";
    // This sentence already ends in a full stop, so the reason follows it directly without a
    // second one.
    QTest::newRow("caller sentence with a format reason")
        << "plain" << "" << "FormatException: Unexpected character" << "Could not load your wallet." << C::general
        << false << "Talvik could not finish that"
        << "Could not load your wallet. Talvik answered in a way this version did not expect. Try again, or update "
           "Talvik if it continues.";
    // 179 letters and a full stop make exactly 180 characters, the longest text shown here as it
    // stands.
    QTest::newRow("180 plain characters pass")
        << "user" << "" << QString(179, 'a') + "." << "" << C::general << false << "Talvik could not finish that"
        << QString(179, 'a') + ".";
    // One letter more gives 181 characters. The text is then replaced by the generic sentence, not
    // cut short.
    QTest::newRow("181 plain characters fall through")
        << "user" << "" << QString(180, 'a') + "." << "" << C::general << false << "Talvik could not finish that"
        << generic;
    // The code speaks of an email even when the user typed a number; the phone flag corrects both
    // title and message. The next row is the same error without the flag.
    QTest::newRow("invalid-email, phone")
        << "auth" << "invalid-email" << "" << "" << C::signIn << true << "Check your phone number"
        << "That phone number does not look right. Use international format, for example +2348012345678.";
    QTest::newRow("invalid-email, e-mail")
        << "auth" << "invalid-email" << "" << "" << C::signIn << false << "Check your email address"
        << "That email address does not look complete. Correct it and try again.";
    QTest::newRow("email-already-in-use, phone")
        << "auth" << "email-already-in-use" << "" << "" << C::signUp << true << "You already have a Talvik account"
        << "This phone number is already registered. Sign in instead, or reset your password if you cannot "
           "remember it.";
    // There is no text to go by, so the connection wording here comes from the code alone.
    QTest::newRow("connection words win over the code")
        << "storage" << "retry-limit-exceeded" << "" << "" << C::general << false << "Your connection dropped"
        << "Talvik lost the connection before it could finish. Move to a stronger signal or Wi-Fi, then try again.";
    // A runtime_error carries no code field. The code has to be taken out of the brackets, from
    // the part after the slash, and then treated like a typed one.
    QTest::newRow("code written in the text")
        << "plain" << "" << "[firebase_auth/user-disabled] The user account has been disabled by an administrator."
        << "" << C::signIn << false << "This Talvik account is unavailable"
        << "This account has been disabled. Please contact Talvik Support if you believe this is a mistake.";
    // The cloud's sentence says how long and why, so it takes the place of "This account has been
    // disabled." It ends in "Spam" without a full stop, which must be added before the support
    // sentence.
    QTest::newRow("user-disabled with the cloud's reason")
        << "auth" << "user-disabled" << "Your Talvik account is suspended until 20 Dec 2026, 10:00 UTC. Reason: Spam"
        << "" << C::signIn << false << "This Talvik account is unavailable"
        << "Your Talvik account is suspended until 20 Dec 2026, 10:00 UTC. Reason: Spam. Please contact Talvik Support "
           "if you believe this is a mistake.";
    // The code says nothing, so the words of the text decide. The result equals the wrong-password
    // row for sign-in.
    QTest::newRow("unknown code with credential words")
        << "auth" << "unknown" << "The supplied auth credential is incorrect" << "" << C::signIn << false
        << "That password did not match"
        << "Check your password and try again - it is case-sensitive. If you cannot remember it, use Forgot "
           "password? below.";
    // Differs from the unknown error row further down in its last sentence, which does not mention
    // the connection.
    QTest::newRow("internal-error code")
        << "auth" << "internal-error" << "boom" << "" << C::general << false << "Talvik needs another moment"
        << "Something interrupted this request. Wait a moment and try it once more. If it keeps happening, reopen "
           "Talvik.";
    // This code has no wording of its own. The context then provides the title, and the cloud's
    // text gives way to the generic message.
    QTest::newRow("unlisted code gives the context title")
        << "firestore" << "unavailable" << "The service is currently unavailable." << "" << C::passwordReset << false
        << "Talvik could not send the reset link" << generic;
    QTest::newRow("unknown error wording")
        << "plain" << "" << "An unknown error occurred" << "" << C::general << false << "Talvik needs another moment"
        << "Something interrupted this request. Wait a moment and try it once more. If it keeps happening, check "
           "your connection and reopen Talvik.";
    QTest::newRow("time-out")
        << "timeout" << "" << "Operation timeout" << "" << C::general << false << "Talvik is taking longer than usual"
        << "The request timed out before it finished. Check your connection and try again.";
    // The host name in the text must not reach the user; the words before it are enough to
    // recognise a lost network.
    QTest::newRow("network words")
        << "plain" << "" << "Failed host lookup: api.example" << "" << C::general << false << "Talvik is offline"
        << "We cannot reach Talvik right now. Check your Wi-Fi or mobile data, then try again.";
    // Here the code stands at the start of a plain text, without brackets or a typed error around
    // it.
    QTest::newRow("not-found words")
        << "plain" << "" << "not-found: the chat is gone" << "" << C::general << false << "This is no longer available"
        << "The item may have been removed or moved. Go back, refresh the page, and try again.";
    // An exception to the rule that a service sentence passes through: this one is recognised and
    // replaced by advice on other ways to sign in.
    QTest::newRow("Google sign-in unsupported")
        << "user" << "" << "Google sign-in is not supported on this device" << "" << C::signIn << false
        << "Choose another way to sign in"
        << "Google sign-in is not available in Talvik for Windows yet. Use your email or phone number here, or sign "
           "in on Talvik Web.";
    // The code has no wording in the table, yet the text is shown, unlike the unlisted firestore
    // code above: an API error brings a sentence written for the user.
    QTest::newRow("API sentence passes through")
        << "api" << "AI_INSUFFICIENT_BALANCE" << "You need more assistant tokens for this answer." << "" << C::general
        << false << "Talvik could not finish that" << "You need more assistant tokens for this answer.";
    // Replacing the name would still leave a technical complaint about a quota, so the whole text
    // is dropped.
    QTest::newRow("provider named in the text: generic")
        << "plain" << "" << "Gemini quota exceeded for this project" << "" << C::general << false
        << "Talvik could not finish that" << generic;
    // Compare the row above: here the sentence still makes sense once the name is replaced, so the
    // rest of it is kept.
    QTest::newRow("backend name replaced in a plain text")
        << "user" << "" << "Cloud Functions is busy right now." << "" << C::general << false
        << "Talvik could not finish that" << "Talvik is busy right now.";
    // With neither a type nor a text to inspect, the context is all that is left to choose a title
    // from.
    QTest::newRow("not an exception") << "none" << "" << "" << "" << C::signUp << false
                                      << "Talvik could not create your account" << generic;
  }

  void describe() {
    QFETCH(QString, kind);
    QFETCH(QString, code);
    QFETCH(QString, text);
    QFETCH(QString, callerSentence);
    QFETCH(TalvikErrorContext, context);
    QFETCH(bool, phone);
    QFETCH(QString, title);
    QFETCH(QString, message);
    const TalvikErrorMessage got = ErrorHandler::describe(
        errorOf(kind, code, text), {.message = callerSentence, .errorContext = context, .identifierIsPhone = phone});
    QCOMPARE(got.title(), title);
    QCOMPARE(got.message(), message);
    // The same for every row, since no row asks for a label of its own.
    QCOMPARE(got.actionLabel(), QStringLiteral("Try again"));
  }

  void describeKeepsTheTypeOfAReference() {
    const cloud::AuthError error(QStringLiteral("too-many-requests"), QStringLiteral("Blocked"));
    // The title depends on the code, which only the derived class holds. If describe copied the
    // error as a base class exception, the code would be cut off and a default title would come
    // back.
    QCOMPARE(ErrorHandler::describe(error).title(), QStringLiteral("Let us pause for a moment"));
  }

  void talvikWords_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The longer name has to be matched as a whole, or "Firebase Storage" would become "Talvik
    // Storage". Lower case and the singular "Cloud Function" count as well.
    QTest::newRow("backend names") << "Firebase Storage and firestore and Cloud Function failed"
                                   << "Talvik and Talvik and Talvik failed";
    QTest::newRow("providers") << "Paystack, SeerBit, LiveKit, GEMINI" << "Talvik, Talvik, Talvik, Talvik";
    // The same name occurs twice: followed by MFB it is part of a bank's name and stays, on its
    // own it is replaced.
    QTest::newRow("bank name kept") << "Pay into Flutterwave MFB, not Flutterwave" << "Pay into Flutterwave MFB, not Talvik";
    // A name inside a longer word is left alone, so "Firebased" does not turn into "Talvikd".
    QTest::newRow("whole words only") << "Firebased Geminis" << "Firebased Geminis";
  }
  void talvikWords() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ErrorHandler::talvikWords(text), expected);
  }

  void moneyOperationMessage() {
    // After a time-out the payment may have succeeded, and a plain "try again" could make the user
    // pay twice. This wording therefore sends them to the wallet history first.
    QCOMPARE(ErrorHandler::moneyOperationMessage(std::make_exception_ptr(kit::TimeoutError())),
             QStringLiteral("This is taking longer than usual to confirm. Check your wallet history before trying "
                            "again - it may have already gone through."));
    // A definite refusal has no such doubt, so the service's sentence is shown unchanged.
    QCOMPARE(ErrorHandler::moneyOperationMessage(std::make_exception_ptr(kit::UserError("Insufficient balance."))),
             QStringLiteral("Insufficient balance."));
  }
};

TALVIK_TEST(ErrorDescribeTest)
#include "tst_error_handler.moc"
