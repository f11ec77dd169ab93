#include <QRegularExpression>

#include "cloud/local/accounts/accounts.h"
#include "cloud/local/rules/all_rules.h"
#include "cloud/local/rules/chat_access.h"
#include "kit/clock.h"
#include "kit/text.h"

using namespace Qt::StringLiterals;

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
  static const QRegularExpression synthetic(u"^phone-\\d+$"_s);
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
  if (summary.isEmpty()) return u"New message"_s;
  if (kit::text::graphemeCount(summary) > 140) return kit::text::takeGraphemes(summary, 140) + u"..."_s;
  return summary;
}

// What a send may tell about its message: the message's text, or the summary that stands for its kind
// (a caption, "Photo", "Document: " and the name, the place of a location, ...), also as a forward of
// such a message tells it.
QSet<QString> messageBodies(const kit::Map &m) {
  const QString t = text(m, "text");
  const QString type = text(m, "type");
  QStringList summaries{t, cutUnits(t.trimmed(), t.trimmed().size() > 120 ? 117 : 120, u"..."_s)};
  if (type == QLatin1String("image") || type == QLatin1String("video")) {
    summaries << (type == QLatin1String("image") ? u"Photo"_s : u"Video"_s)
              << text(m, "caption").trimmed();
  } else if (type == QLatin1String("audio")) {
    summaries << u"Voice note"_s;
  } else if (type == QLatin1String("document")) {
    summaries << u"Document: "_s + t;
  } else if (type == QLatin1String("poll")) {
    summaries << u"Poll: "_s + t;
  } else if (type == QLatin1String("location")) {
    summaries << u"Location"_s << u"Live location"_s;
    const QString place = m.value(u"location"_s)["name"].asString();
    if (!place.isEmpty()) summaries << u"Location: "_s + place;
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
  const auto message = serverRead(store, u"chats/%1/messages/%2"_s.arg(chatId, messageId));
  if (!message || text(*message, "senderId") != uid) return false;
  // A disappearing message that has already gone tells nobody.
  const kit::Value &end = message->value(u"expiresAt"_s);
  if (!end.isNull()) {
    const auto t = end.asTimestamp();
    if (!t || *t <= kit::Clock::nowTimestamp()) return false;
  }
  const QString title = text(n, "title");
  if (chat->value(u"isGroup"_s).optBool() == std::optional<bool>(true)) {
    const kit::Value &group = chat->value(u"groupName"_s);
    if (title != (group.isNull() ? u"Talvik"_s : group.asString())) return false;
  } else if (!signableNames(store, withAccounts, uid, u"Someone"_s).contains(title)) {
    return false;
  }
  return messageBodies(*message).contains(text(n, "body"));
}

// ---- new_follower ----

// Told once per follow, by the follower, in the follower's own name.
bool newFollowerRequestHolds(Store &store, bool withAccounts, const kit::Map &n, const QString &uid) {
  if (!onlyKeys(n, {})) return false;
  const QString to = text(n, "to");
  if (serverRead(store, u"users/%1/followers/%2"_s.arg(to, uid))) return false;
  if (text(n, "title") != QLatin1String("New follower")) return false;
  const QString body = text(n, "body");
  const QString suffix = u" started following you."_s;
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
  if (n.contains(u"isVideo"_s) && n.value(u"isVideo"_s).optBool() != std::optional<bool>(video))
    return false;
  const QString title = text(n, "title"), body = text(n, "body");
  const bool caller = text(call, "callerId") == uid;
  const QString callerName = text(n, "callerName");
  if (!flagOf(call, "isGroup")) {
    if (!caller || flagOf(n, "isGroup") || n.contains(u"groupName"_s)) return false;
    if (!callerName.isEmpty() && callerName != text(call, "callerName") &&
        !signableNames(store, withAccounts, uid, u"Talvik user"_s).contains(callerName))
      return false;
    return title == (video ? u"Incoming video call"_s : u"Incoming voice call"_s) &&
           body == QLatin1String("Tap to open Talvik and answer.");
  }
  if (!flagOf(n, "isGroup")) return false;
  const QString groupName = text(call, "groupName");
  if (n.contains(u"groupName"_s)) {
    // A group call as its starter rings it.
    if (!caller || text(n, "groupName") != groupName || callerName != text(call, "callerName")) return false;
    const QString who = callerName.isEmpty() ? u"A member"_s : callerName;
    return title == who + u" is calling "_s + groupName &&
           body == (video ? u"Group video call"_s : u"Group voice call"_s);
  }
  if (n.contains(u"callerName"_s) || n.contains(u"callerPhotoUrl"_s)) return false;
  const QString shown = groupName.trimmed().isEmpty() ? u"Talvik call"_s : groupName.trimmed();
  return title == (video ? u"Join video call"_s : u"Join voice call"_s) &&
         body == u"You were invited to "_s + shown + QLatin1Char('.');
}

bool callInviteHolds(Store &store, bool withAccounts, const kit::Map &n, const QString &uid) {
  if (!callInviteRequestHolds(store, n, uid)) return false;
  const auto call = serverRead(store, u"calls/"_s + text(n, "callId"));
  return call && callInviteWordsHold(store, withAccounts, n, uid, *call);
}

}  // namespace notification_rules

void registerNotificationRules(AccessRules &rules, Store &store, bool withAccounts) {
  namespace nr = notification_rules;
  // The store owns the rules, so it outlives them.
  rules.allow(u"notifications/{id}"_s, [&store, withAccounts](const AccessRequest &r) {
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
