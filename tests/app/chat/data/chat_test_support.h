#pragma once
// Shared by the messaging data tests of this folder: a bed with people and chats seeded by the backend,
// and the app's clients switched between the people.

#include <QMetaType>
#include <QTest>

#include <memory>

#include "app/common/app_cloud.h"
#include "app/chat/chat_service.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/task.h"
#include "kit/value.h"
#include "support/app_testbed.h"
#include "support/kit_metatypes.h"
#include "support/wait.h"

namespace chat_test {

class ChatBed {
 public:
  explicit ChatBed(bool fakeClock = true) : bed(std::make_unique<talvik::test::AppTestbed>(fakeClock)) {
    ada = bed->signInAs("ada");
    bola = bed->client("bola").uid();
    seedUser(ada, {{"displayName", "Ada"}});
    seedUser(bola, {{"displayName", "Bola"}});
  }

  // Detached work the last step started (notifications) answers asynchronously: it finishes while the
  // service and the clients it uses still exist.
  ~ChatBed() { talvik::test::runQueuedWork(); }
  ChatBed(const ChatBed &) = delete;
  ChatBed &operator=(const ChatBed &) = delete;

  talvik::test::AppTestbed &tb() { return *bed; }
  cloud::Firestore &admin() { return bed->admin(); }

  // users/{uid}, written by the backend.
  void seedUser(const QString &uid, kit::Map fields) {
    kit::test::await(admin().collection("users").doc(uid).set(fields, cloud::SetOptions::mergeAll()));
  }
  // A private chat (or, with isGroup and the other keys in `extra`, any chat) as the backend holds it.
  QString seedChat(const QStringList &participants, kit::Map extra = {}) {
    kit::Map doc{{"participants", participants}, {"lastMessage", ""},
                 {"lastMessageTime", kit::isoUtc(kit::Clock::nowUtc())}, {"lastMessageSenderId", ""},
                 {"unreadCount", 0}, {"isGroup", false}, {"groupName", ""}, {"groupDescription", ""},
                 {"groupImage", ""}, {"createdBy", participants.value(0)}, {"admins", kit::List{}}};
    if (extra["isGroup"].optBool() == true) doc.insert("admins", kit::List{participants.value(0)});
    for (const auto &e : extra) doc.insert(e.key, e.value);
    const auto ref = admin().collection("chats").doc();
    kit::test::await(ref.set(doc));
    return ref.id();
  }
  QString seedMessage(const QString &chatId, kit::Map doc) {
    const auto ref = admin().collection("chats/" + chatId + "/messages").doc();
    kit::test::await(ref.set(doc));
    return ref.id();
  }
  kit::Map read(const QString &path) { return kit::test::await(admin().doc(path).get()).data(); }
  bool exists(const QString &path) { return kit::test::await(admin().doc(path).get()).exists(); }
  std::vector<cloud::DocumentSnapshot> all(const QString &collection) {
    return kit::test::await(admin().collection(collection).get()).docs();
  }
  std::vector<kit::Map> notificationsTo(const QString &uid) {
    std::vector<kit::Map> out;
    for (const auto &d : all("notifications"))
      if (d.data()["to"].asString() == uid) out.push_back(d.data());
    return out;
  }

  // The app acts as the named person ("ada" is the bed's own clients).
  void actAs(const QString &name) {
    if (name == "ada") {
      AppCloud::use({&bed->firestore(), &bed->auth(), &bed->storage(), &bed->api()});
      return;
    }
    auto &c = bed->client(name);
    AppCloud::use({&c.firestore(), &c.auth(), &c.storage(), &c.api()});
  }
  QString uidOf(const QString &name) { return name == "ada" ? ada : bed->client(name).uid(); }

  // Lets detached work (notifications) finish.
  void settle() {
    talvik::test::runQueuedWork();
    if (bed->auth().currentUser()) bed->drain();
    talvik::test::runQueuedWork();
  }

  std::unique_ptr<talvik::test::AppTestbed> bed;
  QString ada;
  QString bola;
  ChatService service;
};

// The sentence of a kit::UserError thrown by the task, or "" when it succeeded or failed otherwise.
template <class T>
QString chatRefusalOf(kit::Task<T> task) {
  try {
    kit::test::await(std::move(task));
  } catch (const kit::UserError &e) {
    return e.sentence();
  } catch (const std::exception &e) {
    return QStringLiteral("other: ") + QString::fromUtf8(e.what());
  }
  return {};
}

// Keeps the task's value once it completes, for tests that move time while it runs.
template <class T>
kit::Task<void> storeInto(kit::Task<T> task, std::shared_ptr<std::optional<T>> out) {
  T value = co_await task;
  *out = std::move(value);
}

}  // namespace chat_test
