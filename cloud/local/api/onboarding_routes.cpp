/*
 * Proves that a person holds an e-mail address or phone number, finishes sign-up, and lets someone
 * who is signed out set a new password. Both code flows run in two calls: a send route issues a
 * code through OneTimeCodes and hands the message to the outbox, and a verify route checks the
 * code before it changes anything. The two flows keep their codes in separate collections, so a
 * sign-up code is not looked up when a password is reset. Sign-up codes are filed under the
 * signed-in uid; reset codes are filed under the uid that accountFor finds for the typed
 * identifier, so both reset calls must name the same account. Format checks come before the code
 * check, and the code check before any write to the user.
 */
#include <QRegularExpression>

#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/routes.h"

namespace cloud::local {

namespace {

const QStringList kChannels{QStringLiteral("sms"), QStringLiteral("whatsapp"), QStringLiteral("email")};

// Accepts a plus sign, a first digit that is not zero, and 8 to 15 digits in total.
// "+2348012345678" passes; "08012345678" fails for want of the plus sign.
bool isPhone(const QString &s) {
  static const QRegularExpression re(QStringLiteral("^\\+[1-9]\\d{7,14}$"));
  return re.match(s).hasMatch();
}

// The synthetic address of a phone-number account ("phone-2348012345678@...") reaches nobody.
bool isRealEmail(const QString &s) {
  // The digits must run right up to the "@", so "phone-234801@" at the start marks a synthetic
  // address while "phone-shop@" does not.
  static const QRegularExpression synthetic(QStringLiteral("^phone-\\d+@"));
  return s.contains(QLatin1Char('@')) && !synthetic.match(s).hasMatch();
}

// The ten minutes are plain text, not read from OneTimeCodes. If the lifetime of a code changes,
// this string and the one in the reset route have to change with it.
QString codeMessage(const QString &code) {
  return QStringLiteral("Your Talvik code is %1. It expires in 10 minutes. Never share it.").arg(code);
}

// Turns the result of OneTimeCodes::check into the reply the person sees. It is meant for
// failures: Accepted falls out of the switch to the 500 below, so callers test for it first.
Response refusal(OneTimeCodes::Outcome outcome) {
  switch (outcome) {
    case OneTimeCodes::Outcome::Wrong: return Response::error(400, QStringLiteral("That code is not right. Check it and try again."));
    case OneTimeCodes::Outcome::Expired: return Response::error(400, QStringLiteral("That code has expired. Ask for a new one."));
    case OneTimeCodes::Outcome::Exhausted:
      return Response::error(429, QStringLiteral("Too many wrong codes. Ask for a new code."));
    case OneTimeCodes::Outcome::NoCode: return Response::error(400, QStringLiteral("Ask for a code first."));
    case OneTimeCodes::Outcome::Accepted: break;
  }
  return Response::error(500, QStringLiteral("Internal error"));
}

// Both verify routes call this before OneTimeCodes::check, so input of the wrong shape is answered
// without being compared with the stored code. The code stays text, which keeps leading zeros such
// as "004217".
bool isSixDigits(const QString &code) {
  static const QRegularExpression re(QStringLiteral("^\\d{6}$"));
  return re.match(code).hasMatch();
}

// The account a reset identifier names: an e-mail address, or a phone number in international form.
QString accountFor(Store &store, Accounts &accounts, const QString &identifier, QString *channel) {
  const QString id = identifier.trimmed();
  // The "@" alone decides how the identifier is read. An empty uid as the result means that no
  // account matched; a malformed phone number throws instead.
  if (id.contains(QLatin1Char('@'))) {
    *channel = QStringLiteral("email");
    const auto user = accounts.findByEmail(id);
    return user ? user->uid : QString();
  }
  QString number = id;
  // Drops the usual separators, so "+234 (801) 234-5678" is looked up as "+2348012345678". The
  // reset send route strips the same characters to build its destination, and the two patterns
  // must stay alike.
  number.remove(QRegularExpression(QStringLiteral("[\\s().-]")));
  if (!isPhone(number))
    throw HttpError(400, QStringLiteral("Enter the phone number in international format, for example +2348012345678."));
  // The channel is both input and output. For a phone number only "whatsapp" survives; an empty
  // value, "email" or anything else becomes "sms".
  if (*channel != QLatin1String("whatsapp")) *channel = QStringLiteral("sms");
  QuerySpec spec;
  spec.collectionPath = QStringLiteral("users");
  spec.filters.push_back(Filter::where(QStringLiteral("phoneNumber"), FilterOp::Equal, number));
  spec.limit = 1;
  // The reset routes are public and have no signed-in caller, so the lookup runs with the server's
  // rights.
  const auto found = store.query(spec, Caller::serverRights());
  return found.empty() ? QString() : found.front().id();
}

}  // namespace

// The handlers hold copies of the store and accounts pointers, so both objects must outlive the
// router.
void registerOnboardingRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  Accounts *accounts = context.accounts;
  const QString outbox = context.outboxPath;

