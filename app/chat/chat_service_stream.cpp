// The live message list of one chat: the newest messages by server time, merged with those that have
// no server time (yet), each marked while it is a local write, never broken by one unreadable document;
// and the older pages before it, each live on its own so a page costs its own rows.

#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>

#include "app/chat/chat_service.h"
#include "app/chat/chat_service_internal.h"
#include "app/common/errors/error_handler.h"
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
  std::optional<MessageModel> since;  // a window kept down to this message
  // An older page: each of its messages followed on its own, with what was last read of it.
  struct Seen {
    kit::Map data;
    bool pending = false;
  };
  QHash<QString, Seen> followed;
  std::vector<cloud::ListenerRegistration> watches;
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
  int limit = 0;      // newest, before
  MessageModel edge;  // since: the oldest message kept; before: the message the page ends before
};

void listenToNewest(const std::shared_ptr<MessageMerge> &merge, const cloud::CollectionReference &messages, int limit);

// A window down to a kept oldest message is the newest-N query (which the store serves from its order
// index) whose N grows whenever new messages push that message out of it.
// False when the list no longer reaches the kept message and a larger query must be asked for.
bool takeSince(const std::shared_ptr<MessageMerge> &m, int limit, const MessageModel &edge, MessageList list) {
  qsizetype keep = -1;
  for (qsizetype i = 0; i < list.size() && keep < 0; ++i)
    if (list[i].id == edge.id) keep = i + 1;
  // Gone (expired): everything not older than it stays.
  if (keep < 0 && !list.isEmpty() && list.constLast().timestamp < edge.timestamp) {
    keep = 0;
    while (keep < list.size() && list[keep].timestamp >= edge.timestamp) ++keep;
  }
  if (keep < 0 && list.size() >= limit) return false;
  if (keep >= 0) list.resize(keep);
  m->primary = std::move(list);
  m->primaryArrived = true;
  m->emitList();
  return true;
}

void listenToNewest(const std::shared_ptr<MessageMerge> &merge, const cloud::CollectionReference &messages, int limit) {
  std::weak_ptr<MessageMerge> weak = merge;
  merge->stamped = messages.orderBy(u"serverTime"_s, true).limit(std::max(1, limit)).addSnapshotListener(
      [weak, messages, limit](const cloud::QuerySnapshot &snapshot) {
        auto m = weak.lock();
        if (!m) return;
        MessageList list;
        list.reserve(snapshot.size());
        for (const auto &doc : snapshot.docs()) list << readMessage(doc, true);
        if (m->since) {
          if (takeSince(m, limit, *m->since, std::move(list))) return;
          // Pushed out by newer messages: the last list stays until the larger query delivers. The
          // query is replaced after this callback, not inside it.
          QMetaObject::invokeMethod(
              &m->expiry,
              [weak, messages, limit] {
                if (auto again = weak.lock(); again && !again->closed) listenToNewest(again, messages, limit + 50);
              },
              Qt::QueuedConnection);
          return;
        }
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

// An older page is read once; its messages are then followed one by one, so a write elsewhere in the
// chat costs a page nothing and a change to one of its messages costs that message.
kit::Task<void> readOlderPage(std::weak_ptr<MessageMerge> weak, cloud::CollectionReference messages,
                              MessageWindow window) {
  auto readingEdge = messages.doc(window.edge.id).get();
  cloud::QuerySnapshot page;
  try {
    const cloud::DocumentSnapshot edgeDoc = co_await readingEdge;
    cloud::Query q = messages.orderBy(u"serverTime"_s, true);
    // The edge's own stored values place the cursor exactly; a vanished edge falls back to its time.
    if (edgeDoc.exists() && !edgeDoc.get(u"serverTime"_s).isNull())
      q = q.startAfterDocument(edgeDoc);
    else
      q = q.startAfter({kit::Timestamp::fromDateTime(window.edge.timestamp),
                        kit::DocRef{messages.path() + u'/' + window.edge.id}});
    auto reading = q.limit(std::max(1, window.limit)).get();
    page = co_await reading;
  } catch (const cloud::FirestoreError &error) {
    auto m = weak.lock();
    if (m && !m->closed)
      if (auto target = m->out.lock()) target->emitError(std::make_exception_ptr(error));
    co_return;
  }
  auto m = weak.lock();
  if (!m || m->closed) co_return;
  MessageList list;
  list.reserve(page.size());
  for (const auto &doc : page.docs()) {
    list << readMessage(doc, true);
    m->followed.insert(doc.id(), {doc.data(), doc.metadata().hasPendingWrites});
  }
  m->primary = std::move(list);
  m->primaryArrived = true;
  m->emitList();
  for (const auto &doc : page.docs()) {
    const QString id = doc.id();
    m->watches.push_back(doc.reference().addSnapshotListener(
        [weak, id](const cloud::DocumentSnapshot &now) {
          auto m = weak.lock();
          if (!m || m->closed) return;
          auto known = m->followed.find(id);
          if (known == m->followed.end()) return;
          const qsizetype at = std::find_if(m->primary.cbegin(), m->primary.cend(),
                                            [&id](const MessageModel &x) { return x.id == id; }) -
                               m->primary.cbegin();
          if (at >= m->primary.size()) return;
          if (!now.exists()) {
            m->followed.erase(known);
            m->primary.removeAt(at);
          } else {
            // The first snapshot of each message is what the page read already.
            const bool pending = now.metadata().hasPendingWrites;
            if (known->pending == pending && known->data == now.data()) return;
            *known = {now.data(), pending};
            m->primary[at] = readMessage(now, true);
          }
          m->emitList();
        },
        {}, true));
  }
}

kit::Stream<MessageList> messageStream(QString chatId, MessageWindow window) {
  using State = kit::detail::StreamState<MessageList>;
  auto state = std::make_shared<State>();
  state->broadcast = false;
  // The hooks hold the merge; the merge holds the stream only weakly, so an unlistened stream goes away.
  auto merge = std::make_shared<MessageMerge>();
  merge->out = state;
  if (window.kind == MessageWindow::Kind::since) merge->since = window.edge;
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
    if (window.kind == MessageWindow::Kind::before) {
      // Messages without a server time are the newest: an older page never has them.
      kit::detach(readOlderPage(merge, messages, window), "ChatService.getOlderMessages");
      return;
    }
    listenToNewest(merge, messages, window.kind == MessageWindow::Kind::since ? 50 : window.limit);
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
    merge->watches.clear();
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
