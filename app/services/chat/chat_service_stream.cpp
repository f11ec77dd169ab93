// The live message list of one chat: the newest messages by server time, merged with those that have
// no server time (yet), each marked while it is a local write, never broken by one unreadable document;
// and the older pages before it, each live on its own so a page costs its own rows.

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

// Which messages a stream follows, all by server time, newest first.
struct MessageWindow {
  enum class Kind { newest, since, before } kind = Kind::newest;
  int limit = 0;       // newest, before
  MessageModel edge;   // since: the oldest message kept; before: the message the page ends before
};

// The stamped query of a window, once its edge document (if any) has been read.
cloud::Query windowQuery(const cloud::CollectionReference &messages, const MessageWindow &w,
                         const cloud::DocumentSnapshot &edgeDoc) {
  cloud::Query q = messages.orderBy(u"serverTime"_s, true);
  if (w.kind == MessageWindow::Kind::newest) return q.limit(std::max(1, w.limit));
  // The edge's own stored values place the cursor exactly; a vanished edge falls back to its time.
  const bool exact = edgeDoc.exists() && !edgeDoc.get(u"serverTime"_s).isNull();
  const kit::List values{kit::Timestamp::fromDateTime(w.edge.timestamp),
                         kit::DocRef{messages.path() + u'/' + w.edge.id}};
  if (w.kind == MessageWindow::Kind::since) return exact ? q.endAtDocument(edgeDoc) : q.endAt(values);
  q = exact ? q.startAfterDocument(edgeDoc) : q.startAfter(values);
  return q.limit(std::max(1, w.limit));
}

void listenToWindow(const std::shared_ptr<MessageMerge> &merge, const cloud::Query &query) {
  std::weak_ptr<MessageMerge> weak = merge;
  merge->stamped = query.addSnapshotListener(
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
}

kit::Task<void> listenAfterEdge(std::weak_ptr<MessageMerge> weak, cloud::CollectionReference messages,
                                MessageWindow window) {
  auto reading = messages.doc(window.edge.id).get();
  cloud::DocumentSnapshot edgeDoc;
  try {
    edgeDoc = co_await reading;
  } catch (const cloud::FirestoreError &error) {
    auto m = weak.lock();
    if (m && !m->closed)
      if (auto target = m->out.lock()) target->emitError(std::make_exception_ptr(error));
    co_return;
  }
  auto m = weak.lock();
  if (!m || m->closed) co_return;
  listenToWindow(m, windowQuery(messages, window, edgeDoc));
}

kit::Stream<MessageList> messageStream(QString chatId, MessageWindow window) {
  using State = kit::detail::StreamState<MessageList>;
  auto state = std::make_shared<State>();
  state->broadcast = false;
  // The hooks hold the merge; the merge holds the stream only weakly, so an unlistened stream goes away.
  auto merge = std::make_shared<MessageMerge>();
  merge->out = state;
  QObject::connect(&merge->expiry, &kit::Timer::timeout, [weak = std::weak_ptr<MessageMerge>(merge)] {
    if (auto m = weak.lock()) m->emitList();
  });
  state->onListen = [merge, chatId, window] {
    cloud::Firestore *db = AppCloud::firestore();
    if (!db) {
      if (auto target = merge->out.lock()) target->emitError(std::make_exception_ptr(kit::UserError(ci::noUserSentence)));
      return;
    }
    const cloud::CollectionReference messages = db->collection(u"chats/%1/messages"_s.arg(chatId));
    if (window.kind == MessageWindow::Kind::newest)
      listenToWindow(merge, windowQuery(messages, window, {}));
    else
      kit::detach(listenAfterEdge(merge, messages, window), "ChatService.getMessages");
    // Messages without a server time are the newest: only a window that reaches the newest end has them.
    if (window.kind == MessageWindow::Kind::before) return;
    std::weak_ptr<MessageMerge> weak = merge;
    merge->unstamped = messages.orderBy(u"timestamp"_s, true).limit(unstampedWindow).addSnapshotListener(
        [weak](const cloud::QuerySnapshot &snapshot) {
          auto m = weak.lock();
          if (!m) return;
          MessageList list;
          for (const auto &doc : snapshot.docs())
            if (doc.get(u"serverTime"_s).isNull()) list << readMessage(doc, false);
          // No unstamped message before or after: the merged list is the one already sent.
          const bool unchanged = list.isEmpty() && m->fallback.isEmpty();
          m->fallback = std::move(list);
          if (!unchanged) m->emitList();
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

}  // namespace

kit::Stream<QList<MessageModel>> ChatService::getMessages(QString chatId, int limit) const {
  return messageStream(std::move(chatId), {MessageWindow::Kind::newest, limit, {}});
}

kit::Stream<QList<MessageModel>> ChatService::getMessagesSince(QString chatId, MessageModel oldest) const {
  return messageStream(std::move(chatId), {MessageWindow::Kind::since, 0, std::move(oldest)});
}

kit::Stream<QList<MessageModel>> ChatService::getOlderMessages(QString chatId, MessageModel before, int count) const {
  return messageStream(std::move(chatId), {MessageWindow::Kind::before, count, std::move(before)});
}
