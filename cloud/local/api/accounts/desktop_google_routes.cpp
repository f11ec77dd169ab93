/*
 * Signs a person in to the desktop app through browser pages and a loopback redirect. The first
 * page carries the app's state and port into a form; the continue step issues a code under that
 * state, and the verify step turns an accepted code into a short-lived grant and redirects to the
 * app with its token. The app then posts the token to the last route, which uses up the grant and
 * answers with a custom token, creating the account if the address has none. The steps share three
 * store collections: outstanding codes, used states and grants.
 */
#include <sodium.h>

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrlQuery>

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/routes.h"
#include "kit/clock.h"

namespace cloud::local {

// The local stand-in for the browser half of Google sign-in: a page that asks which address to sign in
// with and, as the provider would, proves that the person controls it by a one-time code sent there (the
// outbox stands in for the mail). Only then does it send the browser to the app's loopback /done with
// the app's state and a one-time token, which the app trades for a custom token.

namespace {

// Five minutes, or 300,000 ms, counted from the moment the code is accepted. It is separate from
// the ten minutes the code itself lasts.
constexpr qint64 kGrantLifetimeMs = 5 * 60 * 1000;

QString escapeHtml(const QString &s) { return s.toHtmlEscaped(); }

// Only the title is escaped here. `body` is inserted as markup, so callers must escape any outside
// text they put into it.
Response page(const QString &title, const QString &body, int status = 200) {
  const QString html = QStringLiteral(
                           "<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                           "<body style=\"font-family:sans-serif;max-width:420px;margin:12vh auto;color:#0B2540\">"
                           "%2</body></html>")
                           .arg(escapeHtml(title), body);
  return Response::ofBytes(html.toUtf8(), "text/html; charset=utf-8", status);
}

Response refusedPage(const QString &text, int status = 400) {
  return page(QStringLiteral("Talvik"), QStringLiteral("<h2>Sign-in did not start</h2><p>%1</p>").arg(escapeHtml(text)), status);
}

bool validState(const QString &state) {
  static const QRegularExpression re(QStringLiteral("^[0-9a-f]{16}$"));
  return re.match(state).hasMatch();
}

// Returns 0 for anything unusable, which callers test as false: "50123" gives 50123, while "0",
// "70000" and "abc" give 0.
int validPort(const QString &text) {
  bool ok = false;
  const int port = text.toInt(&ok);
  return ok && port > 0 && port < 65536 ? port : 0;
}

// Grants are filed under the SHA-256 of the token, so the token itself is not in the store. It
// also makes any client text a fixed 64-digit path segment. Writing and looking up a grant must
// both go through here.
QString tokenKey(const QString &token) {
  return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

const QString kCodes = QStringLiteral("desktopSignInCodes");
const QString kBadLink = QStringLiteral("This sign-in link is not valid. Go back to the Talvik app and try again.");
const QString kStartAgain = QStringLiteral("Go back to the Talvik app and choose Continue with Google again.");

// The form for the code sent to the address; `note` says what went wrong with the last one.
Response codePage(const QString &state, int port, const QString &hint, const QString &note = {}, int status = 200) {
  QString body = QStringLiteral("<h2>Check your email</h2><p>We sent a 6-digit code to %1. Enter it to continue.</p>")
                     .arg(escapeHtml(hint));
  if (!note.isEmpty()) body += QStringLiteral("<p role=\"alert\">%1</p>").arg(escapeHtml(note));
  // State and port go in unescaped, so callers must have passed them through `validState` and
  // `validPort` first.
  body += QStringLiteral(
              "<form method=\"post\" action=\"/desktop-signin/verify\">"
              "<input type=\"hidden\" name=\"state\" value=\"%1\">"
              "<input type=\"hidden\" name=\"port\" value=\"%2\">"
              "<label>Code <input name=\"code\" inputmode=\"numeric\" autocomplete=\"one-time-code\" required autofocus></label> "
              "<button type=\"submit\">Continue</button></form>")
              .arg(state)
              .arg(port);
  return page(QStringLiteral("Sign in to Talvik"), body, status);
}

QUrlQuery formOf(const Request &r) {
  QByteArray body = r.body;
  body.replace('+', ' ');  // form encoding writes spaces as '+'; a real '+' arrives as %2B
  return QUrlQuery(QString::fromUtf8(body));
}

}  // namespace

void registerDesktopGoogleRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  Accounts *accounts = context.accounts;
  const QString outbox = context.outboxPath;

