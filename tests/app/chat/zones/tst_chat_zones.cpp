// Ada's app runs in UTC, the reader here in Lagos (an hour ahead). What her app writes into shared
// chats (a group's first notice, a call's end in the chat, a group invite) names its instant: read in
// Lagos, each is as old as it is, not an hour off.
#include <QTest>

#include "../acceptance/messenger_peer.h"
#include "app/calls/call_records.h"
#include "app/chat/chat_service.h"
#include "app/common/app_cloud.h"
#include "app/chat/message_model.h"
#include "kit/clock.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;

namespace {

// direct <uid>: a chat with that person | call-ended <chatId>: the chat's "Voice call ended" notice |
// invite <chatId>: the group's invite link made; the messenger's steps otherwise.
kit::Task<QString> zoneStep(QString line) {
  const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
  if (words.value(0) == u"direct"_s) {
    ChatService service;
    auto making = service.getOrCreateChat(words.value(1));
    const QString chatId = co_await making;
    co_return ok(chatId);
  }
  if (words.value(0) == u"call-ended"_s) {
    const kit::Map call{{u"chatId"_s, words.value(1)}, {u"callId"_s, u"zonecall"_s}, {u"isGroup"_s, false}};
    auto writing = call_records::writeDirectCallEvent(call, AppCloud::currentUid(), u"Voice call ended"_s);
    co_await writing;
    co_return ok(u"written"_s);
  }
  if (words.value(0) == u"invite"_s) {
    ChatService service;
    auto making = service.createOrEnableGroupInvite(words.value(1));
    const GroupInviteInfo invite = co_await making;
    co_return ok(invite.inviteCode);
  }
  auto step = messaging_acceptance::messengerStep(line);
  co_return co_await step;
}

int zoneMessengerMain() {
  kit::Platform platform = peerPlatform();
  messaging_acceptance::prepareMessengerSteps(platform);
  return servePeer(platform, zoneStep);
}

}  // namespace

TALVIK_TEST_CHILD(utcmessenger, zoneMessengerMain)

class ChatZonesTest : public QObject {
  Q_OBJECT

  // The message of the chat that says `text`, as stored.
  static kit::Map storedMessage(CloudTestbed &bed, const QString &chatId, const QString &text) {
    const auto snap = kit::test::await(bed.admin().collection(u"chats/"_s + chatId + u"/messages"_s).get());
    for (const auto &doc : snap.docs())
      if (doc.data().value(u"text"_s).asString() == text) return doc.data();
    return {};
  }

  // A stored time text that names its zone and lies within a minute of now.
  static bool isNow(const QString &text) {
    const auto at = kit::parseIsoInstant(text);
    return at && std::abs(at->secsTo(kit::Clock::nowUtc())) < 60;
  }

 private slots:
  void whatAUtcAppWritesReadsRightInLagos() {
    QCOMPARE(qgetenv("TZ"), QByteArray("Africa/Lagos"));
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    signedUpPerson(bed, "ada", "Ada", "ada");
    const QString bola = signedUpPerson(bed, "bola", "Bola", "bola_b");
    QProcessEnvironment utc;
    utc.insert(u"TZ"_s, u"UTC"_s);
    PeerProcess adaApp({bed.folder(), "utcmessenger", {}, {}, utc});
    QVERIFY(adaApp.start());
    QVERIFY(atHome(adaApp, "ada").startsWith(u"ok "_s));

    const QString group = told(adaApp, u"group Family "_s + bola).mid(3);
    QVERIFY(!group.isEmpty());
    const QString direct = told(adaApp, u"direct "_s + bola).mid(3);
    QVERIFY(!direct.isEmpty());
    QCOMPARE(told(adaApp, u"call-ended "_s + direct), u"ok written"_s);
    QVERIFY(told(adaApp, u"invite "_s + group).startsWith(u"ok "_s));

    struct Notice {
      QString chatId, text;
    };
    for (const Notice &n : {Notice{group, u"Group \"Family\" created"_s}, Notice{direct, u"Voice call ended"_s}}) {
      const kit::Map stored = storedMessage(bed, n.chatId, n.text);
      QVERIFY2(!stored.isEmpty(), qPrintable(n.text));
      QVERIFY2(isNow(stored.value(u"timestamp"_s).asString()), qPrintable(stored.value(u"timestamp"_s).asString()));
      QVERIFY2(stored.value(u"serverTime"_s).isTimestamp(), qPrintable(n.text));
      const MessageModel read = MessageModel::fromMap(u"m"_s, stored);
      QVERIFY2(std::abs(read.timestamp.secsTo(kit::Clock::now())) < 60, qPrintable(kit::isoUtc(read.timestamp)));
    }
    const auto chat = kit::test::await(bed.admin().collection(u"chats"_s).doc(group).get()).data();
    QVERIFY2(isNow(chat.value(u"inviteCreatedAt"_s).asString()), qPrintable(chat.value(u"inviteCreatedAt"_s).asString()));
    QVERIFY2(isNow(chat.value(u"lastMessageTime"_s).asString()), qPrintable(chat.value(u"lastMessageTime"_s).asString()));
    QVERIFY(adaApp.finish());
  }

  // Texts written before the change carry no zone: they read as the reader's local time.
  void oldZonelessTextsStillRead() {
    const MessageModel old = MessageModel::fromMap(u"m"_s, {{u"senderId"_s, u"a"_s},
                                                            {u"text"_s, u"hi"_s},
                                                            {u"timestamp"_s, u"2026-12-29T19:54:00.000"_s},
                                                            {u"type"_s, u"text"_s}});
    QCOMPARE(old.timestamp, QDateTime(QDate(2026, 12, 29), QTime(19, 54)));
    QCOMPARE(kit::isoUtc(old.timestamp), u"2026-12-29T18:54:00.000Z"_s);
  }
};

TALVIK_TEST(ChatZonesTest)
#include "tst_chat_zones.moc"
