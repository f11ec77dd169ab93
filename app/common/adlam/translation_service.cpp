/*
 * Decides which way a text should be translated, asks the backend and remembers the answers for
 * the life of the process. translate() looks first in the kept answers, then among the running
 * requests, and starts fetch() when neither has the key. Callers with the same key wait on one
 * shared completer, which fetch() completes with the text or the error after updating both tables.
 * The automatic translation choice is held in a notifier and stored in the preferences.
 */
#include "app/common/adlam/translation_service.h"

#include <QRegularExpression>

#include "app/common/app_cloud.h"
#include "app/common/adlam/script_direction.h"
#include "cloud/api_client.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/preferences.h"

using namespace std::chrono_literals;

// Shared by the table of running requests, fetch() and the waiting callers, so it outlives its
// removal from the table.
struct TranslationService::Pending {
  kit::Completer<QString> translated;
};

namespace {

const QString couldNotTranslate = QStringLiteral("Could not translate this right now.");

}  // namespace

QString translateKindName(TranslateKind kind) {
  // There is no default label, so a compiler can warn when a new kind has no name here.
  switch (kind) {
    case TranslateKind::feedPost: return QStringLiteral("feed_post");
    case TranslateKind::feedComment: return QStringLiteral("feed_comment");
    case TranslateKind::flowTitle: return QStringLiteral("flow_title");
    case TranslateKind::flowComment: return QStringLiteral("flow_comment");
    case TranslateKind::chat: return QStringLiteral("chat");
    case TranslateKind::compose: return QStringLiteral("compose");
  }
  return QStringLiteral("compose");
}

TranslationService &TranslationService::instance() {
  // Never deleted, so objects destroyed late at process exit can still reach it.
  static TranslationService *service = new TranslationService;
  return *service;
}

void TranslationService::ensureLoaded() {
  if (loaded) return;
  loaded = true;
  autoFlag.setValue(kit::Preferences::instance().getBool(QString::fromLatin1(autoTranslateKey), false));
}

void TranslationService::setAutoTranslate(bool value) {
  // Listeners hear of the change at once; the write to the preferences runs on its own and is not
  // waited for.
  autoFlag.setValue(value);
  auto write = kit::Preferences::instance().setBool(QString::fromLatin1(autoTranslateKey), value);
  kit::detach(std::move(write), QStringLiteral("TranslationService.setAutoTranslate"));
}

std::optional<TranslateTo> TranslationService::directionFor(const QString &text, bool allowEnglishToAdlam) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  // One Adlam character is enough, even in a mostly Latin text, and this holds whatever
  // `allowEnglishToAdlam` says.
  if (app::containsAdlam(t)) return TranslateTo::english;
  if (!allowEnglishToAdlam) return std::nullopt;
  static const QRegularExpression links(
      QStringLiteral("(?:https?://|www\\.)\\S+|\\b[\\w-]+(?:\\.[\\w-]+)*\\.[a-z]{2,}(?:/\\S*)?"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression mentions(QStringLiteral("@\\w+"));
  static const QRegularExpression word(QStringLiteral("[A-Za-z][A-Za-z'\\x{2019}-]+"));
  QString rest = t;
  // Replaced by a space, not by nothing, so the words on either side do not run together into one.
  rest.replace(links, QStringLiteral(" "));
  rest.replace(mentions, QStringLiteral(" "));
  int words = 0;
  for (auto it = word.globalMatch(rest); it.hasNext(); it.next()) ++words;
  return words > 1 ? std::optional(TranslateTo::adlam) : std::nullopt;
}

kit::Task<QString> TranslationService::translate(QString text, TranslateTo to, TranslateKind kind) {
  // English and chat give "0|chat|" plus the text. All kinds but chat share "|other|", so a post
  // and a comment with the same text share one answer.
  const QString key = QString::number(int(to)) + (kind == TranslateKind::chat ? QStringLiteral("|chat|") : QStringLiteral("|other|")) + text;
  if (auto it = answers.constFind(key); it != answers.constEnd()) co_return *it;
  std::shared_ptr<Pending> pending = running.value(key);
  if (!pending) {
    pending = std::make_shared<Pending>();
    // Entered before fetch() is called, so a second ask finds it and fetch() has an entry to
    // remove however early it ends.
    running.insert(key, pending);
    auto request = fetch(key, text, to, kind, pending);
    // Detached, so the request belongs to no single caller and goes on for the others if one of
    // them goes away.
    kit::detach(std::move(request), QStringLiteral("TranslationService.translate"));
  }
  auto translated = pending->translated.future();
  co_return co_await translated;
}

kit::Task<void> TranslationService::fetch(QString key, QString text, TranslateTo to, TranslateKind kind,
                                          std::shared_ptr<Pending> pending) {
  ++sent;
  QString translated;
  std::exception_ptr error;
  try {
    cloud::ApiClient *api = AppCloud::api();
    if (!api) throw kit::UserError(couldNotTranslate);
    kit::Map body;
    body.insert(QStringLiteral("text"), text);
    body.insert(QStringLiteral("to"), to == TranslateTo::english ? QStringLiteral("en") : QStringLiteral("adlam"));
    body.insert(QStringLiteral("kind"), translateKindName(kind));
    cloud::ApiCallOptions options;
    options.withToken = !AppCloud::currentUid().isEmpty();
    options.timeout = 90s;
    auto call = api->post(QStringLiteral("/translate"), kit::Value(body), options);
    const cloud::ApiReply reply = co_await std::move(call);
    const kit::Map answer = reply.body.asMap();
    // Success needs both HTTP 200 and a true "status" in the body; a missing "status" counts as
    // false. The backend's message, if there is one, becomes the error text.
    if (reply.status != 200 || !answer.value(QStringLiteral("status")).optBool().value_or(false)) {
      const QString message = answer.value(QStringLiteral("message")).asString();
      throw kit::UserError(message.isEmpty() ? couldNotTranslate : message);
    }
    translated = answer.value(QStringLiteral("translated")).asString();
    answers.insert(key, translated);
  } catch (...) {
    error = std::current_exception();
  }
  // Removed before the waiters are woken, so one that asks again after a failure starts a new
  // request instead of joining the finished one. A success is already in `answers` by then.
  running.remove(key);
  if (error)
    pending->translated.completeError(error);
  else
    pending->translated.complete(translated);
}
