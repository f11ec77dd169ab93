/*
 * Turns a caught exception into a title, a sentence and an action label fit for the person using
 * the app. The public methods first reduce the exception to its text, its client code and a
 * timeout flag. describeFacts() then tries its sources in a fixed order: signs of a dropped
 * connection, the code, the caller's own sentence, known wordings, the cleaned text and at last a
 * general sentence. Moving a step changes which answer wins when an error fits several.
 */
#include "app/common/errors/error_handler.h"

#include <QRegularExpression>

#include <optional>

#include "cloud/auth/auth_error.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/storage/storage_error.h"
#include "kit/errors.h"

namespace {

using Ctx = TalvikErrorContext;

const QString tryAgain = QStringLiteral("Try again");
// The last resort, both for a code without an entry and for text that cannot be shown.
const QString genericSentence = QStringLiteral(
    "Talvik could not finish this request. Please try once more. If it continues, reopen the app and try again.");

// All that the later steps know about an exception. A default-constructed value means that nothing
// is known, and describing it without a caller's sentence ends in the general one.
struct ErrorFacts {
  QString text;
  std::optional<QString> clientCode;  // set for the cloud clients' own error types
  bool timeout = false;
};

// Checks the exception's dynamic type and leaves `facts` untouched when it is another one, so
// calls can be chained until one matches.
template <class E>
bool withCode(const std::exception &e, ErrorFacts &facts) {
  if (auto *typed = dynamic_cast<const E *>(&e)) {
    facts.clientCode = typed->code();
    return true;
  }
  return false;
}

ErrorFacts factsOf(const std::exception &e) {
  ErrorFacts facts;
  facts.text = QString::fromUtf8(e.what());
  // Stops at the first type that matches. The last result is not needed, because an exception of
  // none of these types simply keeps an empty clientCode.
  if (!withCode<cloud::AuthError>(e, facts) && !withCode<cloud::FirestoreError>(e, facts))
    withCode<cloud::StorageError>(e, facts);
  // Taken from the type and not the wording; moneyOperationMessage() depends on this distinction.
  facts.timeout = dynamic_cast<const kit::TimeoutError *>(&e) != nullptr;
  return facts;
}

// An exception_ptr can only be examined by rethrowing it. Null pointers and exceptions outside
// std::exception give empty facts instead of an error.
ErrorFacts factsOf(const std::exception_ptr &error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception &e) {
    return factsOf(e);
  } catch (...) {
  }
  return {};
}

// Plain substring search with no word boundaries, so "socket" also finds "socketexception". The
// words must be written in lower case, since the text they are compared with has been lowered.
bool containsAny(const QString &lower, std::initializer_list<const char *> words) {
  for (const char *w : words)
    if (lower.contains(QLatin1String(w))) return true;
  return false;
}

// Service and configuration names that mark a text as unfit to show. Adding a name here also makes
// plainExplicit() reject callers' sentences that contain it outside a closing bracketed aside.
bool mentionsConfidentialProvider(const QString &lower) {
  return containsAny(lower, {"flutterwave", "seerbit", "paystack", "afriex", "termii", "gemini", "firestore",
                             "livekit", "secret_key", "api_key", ".env"});
}

// Lowers the text itself, so callers may pass it in any case, unlike the helpers that take
// `lower`.
bool looksTechnical(const QString &text) {
  const QString lower = text.toLower();
  return containsAny(lower, {"firebase", "exception", "stacktrace", "missingplugin", "internal error has occurred",
                             "unknown-error"}) ||
         mentionsConfidentialProvider(lower);
}

// Covers both the codes and the prose forms, because some errors arrive with a general code and
// name the password only in their text.
bool looksLikeInvalidCredential(const QString &lower) {
  return containsAny(lower, {"wrong-password", "invalid-credential", "password is invalid", "password is incorrect",
                             "incorrect password", "credential is incorrect",
                             "credential is malformed or has expired", "supplied auth credential is incorrect"});
}