  router.add("POST", QStringLiteral("/api/onboarding/otp/send"), Access::SignedIn,
             [store, accounts, outbox](const Request &r) {
               const QString channel = bodyText(r, "channel");
               if (!kChannels.contains(channel)) return Response::error(400, QStringLiteral("Choose how to get your code."));
               // A user without a document is treated as one with empty fields and ends in a
               // "nothing on file" reply, not in an error.
               const auto doc = readDocument(*store, QStringLiteral("users/") + r.uid).value_or(kit::Map{});
               OneTimeCodes::Pending what;
               what.channel = channel;
               if (channel == QLatin1String("email")) {
                 QString email = doc["email"].asString().trimmed();
                 // The address in the user document comes first. If it is missing or synthetic,
                 // the account's own address is tried, and that one is tested again below.
                 if (!isRealEmail(email)) {
                   const auto user = accounts->getUser(r.uid);
                   email = user ? user->email : QString();
                 }
                 if (!isRealEmail(email))
                   return Response::error(400, QStringLiteral("No email address is on file to send a code to."));
                 // Lower-cased before it is stored with the code, because verify later records
                 // this text as the verified address and compares it with the account's.
                 what.destination = email.toLower();
                 what.destinationHint = maskEmail(what.destination);
               } else {
                 const QString phone = doc["phoneNumber"].asString().trimmed();
                 if (!isPhone(phone)) return Response::error(400, QStringLiteral("No phone number is on file to send a code to."));
                 what.destination = phone;
                 what.destinationHint = maskPhone(phone);
               }
               // Send, status and verify must open the same collection, or a code issued here
               // would not be found there.
               OneTimeCodes codes(*store, QStringLiteral("onboardingCodes"));
               QString code;
               try {
                 // A cooldown leaves by the exception, before the outbox line below, so no message
                 // is queued for it.
                 code = codes.issue(r.uid, what);
               } catch (const CooldownError &e) {
                 return cooldownResponse(e);
               }
               appendToOutbox(outbox, channel, what.destination, codeMessage(code));
               return Response::ofJson(kit::Map{{"status", true},
                                                {"channel", channel},
                                                {"destinationHint", what.destinationHint},
                                                {"devMode", false}});
             });

  router.add("GET", QStringLiteral("/api/onboarding/otp/status"), Access::SignedIn, [store](const Request &r) {
    OneTimeCodes codes(*store, QStringLiteral("onboardingCodes"));
    kit::Map reply{{"status", true}, {"enabledChannels", kChannels}};
    if (const auto p = codes.pending(r.uid)) {
      reply.insert(QStringLiteral("pending"), true);
      reply.insert(QStringLiteral("channel"), p->channel);
      reply.insert(QStringLiteral("destinationHint"), p->destinationHint);
      reply.insert(QStringLiteral("remainingCooldownSeconds"), codes.remainingCooldownSeconds(*p));
    } else {
      reply.insert(QStringLiteral("pending"), false);
    }
    return Response::ofJson(reply);
  });

  router.add("POST", QStringLiteral("/api/onboarding/otp/verify"), Access::SignedIn, [store, accounts](const Request &r) {
    const QString code = bodyText(r, "code").trimmed();
    if (!isSixDigits(code)) return Response::error(400, QStringLiteral("Enter the 6-digit code."));
    OneTimeCodes codes(*store, QStringLiteral("onboardingCodes"));
    // check() fills this with the channel and destination the code was issued for, so the address
    // marked as verified is the one that received the code, even if the profile has changed since.
    OneTimeCodes::Pending used;
    const auto outcome = codes.check(r.uid, code, &used);
    if (outcome != OneTimeCodes::Outcome::Accepted) return refusal(outcome);
    kit::Map fields;
    if (used.channel == QLatin1String("email")) {
      fields.insert(QStringLiteral("emailVerified"), true);
      fields.insert(QStringLiteral("emailVerifiedAddress"), used.destination);
      const auto user = accounts->getUser(r.uid);
      // The account's own flag is set only when its address is the one just proved. If the user
      // document held another address, only the document records the proof.
      if (user && user->email == used.destination) {
        ProfileUpdate up;
        up.emailVerified = true;
        accounts->updateProfile(r.uid, up);
      }
    } else {
      fields.insert(QStringLiteral("phoneVerified"), true);
      fields.insert(QStringLiteral("phoneVerifiedNumber"), used.destination);
    }
    fields.insert(QStringLiteral("verifiedAt"), utcIsoNow());
    mergeDocument(*store, QStringLiteral("users/") + r.uid, fields);
    return Response::ofJson(kit::Map{{"status", true}, {"channel", used.channel}});
  });