  router.add("GET", QStringLiteral("/desktop-signin.html"), Access::Public, [](const Request &r) {
    const QString state = r.queryValue(QStringLiteral("state"));
    const int port = validPort(r.queryValue(QStringLiteral("port")));
    if (!validState(state) || !port) return refusedPage(kBadLink);
    const QString form = QStringLiteral(
                             "<h2>Continue with Google</h2><p>Which Google account do you want to use with Talvik?</p>"
                             "<form method=\"post\" action=\"/desktop-signin/continue\">"
                             "<input type=\"hidden\" name=\"state\" value=\"%1\">"
                             "<input type=\"hidden\" name=\"port\" value=\"%2\">"
                             "<label>Email address <input type=\"email\" name=\"email\" required autofocus></label> "
                             "<button type=\"submit\">Continue</button></form>")
                             .arg(state)
                             .arg(port);
    return page(QStringLiteral("Sign in to Talvik"), form);
  });

  router.add("POST", QStringLiteral("/desktop-signin/continue"), Access::Public, [store, outbox](const Request &r) {
    const QUrlQuery form = formOf(r);
    const QString state = form.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    const int port = validPort(form.queryItemValue(QStringLiteral("port"), QUrl::FullyDecoded));
    const QString email = Accounts::normaliseEmail(form.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded));
    if (!validState(state) || !port) return refusedPage(kBadLink);
    // A phone account's synthetic sign-in address is nobody's mailbox.
    if (!Accounts::isValidEmail(email) || Accounts::isPhoneSignInEmail(email))
      return refusedPage(QStringLiteral("Enter a valid email address."));
    // An early answer that spares sending a code for a spent state. It does not reserve the state;
    // the precondition in the verify step does that.
    if (readDocument(*store, QStringLiteral("desktopSignInStates/") + state))
      return refusedPage(QStringLiteral("This sign-in link was already used. Go back to the Talvik app and try again."), 409);
    OneTimeCodes codes(*store, kCodes);
    OneTimeCodes::Pending what;
    what.channel = QStringLiteral("email");
    what.destination = email;
    what.destinationHint = maskEmail(email);
    // Kept with the code so that the verify step can redirect to the port given now, without
    // relying on a later form.
    what.extra = kit::Map{{"port", port}};
    QString code;
    try {
      // Codes are keyed by state, so submitting the form again within the cooldown throws here,
      // before anything reaches the outbox, and the earlier code stays usable.
      code = codes.issue(state, what);
    } catch (const CooldownError &e) {
      return refusedPage(QStringLiteral("Wait %1 seconds before asking for another code.").arg(e.seconds()), 429);
    }
    // The sender id is left empty because no account has been looked up yet; the address may not
    // belong to one.
    appendToOutbox(outbox, what.channel, email,
                   QStringLiteral("Your Talvik sign-in code is %1. It expires in 10 minutes. Never share it.").arg(code),
                   store, {QStringLiteral("desktop_sign_in"), {}});
    return codePage(state, port, what.destinationHint);
  });