TalvikErrorMessage msg(const QString &title, const QString &message) { return {title, message, tryAgain}; }

// Only the sign-in wording points to "Forgot password? below"; the other contexts get a sentence
// that does not rely on that link being on the screen.
TalvikErrorMessage wrongPasswordMessage(Ctx context) {
  if (context == Ctx::signIn)
    return msg(QStringLiteral("That password did not match"),
               QStringLiteral("Check your password and try again - it is case-sensitive. If you cannot remember it, "
                              "use Forgot password? below."));
  return msg(QStringLiteral("Talvik could not verify those details"),
             QStringLiteral("The account details do not match. Check what you entered and try again."));
}

// At sign-in the sentence leaves open whether the identifier or the password was wrong. Elsewhere
// it reads the same as a wrong password.
TalvikErrorMessage invalidCredentialMessage(Ctx context) {
  if (context == Ctx::signIn)
    return msg(QStringLiteral("That did not match"),
               QStringLiteral("Check your email or phone number and password, then try again. Passwords are "
                              "case-sensitive - or use Forgot password? below."));
  return wrongPasswordMessage(context);
}

// Shared by the code table and the wording table, so a lost network reads the same whichever way
// it was recognised.
TalvikErrorMessage offline() {
  return msg(QStringLiteral("Talvik is offline"),
             QStringLiteral("We cannot reach Talvik right now. Check your Wi-Fi or mobile data, then try again."));
}
TalvikErrorMessage recentLogin() {
  return msg(QStringLiteral("Please sign in again"),
             QStringLiteral("For your security, Talvik needs a fresh sign-in before making this change."));
}
TalvikErrorMessage weakPassword() {
  return msg(QStringLiteral("Choose a stronger password"),
             QStringLiteral("Use at least 6 characters. A mix of words, numbers, and symbols will make it safer."));
}
TalvikErrorMessage userNotFound() {
  return msg(QStringLiteral("We could not find that Talvik account"),
             QStringLiteral("Check the email or phone number you entered. If you are new to Talvik, create an "
                            "account instead."));
}
// Kept in one place because the code table and the wording table both show it.
const QString emailTaken = QStringLiteral(
    "This email is already registered. Sign in instead, or reset your password if you cannot remember it.");
const QString emailIncomplete = QStringLiteral("That email address does not look complete. Correct it and try again.");

QString cleanTechnicalMessage(QString text) {
  static const QRegularExpression exceptionMarker(QStringLiteral("^Exception:\\s*"));
  static const QRegularExpression bracketTag(QStringLiteral("^\\[[^\\]]*\\]\\s*"));
  // The order matters, as both patterns are anchored to the start: "Exception: [firebase_auth/x]
  // Sorry" loses the marker, then the tag, and leaves "Sorry". With the steps swapped the tag
  // would stay.
  text.remove(exceptionMarker);
  text.remove(bracketTag);
  return text.trimmed();
}

// Tries to rescue a caller's sentence that has a technical aside at its end: "Could not save
// (FirebaseException)." becomes "Could not save." If the technical word stands elsewhere, the
// result is empty and the sentence is treated as not given.
QString plainExplicit(const QString &sentence) {
  QString s = sentence.trimmed();
  if (s.isEmpty()) return {};
  if (looksTechnical(s)) {
    // Matches one bracket pair without nesting, at the end only, together with a full stop after
    // it; the full stop is put back below.
    static const QRegularExpression trailingAside(QStringLiteral("\\s*\\([^()]*\\)\\s*\\.?\\s*$"));
    s.remove(trailingAside);
    s = s.trimmed();
    if (!s.isEmpty() && !s.endsWith(QLatin1Char('.'))) s += QLatin1Char('.');
  }
  if (s.isEmpty() || looksTechnical(s)) return {};
  return s;
}

