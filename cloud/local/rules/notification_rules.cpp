#include <QRegularExpression>

#include "cloud/local/accounts/accounts.h"
#include "cloud/local/rules/all_rules.h"
#include "cloud/local/rules/chat_access.h"
#include "kit/clock.h"
#include "kit/text.h"

namespace cloud::local {

namespace notification_rules {

using chat_access::lists;
using chat_access::serverRead;

QString text(const kit::Map &m, const char *key) { return m.value(QString::fromLatin1(key)).asString(); }

bool addressedTo(const std::optional<kit::Map> &data, const QString &uid) {
  return data && (*data)["to"].optString() == uid;
}

// The keys every request carries, and those of each type; a request carries nothing else, so no
// writer adds the keys that route a click elsewhere.
const QSet<QString> &envelopeKeys() {
  static const QSet<QString> keys{"to", "from", "title", "body", "type", "createdAt", "sent"};
  return keys;
}

bool onlyKeys(const kit::Map &n, const QSet<QString> &typeKeys) {
  for (const auto &e : n)
    if (!envelopeKeys().contains(e.key) && !typeKeys.contains(e.key)) return false;
  return true;
}

// A request of the caller's own, for someone else, not yet sent.
bool envelopeHolds(const kit::Map &n, const QString &uid) {
  const auto to = n["to"].optString();
  if (n["from"].optString() != uid || !to || to->isEmpty() || to->contains(u'/') || *to == uid) return false;
  if (n["sent"].optBool() == std::optional<bool>(true)) return false;
  for (const char *key : {"title", "body", "createdAt"})
    if (!n.value(QString::fromLatin1(key)).isString()) return false;
  return true;
}

// A name as the app shows it: trimmed, none for the made-up name of a phone-number account.
QString shownName(const QString &name) {
  static const QRegularExpression synthetic(QStringLiteral("^phone-\\d+$"));
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty() || synthetic.match(trimmed).hasMatch() || Accounts::isPhoneSignInEmail(trimmed)) return {};
  return trimmed;
}

// The names a writer may sign a request with: those the backend knows them by, shown as the app shows
// them, or `fallback` (a person without a showable name).
QSet<QString> signableNames(Store &store, bool withAccounts, const QString &uid, const QString &fallback) {
  QSet<QString> names{fallback};
  for (const QString &name : knownNamesOf(store, withAccounts, uid))
    if (const QString shown = shownName(name); !shown.isEmpty()) names.insert(shown);
  return names;
}

// ---- chat_message ----

QString cutUnits(const QString &s, qsizetype n, const QString &ellipsis) {
  if (s.size() <= n) return s;
  qsizetype keep = n;
  if (keep > 0 && s[keep - 1].isHighSurrogate()) --keep;
  return s.left(keep) + ellipsis;
}

QString notificationBodyOf(const QString &summary) {
  if (summary.isEmpty()) return QStringLiteral("New message");
  if (kit::text::graphemeCount(summary) > 140) return kit::text::takeGraphemes(summary, 140) + QStringLiteral("...");
  return summary;
}

// What a send may tell about its message: the message's text, or the summary that stands for its kind
// (a caption, "Photo", "Document: " and the name, the place of a location, ...), also as a forward of
// such a message tells it.
QSet<QString> messageBodies(const kit::Map &m) {
  const QString t = text(m, "text");
  const QString type = text(m, "type");
  QStringList summaries{t, cutUnits(t.trimmed(), t.trimmed().size() > 120 ? 117 : 120, QStringLiteral("..."))};
  if (type == QLatin1String("image") || type == QLatin1String("video")) {
    summaries << (type == QLatin1String("image") ? QStringLiteral("Photo") : QStringLiteral("Video"))
              << text(m, "caption").trimmed();
  } else if (type == QLatin1String("audio")) {
    summaries << QStringLiteral("Voice note");
  } else if (type == QLatin1String("document")) {
    summaries << QStringLiteral("Document: ") + t;
  } else if (type == QLatin1String("poll")) {
    summaries << QStringLiteral("Poll: ") + t;
  } else if (type == QLatin1String("location")) {
    summaries << QStringLiteral("Location") << QStringLiteral("Live location");
    const QString place = m.value(QStringLiteral("location"))["name"].asString();
    if (!place.isEmpty()) summaries << QStringLiteral("Location: ") + place;
  }
  QSet<QString> bodies;
  for (const QString &s : summaries) bodies.insert(notificationBodyOf(s));
  return bodies;
}

// Tells another participant of a chat about a message its writer sent there, under the group's name
// or the writer's own, with the message's own words.
bool chatMessageRequestHolds(Store &store, bool withAccounts, const kit::Map &n, const QString &uid) {
  if (!onlyKeys(n, {"chatId", "messageId"})) return false;
  const QString chatId = text(n, "chatId");
  const QString messageId = text(n, "messageId");
  const auto chat = chat_access::chatOf(store, chatId);
  if (!chat || !lists(*chat, "participants", uid) || !lists(*chat, "participants", text(n, "to"))) return false;
  if (messageId.isEmpty() || messageId.contains(u'/')) return false;
  const auto message = serverRead(store, QStringLiteral("chats/%1/messages/%2").arg(chatId, messageId));
  if (!message || text(*message, "senderId") != uid) return false;
  // A disappearing message that has already gone tells nobody.
  const kit::Value &end = message->value(QStringLiteral("expiresAt"));
  if (!end.isNull()) {
    const auto t = end.asTimestamp();
    if (!t || *t <= kit::Clock::nowTimestamp()) return false;
  }
  const QString title = text(n, "title");
  if (chat->value(QStringLiteral("isGroup")).optBool() == std::optional<bool>(true)) {
    const kit::Value &group = chat->value(QStringLiteral("groupName"));
    if (title != (group.isNull() ? QStringLiteral("Talvik") : group.asString())) return false;
  } else if (!signableNames(store, withAccounts, uid, QStringLiteral("Someone")).contains(title)) {
    return false;
  }
  return messageBodies(*message).contains(text(n, "body"));
}

// ---- new_follower ----

// Told once per follow, by the follower, in the follower's own name.
bool newFollowerRequestHolds(Store &store, bool withAccounts, const kit::Map &n, const QString &uid) {
  if (!onlyKeys(n, {})) return false;
  const QString to = text(n, "to");
  if (serverRead(store, QStringLiteral("users/%1/followers/%2").arg(to, uid))) return false;
  if (text(n, "title") != QLatin1String("New follower")) return false;
  const QString body = text(n, "body");
  const QString suffix = QStringLiteral(" started following you.");
  if (!body.endsWith(suffix)) return false;
  const QString name = body.left(body.size() - suffix.size());
  return !name.isEmpty() && knownNamesOf(store, withAccounts, uid).contains(name);
}

// ---- call_invite ----

bool flagOf(const kit::Map &m, const char *key) { return m.value(QString::fromLatin1(key)).optBool() == std::optional<bool>(true); }

// A ring says what the call is: the ringing of a direct call by its caller, of a group call by whoever
// started it, or the invitation into a running call by anyone in it; in the words of that call.
bool callInviteWordsHold(Store &store, bool withAccounts, const kit::Map &n, const QString &uid, const kit::Map &call) {
  static const QSet<QString> callKeys{"chatId", "callId", "channelId", "isVideo", "isGroup", "groupName",
                                      "callerName", "callerPhotoUrl", "ringDurationMs"};
  if (!onlyKeys(n, callKeys)) return false;
  for (const char *key : {"chatId", "channelId"}) {
    const QString given = text(n, key);
    if (!given.isEmpty() && given != text(call, key)) return false;
  }
  const bool video = flagOf(call, "isVideo");
  if (n.contains(QStringLiteral("isVideo")) && n.value(QStringLiteral("isVideo")).optBool() != std::optional<bool>(video))
    return false;
  const QString title = text(n, "title"), body = text(n, "body");
  const bool caller = text(call, "callerId") == uid;
  const QString callerName = text(n, "callerName");
  if (!flagOf(call, "isGroup")) {
    if (!caller || flagOf(n, "isGroup") || n.contains(QStringLiteral("groupName"))) return false;
    if (!callerName.isEmpty() && callerName != text(call, "callerName") &&
        !signableNames(store, withAccounts, uid, QStringLiteral("Talvik user")).contains(callerName))
      return false;
    return title == (video ? QStringLiteral("Incoming video call") : QStringLiteral("Incoming voice call")) &&
           body == QLatin1String("Tap to open Talvik and answer.");
  }
  if (!flagOf(n, "isGroup")) return false;
  const QString groupName = text(call, "groupName");
  if (n.contains(QStringLiteral("groupName"))) {
    // A group call as its starter rings it.
    if (!caller || text(n, "groupName") != groupName || callerName != text(call, "callerName")) return false;
    const QString who = callerName.isEmpty() ? QStringLiteral("A member") : callerName;
    return title == who + QStringLiteral(" is calling ") + groupName &&
           body == (video ? QStringLiteral("Group video call") : QStringLiteral("Group voice call"));
  }
  if (n.contains(QStringLiteral("callerName")) || n.contains(QStringLiteral("callerPhotoUrl"))) return false;
  const QString shown = groupName.trimmed().isEmpty() ? QStringLiteral("Talvik call") : groupName.trimmed();
  return title == (video ? QStringLiteral("Join video call") : QStringLiteral("Join voice call")) &&
         body == QStringLiteral("You were invited to ") + shown + QLatin1Char('.');
}

bool callInviteHolds(Store &store, bool withAccounts, const kit::Map &n, const QString &uid) {
  if (!callInviteRequestHolds(store, n, uid)) return false;
  const auto call = serverRead(store, QStringLiteral("calls/") + text(n, "callId"));
  return call && callInviteWordsHold(store, withAccounts, n, uid, *call);
}

}  // namespace notification_rules