  router.add("POST", QStringLiteral("/desktop-signin/verify"), Access::Public, [store](const Request &r) {
    const QUrlQuery form = formOf(r);
    const QString state = form.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    const int port = validPort(form.queryItemValue(QStringLiteral("port"), QUrl::FullyDecoded));
    const QString code = form.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).trimmed();
    if (!validState(state) || !port) return refusedPage(kBadLink);
    OneTimeCodes codes(*store, kCodes);
    // Read before `check`, which removes the code when it is accepted or its attempts run out. The
    // retry pages below still need its masked address.
    const auto pending = codes.pending(state);
    if (!pending) return refusedPage(QStringLiteral("That code can no longer be used. ") + kStartAgain);
    // Answered before `check`, so a mistyped length or a stray letter does not cost one of the
    // five attempts.
    if (!isSixDigits(code)) return codePage(state, port, pending->destinationHint, QStringLiteral("Enter the 6-digit code."), 400);
    OneTimeCodes::Pending used;
    const auto outcome = codes.check(state, code, &used);
    if (outcome == OneTimeCodes::Outcome::Wrong)
      return codePage(state, port, pending->destinationHint, QStringLiteral("That code is not right. Check it and try again."), 400);
    // Expired, Exhausted and NoCode all end here: the form is not shown again because this state
    // has no usable code left.
    if (outcome != OneTimeCodes::Outcome::Accepted)
      return refusedPage(QStringLiteral("That code can no longer be used. ") + kStartAgain);

    // The grant goes to the app that asked for the code, whatever port the form now names.
    const int appPort = int(used.extra["port"].asInt());
    // 32 random bytes become 64 hex digits, which pass through the query string without escaping.
    QByteArray raw(32, '\0');
    randombytes_buf(raw.data(), size_t(raw.size()));
    const QString token = QString::fromLatin1(raw.toHex());
    // Each state the app makes is good for one grant only.
    Write claimState = Write::set(QStringLiteral("desktopSignInStates/") + state, kit::Map{{"usedAt", utcIsoNow()}});
    // Refuses the commit if the state document already exists, so of two requests for one state
    // only the first gets through.
    claimState.precondition.exists = false;
    // The e-mail comes from the stored code, the address it was sent to, and not from the form.
    // The app's later request therefore never names an address itself.
    Write grant = Write::set(QStringLiteral("desktopGoogleGrants/") + tokenKey(token),
                             kit::Map{{"email", used.destination}, {"state", state}, {"expiresAtMs", kit::Clock::nowMs() + kGrantLifetimeMs}});
    try {
      // Both writes go in one commit, relying on it being all or nothing: a refused state must not
      // leave a grant behind.
      store->commit({claimState, grant}, Caller::serverRights());
    } catch (const FirestoreError &e) {
      if (!isPreconditionFailure(e)) throw;
      return refusedPage(QStringLiteral("This sign-in link was already used. Go back to the Talvik app and try again."), 409);
    }
    // The host is fixed to loopback and only the port varies, so the token is sent to a program on
    // the person's own machine.
    QUrl done(QStringLiteral("http://127.0.0.1/done"));
    done.setPort(appPort);
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("state"), state);
    q.addQueryItem(QStringLiteral("id_token"), token);
    done.setQuery(q);
    const QByteArray location = done.toString(QUrl::FullyEncoded).toUtf8();
    // The body repeats the target as a link for a browser that does not follow the redirect.
    // Escaping turns the "&" between the two query items into "&amp;" there, while the header
    // carries the plain form.
    Response resp = page(QStringLiteral("Talvik"),
                         QStringLiteral("<p><a href=\"%1\">Return to the Talvik app</a></p>").arg(escapeHtml(QString::fromUtf8(location))),
                         302);
    resp.headers.append({"Location", location});
    return resp;
  });

  router.add("POST", QStringLiteral("/api/auth/desktop-google"), Access::Public, [store, accounts](const Request &r) {
    const QString token = bodyText(r, "idToken");
    const QString grantPath = QStringLiteral("desktopGoogleGrants/") + tokenKey(token);
    // An empty token is refused without a lookup. Unknown, already used and expired tokens get the
    // same answer, so the app cannot tell them apart and simply starts again.
    const auto grant = token.isEmpty() ? std::nullopt : readDocument(*store, grantPath);
    const Response refused = Response::error(400, QStringLiteral("That Google sign-in is not valid. Try again."));
    if (!grant) return refused;
    Write consume = Write::remove(grantPath);
    // Removing the grant is what claims it. When two requests bring the same token, both may have
    // read it, but only one removal finds it there; the other is refused.
    consume.precondition.exists = true;
    try {
      store->commit({consume}, Caller::serverRights());
    } catch (const FirestoreError &e) {
      // A missing document may be reported as a failed precondition or as not-found. Both mean the
      // grant is gone; other errors are passed on.
      if (!isPreconditionFailure(e) && e.code() != QLatin1String("not-found")) throw;
      return refused;
    }
    // Tested after the removal, so an expired grant is cleared away too. One made at 1,000,000 ms
    // is still good at 1,299,999 and refused at 1,300,000.
    if (kit::Clock::nowMs() >= (*grant)["expiresAtMs"].asInt()) return refused;

    // The address was proven by the code, so an existing account with it may take Google as well.
    const QString email = (*grant)["email"].asString();
    auto user = accounts->findByEmail(email);
    if (!user) {
      NewUser n;
      n.email = email;
      n.provider = QStringLiteral("google.com");
      n.emailVerified = true;
      user = accounts->createUser(Accounts::newUid(), n);
    } else {
      accounts->addProvider(user->uid, QStringLiteral("google.com"));
      // An account that was created without proof of its address becomes verified here, since the
      // code has now supplied that proof.
      if (!user->emailVerified) {
        ProfileUpdate up;
        up.emailVerified = true;
        accounts->updateProfile(user->uid, up);
      }
    }
    // The account may be an existing one that was disabled. It gets no custom token, and the grant
    // is already spent by this point.
    if (user->disabled) return Response::error(403, QStringLiteral("This account has been disabled."));
    return Response::ofJson(kit::Map{{"customToken", accounts->mintCustomToken(user->uid)}});
  });
}

}  // namespace cloud::local