// The typed client's code takes precedence. Otherwise a tag in the text is used:
// "[firebase_auth/wrong-password] ..." gives "wrong-password". Either way the code comes back in
// lower case, as the exact comparisons in firebaseMessage() require.
std::optional<QString> backendCode(const ErrorFacts &facts, const QString &lower) {
  if (facts.clientCode) return facts.clientCode->toLower();
  static const QRegularExpression prefixed(QStringLiteral("\\[firebase_[^/]+/([^\\]]+)\\]"));
  const auto m = prefixed.match(lower);
  if (m.hasMatch()) return m.captured(1);
  return std::nullopt;
}

// Adds a cause to the caller's sentence when the raw text reveals one. "Could not save." with a
// "SocketException" text gains the advice to check the connection; connection signs are tested
// before unreadable answers, and other texts add nothing.
QString withPlainReason(const QString &sentence, const QString &lower) {
  if (containsAny(lower, {"socketexception", "clientexception", "failed host lookup", "connection refused",
                          "connection closed", "connection reset", "network is unreachable", "xmlhttprequest"}))
    return sentence + QStringLiteral(" Talvik could not be reached from this device. Check your connection and try again.");
  if (containsAny(lower, {"formatexception", "unexpected character", "type '", "is not a subtype"}))
    return sentence +
           QStringLiteral(" Talvik answered in a way this version did not expect. Try again, or update Talvik if it continues.");
  return sentence;
}

// Expects a lower-case code without its service prefix. `phone` changes the answer for just two
// codes, the taken and the malformed identifier, which would otherwise speak of an email address
// to someone who typed a number.
TalvikErrorMessage firebaseMessage(const QString &code, const QString &text, Ctx context, bool phone) {
  const QString lower = text.toLower();
  if (code == QLatin1String("email-already-in-use"))
    return msg(QStringLiteral("You already have a Talvik account"),
               phone ? QStringLiteral("This phone number is already registered. Sign in instead, or reset your "
                                      "password if you cannot remember it.")
                     : emailTaken);
  if (code == QLatin1String("invalid-email"))
    return phone ? msg(QStringLiteral("Check your phone number"),
                       QStringLiteral("That phone number does not look right. Use international format, for example "
                                      "+2348012345678."))
                 : msg(QStringLiteral("Check your email address"), emailIncomplete);
  if (code == QLatin1String("weak-password")) return weakPassword();
  if (code == QLatin1String("user-not-found")) return userNotFound();
  if (code == QLatin1String("wrong-password")) return wrongPasswordMessage(context);
  if (code == QLatin1String("invalid-credential")) return invalidCredentialMessage(context);
  if (code == QLatin1String("requires-recent-login")) return recentLogin();
  if (code == QLatin1String("popup-blocked"))
    return msg(QStringLiteral("Allow Talvik to open Google sign-in"),
               QStringLiteral("Your browser blocked the sign-in window. Allow pop-ups for Talvik, then try Google "
                              "sign-in again."));
  if (code == QLatin1String("popup-closed-by-user"))
    return msg(QStringLiteral("Google sign-in was closed"),
               QStringLiteral("The Google window closed before sign-in finished. Open it again when you are ready."));
  if (code == QLatin1String("cancelled-popup-request"))
    return msg(QStringLiteral("Google sign-in was cancelled"),
               QStringLiteral("No changes were made. Start Google sign-in again to continue."));
  if (code == QLatin1String("network-request-failed")) return offline();
  if (code == QLatin1String("too-many-requests"))
    return msg(QStringLiteral("Let us pause for a moment"),
               QStringLiteral("There have been several attempts on this account. Talvik has temporarily paused "
                              "sign-in to keep it safe. Please wait a little before trying again."));
  if (code == QLatin1String("user-disabled")) {
    // Our cloud says why a suspended or closed account is refused, and until when: that is worth more to
    // the person than the general sentence.
    QString standing = text.trimmed();
    // Closes the reason with a full stop when it has no end mark, so that the support sentence can
    // follow it. The emptiness test must come first, because back() needs at least one character.
    if (!standing.isEmpty() && !QStringLiteral(".!?").contains(standing.back())) standing += u'.';
    // The server's text is shown only when it begins with this exact phrase; anything else gets
    // the general sentence. Changing the phrase on one side alone would hide the reason.
    return msg(QStringLiteral("This Talvik account is unavailable"),
               standing.startsWith(QLatin1String("Your Talvik account "))
                   ? standing + QStringLiteral(" Please contact Talvik Support if you believe this is a mistake.")
                   : QStringLiteral("This account has been disabled. Please contact Talvik Support if you believe this "
                                    "is a mistake."));
  }
  if (code == QLatin1String("operation-not-allowed"))
    return msg(QStringLiteral("Choose another way to sign in"),
               QStringLiteral("That sign-in option is not available on Talvik right now. Use your email or phone "
                              "number instead."));
  if (code == QLatin1String("permission-denied"))
    return msg(QStringLiteral("Talvik cannot open that for you"),
               QStringLiteral("Your account does not have access to this item. Go back and make sure you are "
                              "signed into the correct Talvik account."));
  // These codes say almost nothing, so the text is searched for a known cause before the answer
  // falls back to waiting and trying again.
  if (code == QLatin1String("unknown-error") || code == QLatin1String("internal-error") ||
      code == QLatin1String("unknown")) {
    if (looksLikeInvalidCredential(lower)) return wrongPasswordMessage(context);
    if (lower.contains(QLatin1String("non-mobile systems")))
      return msg(QStringLiteral("Choose another way to sign in"),
                 QStringLiteral("Google sign-in is not available in Talvik for Windows yet. Use your email or phone "
                                "number, or sign in on Talvik Web."));
    return msg(QStringLiteral("Talvik needs another moment"),
               QStringLiteral("Something interrupted this request. Wait a moment and try it once more. If it keeps "
                              "happening, reopen Talvik."));
  }
  // An unlisted code still gives a full answer, titled after what the person was doing.
  return msg(TalvikErrorMessage::contextTitle(context), genericSentence);
}

