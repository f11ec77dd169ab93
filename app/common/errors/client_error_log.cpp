/*
 * Turns caught failures into small, length-capped records and sends them off without waiting. The
 * other recording methods reduce their input to text and end in the record() that takes strings,
 * which stores something only once attach() has supplied both clients and a user is signed in.
 * Failures along the way are swallowed, since this code runs while another error is being handled.
 */
#include "app/common/errors/client_error_log.h"

#include <QPointer>
#include <QSet>
#include <QRegularExpression>

#include "app/common/errors/error_handler.h"
#include "app/common/errors/app_build.h"
#include "app/common/errors/platform_checker.h"
#include "cloud/auth/auth.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/task.h"

namespace {

// Holds the caller's pointer without owning it, so the client must stay alive as long as records
// are made.
cloud::Firestore *&database() {
  static cloud::Firestore *db = nullptr;
  return db;
}
cloud::Auth *&authentication() {
  static cloud::Auth *auth = nullptr;
  return auth;
}

// Line breaks and runs of spaces become one space: "a\n\n  b " gives "a b".
QString collapsedText(const QString &text) {
  static const QRegularExpression runs(QStringLiteral("\\s+"));
  return QString(text).replace(runs, QStringLiteral(" ")).trimmed();
}

// Numbers and booleans keep their type; null, strings and nested values become text cut to the
// limit, so one large value cannot swell the record.
kit::Value extraValue(const kit::Value &value) {
  if (value.isNumber() || value.isBool()) return value;
  const QString text = value.isNull()     ? QStringLiteral("null")
                       : value.isString() ? value.toString()
                                          : value.debugString();
  return text.left(ClientErrorLog::maxExtraTextLength);
}

// The outcome of the write is of no interest: a lost record is not worth a retry.
kit::Task<void> addIgnoringOutcome(cloud::Firestore *db, kit::Map record) {
  // Nobody awaits this task, so the exception has to end here. The record is taken by value
  // because it must survive the caller's return.
  try {
    auto adding = db->collection(QStringLiteral("clientErrors")).add(record);
    co_await adding;
  } catch (...) {
  }
}

}  // namespace

void ClientErrorLog::attach(cloud::Firestore *db, cloud::Auth *auth) {
  database() = db;
  authentication() = auth;
}

void ClientErrorLog::record(const QString &context, const QString &errorText, const kit::Map &extra) {
  // Encloses the preparation as well as the send: an exception escaping here would displace the
  // failure being reported.
  try {
    cloud::Firestore *db = database();
    cloud::Auth *auth = authentication();
    if (!db || !auth) return;
    const auto user = auth->currentUser();
    if (!user) return;

    kit::Map extraValues;
    for (auto it = extra.begin(); it != extra.end(); ++it) extraValues.insert(it->key, extraValue(it->value));

    // The message is collapsed before it is cut, so its length limit is not spent on line breaks
    // and indentation.
    kit::Map record{
        {QStringLiteral("uid"), user->uid},
        {QStringLiteral("context"), context.left(maxContextLength)},
        {QStringLiteral("message"), collapsedText(errorText).left(maxMessageLength)},
        {QStringLiteral("platform"), PlatformChecker::currentPlatformName()},
    };
    const QString build = AppBuild::buildNumber();
    if (!build.isEmpty()) record.insert(QStringLiteral("build"), build);
    record.insert(QStringLiteral("extra"), std::move(extraValues));
    record.insert(QStringLiteral("createdAt"), kit::isoUtc(kit::Clock::nowUtc()));
    addIgnoringOutcome(db, std::move(record));
  } catch (...) {
  }
}

// A null pointer, or an exception not derived from std::exception, is recorded with an empty
// message.
void ClientErrorLog::record(const QString &context, const std::exception_ptr &error, const kit::Map &extra) {
  record(context, ErrorHandler::errorText(error), extra);
}

// Trimmed first because the marker must stand at the very start. One marker goes and matching is
// case-sensitive: "Exception: Error: full" gives "Error: full".
QString ClientErrorLog::reason(const QString &errorText) {
  static const QRegularExpression marker(QStringLiteral("^(?:Exception|Error|StateError):\\s*"));
  return errorText.trimmed().remove(marker);
}

QString ClientErrorLog::reason(const std::exception_ptr &error) { return reason(ErrorHandler::errorText(error)); }

void ClientErrorLog::recordUnreadable(const QString &context, const QString &path, const std::exception &error) {
  static QSet<QString> told;
  // The line break keeps the two parts apart, so "ab" with "c" and "a" with "bc" make different
  // keys.
  const QString key = context + u'\n' + path;
  if (told.contains(key)) return;
  told.insert(key);
  record(context, QString::fromUtf8(error.what()), {{"path", path}});
}