void registerNotificationRules(AccessRules &rules, Store &store, bool withAccounts) {
  namespace nr = notification_rules;
  // The store owns the rules, so it outlives them.
  rules.allow(QStringLiteral("notifications/{id}"), [&store, withAccounts](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    switch (r.operation) {
      case Operation::Get:
      case Operation::List: return nr::addressedTo(r.before, r.uid);
      case Operation::Update:
        // Delivery is the backend's to mark.
        return nr::addressedTo(r.before, r.uid) && nr::addressedTo(r.after, r.uid) &&
               (*r.before)["sent"] == (*r.after)["sent"];
      case Operation::Create: {
        // Each type a client writes has its own rule; the backend writes the others.
        if (!r.after || !nr::envelopeHolds(*r.after, r.uid)) return false;
        const kit::Map &n = *r.after;
        const QString type = nr::text(n, "type");
        if (type == QLatin1String("chat_message")) return nr::chatMessageRequestHolds(store, withAccounts, n, r.uid);
        if (type == QLatin1String("new_follower")) return nr::newFollowerRequestHolds(store, withAccounts, n, r.uid);
        if (type == QLatin1String("call_invite")) return nr::callInviteHolds(store, withAccounts, n, r.uid);
        return false;
      }
      case Operation::Delete: return false;  // the backend clears requests
    }
    return false;
  });
}

}  // namespace cloud::local