// The fixed sentences for recognisable wordings, first match wins.
std::optional<TalvikErrorMessage> fromWording(const QString &lower, Ctx context) {
  // The narrow wordings stand before the broad ones they overlap with, so a new entry needs a
  // place above any shorter fragment that its text also contains.
  if (containsAny(lower, {"google sign-in is not supported", "google sign in is not supported"}))
    return msg(QStringLiteral("Choose another way to sign in"),
               QStringLiteral("Google sign-in is not available in Talvik for Windows yet. Use your email or phone "
                              "number here, or sign in on Talvik Web."));
  if (lower.contains(QLatin1String("operation is not supported on non-mobile systems")))
    return msg(QStringLiteral("Choose another way to sign in"),
               QStringLiteral("Google sign-in is not available in this Windows version. Use your email or phone "
                              "number, or sign in on Talvik Web."));
  if (looksLikeInvalidCredential(lower)) return wrongPasswordMessage(context);
  if (containsAny(lower, {"internal error has occurred", "unknown-error", "unknown error"}))
    return msg(QStringLiteral("Talvik needs another moment"),
               QStringLiteral("Something interrupted this request. Wait a moment and try it once more. If it keeps "
                              "happening, check your connection and reopen Talvik."));
  if (lower.contains(QLatin1String("payment backend unavailable")))
    return msg(QStringLiteral("Talvik Pay is taking a break"),
               QStringLiteral("Your payment was not completed. Please wait a moment and try again. Your balance will "
                              "not be charged twice."));
  if (lower.contains(QLatin1String("payment backend timed out")))
    return msg(QStringLiteral("Talvik Pay is taking longer than usual"),
               QStringLiteral("The payment request timed out and was not completed. Check your connection, then try "
                              "again."));
  // Tested before the timeout below, so "network timeout" is reported as being offline.
  if (containsAny(lower, {"network", "socket", "failed to fetch", "clientexception", "connection refused",
                          "failed host lookup"}))
    return offline();
  if (lower.contains(QLatin1String("timeout")))
    return msg(QStringLiteral("Talvik is taking longer than usual"),
               QStringLiteral("The request timed out before it finished. Check your connection and try again."));
  // Both fragments are required, since "failed to" alone would fit far too many errors.
  if (lower.contains(QLatin1String("failed to")) && lower.contains(QLatin1String("download files")))
    return msg(QStringLiteral("Could not save this file"),
               QStringLiteral("Your browser blocked or could not complete the download. Try again, or free up some "
                              "storage space."));
  // Written in lower case although the browser's own name is canShare, because the text has been
  // lowered.
  if (containsAny(lower, {"navigator.share", "navigator.canshare"}))
    return msg(QStringLiteral("Sharing is not available here"),
               QStringLiteral("This browser does not support sharing files directly. Try downloading it instead, or "
                              "use Talvik on your phone."));
  if (containsAny(lower, {"payment init failed", "verify failed"}))
    return msg(QStringLiteral("Talvik Pay could not finish"),
               QStringLiteral("We could not complete or confirm this payment. Check your transaction history before "
                              "trying again."));
  // Must stay above the provider's name below: a text holding both should say that the method is
  // unavailable, not that the payment failed.
  if (lower.contains(QLatin1String("has not enabled")))
    return msg(QStringLiteral("This payment method is unavailable"),
               QStringLiteral("This payment option is not available right now. Please try another method, or "
                              "contact Talvik Support for help."));
  if (lower.contains(QLatin1String("paystack")))
    return msg(QStringLiteral("This payment did not go through"),
               QStringLiteral("Talvik Pay could not complete the payment. Check your payment details, then try again "
                              "or choose another method."));
  // Comes before the camera test, so "camera permission denied" gets this wider advice; the next
  // entry serves device errors that do not mention permission.
  if (lower.contains(QLatin1String("permission")))
    return msg(QStringLiteral("Talvik needs your permission"),
               QStringLiteral("Open your device or browser settings, allow the requested permission for Talvik, then "
                              "come back and try again."));
  if (containsAny(lower, {"camera", "microphone"}))
    return msg(QStringLiteral("Talvik cannot use your camera or microphone"),
               QStringLiteral("Open your device settings and allow camera and microphone access for Talvik, then try "
                              "again."));
  if (containsAny(lower, {"livekit", "call disconnected"}))
    return msg(QStringLiteral("The Talvik call could not connect"),
               QStringLiteral("Check your internet connection and ask the other person to remain online, then start "
                              "the call again."));
  if (containsAny(lower, {"not-found", "404"}))
    return msg(QStringLiteral("This is no longer available"),
               QStringLiteral("The item may have been removed or moved. Go back, refresh the page, and try again."));
  // Reached when the code appears in the text alone, without a typed error or a bracket tag; the
  // answer matches the one in firebaseMessage().
  if (lower.contains(QLatin1String("requires-recent-login"))) return recentLogin();
  // The kind of identifier is not known in this function, so the email wording is used even for a
  // phone number.
  if (lower.contains(QLatin1String("email-already-in-use")))
    return msg(QStringLiteral("You already have a Talvik account"), emailTaken);
  if (lower.contains(QLatin1String("invalid-email")))
    return msg(QStringLiteral("Check your email address"), emailIncomplete);
  if (lower.contains(QLatin1String("weak-password"))) return weakPassword();
  if (lower.contains(QLatin1String("user-not-found"))) return userNotFound();
  // No match is not a failure: describeFacts() goes on to see whether the text itself can be
  // shown.
  return std::nullopt;
}

