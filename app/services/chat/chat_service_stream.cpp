// The live message list of one chat: the newest messages by server time, merged with those that have
// no server time (yet), each marked while it is a local write, never broken by one unreadable document.

#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>

#include "app/services/chat/chat_service.h"
#include "app/services/chat/chat_service_internal.h"
#include "app/services/error_handler.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;
namespace ci = chat_internal;

namespace {

constexpr int unstampedWindow = 15;

// What the list shows for a document that cannot be read.
MessageModel unreadableMessage(const QString &id, const kit::Map &data) {
  return MessageModel(id, data.value(u"senderId"_s).asString(), u"This message could not be displayed."_s,
                      messageTimeFrom(data.value(u"timestamp"_s)));
}

MessageModel readMessage(const cloud::DocumentSnapshot &doc, bool report) {
  const kit::Map data = doc.data();
  try {
    return MessageModel::fromMap(doc.id(), data).withPendingWrite(doc.metadata().hasPendingWrites);
  } catch (...) {
    if (report)
      ErrorHandler::recordError(std::current_exception(), {}, u"ChatService.getMessages: malformed message "_s + doc.id());
    return unreadableMessage(doc.id(), data);
  }
}

using MessageList = QList<MessageModel>;

// The state of one stream, from its listener's arrival to its leaving.
struct MessageMerge {
  std::weak_ptr<kit::detail::StreamState<MessageList>> out;
  MessageList primary;
  MessageList fallback;
  bool primaryArrived = false;
  bool closed = false;
  cloud::ListenerRegistration stamped;
  cloud::ListenerRegistration unstamped;
  kit::Timer expiry;  // re-lists when the next disappearing message is due

  void emitList() {
    if (!primaryArrived || closed) return;
    auto target = out.lock();
    if (!target) return;
    QSet<QString> ids;
    for (const MessageModel &m : primary) ids.insert(m.id);
    MessageList result;
    for (const MessageModel &m : fallback)
      if (!ids.contains(m.id)) result << m;
    if (result.isEmpty()) {
      result = primary;
    } else {
      result << primary;
      std::stable_sort(result.begin(), result.end(),
                       [](const MessageModel &a, const MessageModel &b) { return a.timestamp > b.timestamp; });
    }
    std::optional<QDateTime> nextExpiry;
    if (std::any_of(result.cbegin(), result.cend(), [](const MessageModel &m) { return m.expiresAt.has_value(); })) {
      result.removeIf([](const MessageModel &m) { return m.isExpired(); });
      for (const MessageModel &m : result)
        if (m.expiresAt && (!nextExpiry || *m.expiresAt < *nextExpiry)) nextExpiry = m.expiresAt;
    }
    if (nextExpiry)
      expiry.start(std::chrono::milliseconds(std::max<qint64>(1, kit::Clock::now().msecsTo(*nextExpiry))));
    else
      expiry.stop();
    target->emitData(result);
  }
};

}  // namespace

kit::Stream<QList<MessageModel>> ChatService::getMessages(QString chatId, int limit) const {
  using State = kit::detail::StreamState<MessageList>;
  auto state = std::make_shared<State>();
  state->broadcast = false;
  // The hooks hold the merge; the merge holds the stream only weakly, so an unlistened stream goes away.
  auto merge = std::make_shared<MessageMerge>();
  merge->out = state;
  QObject::connect(&merge->expiry, &kit::Timer::timeout, [weak = std::weak_ptr<MessageMerge>(merge)] {
    if (auto m = weak.lock()) m->emitList();
  });
  state->onListen = [merge, chatId, limit] {
    cloud::Firestore *db = AppCloud::firestore();
    if (!db) {
      if (auto target = merge->out.lock()) target->emitError(std::make_exception_ptr(kit::UserError(ci::noUserSentence)));
      return;
    }
    const cloud::CollectionReference messages = db->collection(u"chats/%1/messages"_s.arg(chatId));
    std::weak_ptr<MessageMerge> weak = merge;
    merge->stamped = messages.orderBy(u"serverTime"_s, true).limit(std::max(1, limit)).addSnapshotListener(
        [weak](const cloud::QuerySnapshot &snapshot) {
          auto m = weak.lock();
          if (!m) return;
          MessageList list;
          list.reserve(snapshot.size());
          for (const auto &doc : snapshot.docs()) list << readMessage(doc, true);
          m->primary = std::move(list);
          m->primaryArrived = true;
          m->emitList();
        },
        [weak](const cloud::FirestoreError &error) {
          auto m = weak.lock();
          if (!m || m->closed) return;
          if (auto target = m->out.lock()) target->emitError(std::make_exception_ptr(error));
        },
        true);
    merge->unstamped = messages.orderBy(u"timestamp"_s, true).limit(unstampedWindow).addSnapshotListener(
        [weak](const cloud::QuerySnapshot &snapshot) {
          auto m = weak.lock();
          if (!m) return;
          MessageList list;
          for (const auto &doc : snapshot.docs())
            if (doc.get(u"serverTime"_s).isNull()) list << readMessage(doc, false);
          m->fallback = std::move(list);
          m->emitList();
        },
        [](const cloud::FirestoreError &) {});
  };
  state->onCancel = [merge] {
    merge->closed = true;
    merge->expiry.stop();
    merge->stamped.remove();
    merge->unstamped.remove();
  };
  return kit::Stream<MessageList>(state);
}