  router.add("POST", QStringLiteral("/api/onboarding/complete"), Access::SignedIn, [store](const Request &r) {
    // Only an explicit true passes; false and a value that yields no boolean are both refused.
    if (r.json["termsAccepted"].optBool() != std::optional<bool>(true))
      return Response::error(400, QStringLiteral("Accept the Terms of Service to continue."));
    const QString path = QStringLiteral("users/") + r.uid;
    const auto doc = readDocument(*store, path).value_or(kit::Map{});
    if (doc["usernameLower"].asString().isEmpty()) return Response::error(400, QStringLiteral("Choose a username first."));
    const QString now = utcIsoNow();
    kit::Map fields{{"termsAcceptedAt", now}};
    const QString completed = doc["signupCompletedAt"].asString();
    // A repeated call keeps the first completion time, while termsAcceptedAt moves to the latest
    // acceptance.
    fields.insert(QStringLiteral("signupCompletedAt"), completed.isEmpty() ? now : completed);
    // Written only when absent, so calling this route again cannot turn some other status back to
    // "active".
    if (!doc.contains(QStringLiteral("accountStatus"))) fields.insert(QStringLiteral("accountStatus"), QStringLiteral("active"));
    mergeDocument(*store, path, fields);
    return Response::ofJson(kit::Map{{"status", true}, {"signupCompletedAt", fields["signupCompletedAt"]}});
  });

  router.add("POST", QStringLiteral("/api/auth/password-reset/send"), Access::Public,
             [store, accounts, outbox](const Request &r) {
               const QString identifier = bodyText(r, "identifier").trimmed();
               if (identifier.isEmpty()) return Response::error(400, QStringLiteral("Enter your email or phone number."));
               QString channel = bodyText(r, "channel");
               const QString uid = accountFor(*store, *accounts, identifier, &channel);
               // accountFor has already settled the channel and thrown on a malformed number, so
               // stripping separators is enough here. The destination and its hint come from what
               // the caller typed, not from the account.
               const QString destination = channel == QLatin1String("email") ? identifier.toLower() : [&] {
                 QString n = identifier;
                 return n.remove(QRegularExpression(QStringLiteral("[\\s().-]")));
               }();
               const QString hint = channel == QLatin1String("email") ? maskEmail(destination) : maskPhone(destination);
               // The reply is the same whether or not an account matches, so it does not reveal who has one.
               if (!uid.isEmpty()) {
                 OneTimeCodes codes(*store, QStringLiteral("passwordResetCodes"));
                 OneTimeCodes::Pending what;
                 what.channel = channel;
                 what.destination = destination;
                 what.destinationHint = hint;
                 QString code;
                 try {
                   code = codes.issue(uid, what);
                 } catch (const CooldownError &e) {
                   return cooldownResponse(e);
                 }
                 appendToOutbox(outbox, channel, destination,
                                QStringLiteral("Your Talvik password reset code is %1. It expires in 10 minutes.").arg(code));
               }
               return Response::ofJson(
                   kit::Map{{"status", true}, {"channel", channel}, {"destinationHint", hint}, {"devMode", false}});
             });

  router.add("POST", QStringLiteral("/api/auth/password-reset/verify"), Access::Public, [store, accounts](const Request &r) {
    const QString code = bodyText(r, "code").trimmed();
    // Trimmed before it is measured: "  abc12  " counts as 5 characters and is refused.
    const QString password = bodyText(r, "newPassword").trimmed();
    if (!isSixDigits(code)) return Response::error(400, QStringLiteral("Enter the 6-digit code."));
    if (password.size() < 6) return Response::error(400, QStringLiteral("The password must be 6 characters long or more."));
    QString channel = bodyText(r, "channel");
    const QString uid = accountFor(*store, *accounts, bodyText(r, "identifier"), &channel);
    // An identifier without an account gets the same reply as a wrong code.
    if (uid.isEmpty()) return refusal(OneTimeCodes::Outcome::Wrong);
    OneTimeCodes codes(*store, QStringLiteral("passwordResetCodes"));
    const auto outcome = codes.check(uid, code);
    if (outcome != OneTimeCodes::Outcome::Accepted) return refusal(outcome);
    accounts->updatePassword(uid, password);
    return Response::ofJson(kit::Map{{"status", true}});
  });
}

}  // namespace cloud::local