TalvikErrorMessage describeFacts(const ErrorFacts &facts, const DescribeOptions &options) {
  const QString lower = facts.text.toLower();
  // Stands first, so a dropped connection wins over a code and over the caller's sentence, neither
  // of which would tell the person to find a better signal.
  if (containsAny(lower, {"tls error", "secure connection", "ssl", "handshake", "network connection was lost",
                          "internet connection appears to be offline", "retry-limit-exceeded"}))
    return msg(QStringLiteral("Your connection dropped"),
               QStringLiteral("Talvik lost the connection before it could finish. Move to a stronger signal or "
                              "Wi-Fi, then try again."));

  const QString cleaned = cleanTechnicalMessage(facts.text);
  const std::optional<QString> code = backendCode(facts, lower);
  // Empty both when the caller gave no sentence and when it was too technical to show; the steps
  // below treat the two alike.
  const QString explicitSentence = plainExplicit(options.message);
  const QString contextTitle = TalvikErrorMessage::contextTitle(options.errorContext);

  if (code) {
    TalvikErrorMessage fromCode = firebaseMessage(*code, facts.text, options.errorContext, options.identifierIsPhone);
    if (explicitSentence.isEmpty()) return fromCode;
    // With both at hand, the caller's sentence becomes the title and the code supplies the body:
    // "Could not save your profile." stands above the advice for permission-denied.
    return msg(ErrorHandler::talvikWords(explicitSentence), fromCode.message());
  }
  // Without a code the sentence moves into the body, under the context's title, and gains a cause
  // if the raw text gives one. The wording table is not consulted then.
  if (!explicitSentence.isEmpty())
    return msg(contextTitle, withPlainReason(ErrorHandler::talvikWords(explicitSentence), lower));
  if (auto known = fromWording(lower, options.errorContext)) return *known;
  // Judges the cleaned text and not the raw one, so the leading marker does not count against it:
  // "Exception: Pick a date first." is shown as "Pick a date first." A text over 180 characters
  // gives way to the general sentence.
  if (!cleaned.isEmpty() && cleaned.size() <= 180 && !looksTechnical(cleaned))
    return msg(contextTitle, ErrorHandler::talvikWords(cleaned));
  return msg(contextTitle, genericSentence);
}

}  // namespace

TalvikErrorMessage ErrorHandler::describe(const std::exception_ptr &error, const DescribeOptions &options) {
  return describeFacts(factsOf(error), options);
}

// For catch blocks that hold the exception itself; both overloads give the same answer for the
// same std::exception.
TalvikErrorMessage ErrorHandler::describe(const std::exception &error, const DescribeOptions &options) {
  return describeFacts(factsOf(error), options);
}

// Uses the default options, so no sentence or context from the caller takes part, and drops the
// title.
QString ErrorHandler::getMessage(const std::exception_ptr &error) { return describe(error).message(); }

QString ErrorHandler::moneyOperationMessage(const std::exception_ptr &error) {
  // Checked before the usual description, whose timeout advice is simply to try again. Here the
  // outcome is unknown and a repeat could move the money twice. Only the exception's type counts:
  // a mere "timeout" in the text takes the ordinary path.
  if (factsOf(error).timeout)
    return QStringLiteral(
        "This is taking longer than usual to confirm. Check your wallet history before trying again - it may have "
        "already gone through.");
  return getMessage(error);
}

QString ErrorHandler::talvikWords(const QString &text) {
  // Matches whole words in any case. The optional second word belongs to the match, so "Firebase
  // Storage is full" becomes "Talvik is full" and not "Talvik Storage is full"; the lookahead
  // leaves one name alone when "MFB" follows it.
  static const QRegularExpression names(
      QStringLiteral("\\b(Firebase(?:\\s+Storage|\\s+Auth)?|Firestore|Cloud Functions?|Flutterwave(?!\\s+MFB)|SeerBit|"
                     "Seerbit|Paystack|LiveKit|Gemini)\\b"),
      QRegularExpression::CaseInsensitiveOption);
  QString out = text;
  out.replace(names, QStringLiteral("Talvik"));
  return out;
}

// The raw text, neither cleaned nor reworded, as ClientErrorLog needs it; for display use
// describe() or getMessage().
QString ErrorHandler::errorText(const std::exception_ptr &error) { return factsOf(error).text; }
