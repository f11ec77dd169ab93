/*
 * Runs LiveKitService against a scripted HTTP server to pin down which path it asks for a call
 * token, what it sends and which text a failure carries. A test queues one-shot replies, calls the
 * service, then looks at the last request received or at the exception text that callFailureOf
 * returns. The user is signed in beforehand because the token request carries a bearer header, and
 * one case signs out to get the refusal.
 */
#include <QTest>

#include "app/common/app_cloud.h"
#include "app/calls/livekit_service.h"
#include "support/app_testbed.h"
#include "support/scripted_http_server.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using talvik::test::ScriptedReply;

namespace {
// Awaits the task inside the try, so that a failure surfaces here as text. Success gives an empty
// string, so a match with a real message also proves that the task threw.
template <typename T>
QString callFailureOf(kit::Task<T> task) {
  try {
    kit::test::await(std::move(task));
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}
}  // namespace

class LiveKitServiceTest : public QObject {
  Q_OBJECT
  std::unique_ptr<talvik::test::AppTestbed> bed;

  // Each access points the API client at the scripted server. Tests reach the server to queue a
  // reply before they call the service, so the address is in place by then.
  talvik::test::ScriptedHttpServer &server() {
    auto &s = bed->scripted();
    bed->api().setBaseUrl(s.baseUrl() + u"/api"_s);
    return s;
  }
  // Counts over all requests the server lists, not just those since the last check, so expected
  // numbers carry over from one step to the next.
  int hits(const QString &path) {
    int n = 0;
    for (const auto &r : server().requests()) n += r.path == path;
    return n;
  }

 private slots:
  void init() {
    bed = std::make_unique<talvik::test::AppTestbed>();
    bed->signInAs(u"ada"_s);
  }
  void cleanup() { bed.reset(); }

  // A base ending in /api has that part replaced by /callsToken; any other base simply gets
  // /calls/token appended.
  void dedicatedUrl() {
    QCOMPARE(LiveKitService::dedicatedTokenUrl(u"http://127.0.0.1:5/api"_s), u"http://127.0.0.1:5/callsToken/calls/token"_s);
    QCOMPARE(LiveKitService::dedicatedTokenUrl(u"http://h/base"_s), u"http://h/base/calls/token"_s);
  }

  void tokenFromTheDedicatedPathOrItsFallback() {
    const kit::Map good{{"status", true}, {"url", "ws://127.0.0.1:7"}, {"token", "tok"}, {"room", "talvik_c1"}};
    server().replyOnce("POST", u"/callsToken/calls/token"_s, ScriptedReply::ofJson(good));
    const auto config = kit::test::await(LiveKitService().createJoinConfig(u"c1"_s));
    QCOMPARE(config.url, u"ws://127.0.0.1:7"_s);
    QCOMPARE(config.token, u"tok"_s);
    const auto sent = server().last().json();
    // A real join says which device is answering. The prefetch further down must not, since nobody
    // has answered yet.
    QCOMPARE(sent["prefetch"].asBool(), false);
    QCOMPARE(sent["answeringDevice"]["platform"].asString(), u"windows"_s);
    QVERIFY(server().last().header("authorization").startsWith("Bearer "));

    // 404 on the dedicated path: the general one; a prefetch names no answering device.
    server().replyOnce("POST", u"/callsToken/calls/token"_s, ScriptedReply::ofJson(kit::Map{}, 404));
    server().replyOnce("POST", u"/api/calls/token"_s, ScriptedReply::ofJson(good));
    QCOMPARE(kit::test::await(LiveKitService().createJoinConfig(u"c1"_s, true)).token, u"tok"_s);
    QVERIFY(!server().last().json().asMap().contains(u"answeringDevice"_s));
    QCOMPARE(hits(u"/api/calls/token"_s), 1);

    // 500 with a message: that message, no fallback.
    server().replyOnce("POST", u"/callsToken/calls/token"_s,
                       ScriptedReply::ofJson(kit::Map{{"message", " End your current call before answering another call. "}}, 500));
    // The server's message is shown with its outer spaces trimmed.
    QCOMPARE(callFailureOf(LiveKitService().createJoinConfig(u"c1"_s)), u"End your current call before answering another call."_s);
    // Still the one hit from the 404 case, which shows that a 500 did not go on to the general
    // path.
    QCOMPARE(hits(u"/api/calls/token"_s), 1);

    // A success without a room is no join.
    server().replyOnce("POST", u"/callsToken/calls/token"_s,
                       ScriptedReply::ofJson(kit::Map{{"status", true}, {"url", "ws://x"}, {"token", "t"}}));
    // The reply says status true, yet without a room it is treated as a failure with the service's
    // fixed text.
    QCOMPARE(callFailureOf(LiveKitService().createJoinConfig(u"c1"_s)), LiveKitService::cannotConnect);

    bed->signOut();
    QCOMPARE(callFailureOf(LiveKitService().createJoinConfig(u"c1"_s)), u"Not signed in"_s);
  }

  void moderation() {
    server().replyOnce("POST", u"/api/calls/moderate"_s, ScriptedReply::ofJson(kit::Map{{"status", true}}));
    kit::test::await(LiveKitService().moderateParticipant(u"mute"_s, u"c1"_s, u"bola"_s));
    QCOMPARE(server().last().json()["action"].asString(), u"mute"_s);
    QCOMPARE(server().last().json()["targetUid"].asString(), u"bola"_s);
    // An HTML error page holds no message to show, so the fixed moderation text is used. The JSON
    // refusal after it does hold one, and that is passed on word for word.
    server().replyOnce("POST", u"/api/calls/moderate"_s, ScriptedReply::ofBytes("<html>oops</html>", "text/html", 502));
    QCOMPARE(callFailureOf(LiveKitService().moderateParticipant(u"remove"_s, u"c1"_s, u"bola"_s)), LiveKitService::cannotModerate);
    server().replyOnce("POST", u"/api/calls/moderate"_s, ScriptedReply::ofJson(kit::Map{{"status", false}, {"message", "Only group admins can do that."}}, 403));
    QCOMPARE(callFailureOf(LiveKitService().moderateParticipant(u"mute"_s, u"c1"_s, u"bola"_s)), u"Only group admins can do that."_s);
  }
};

TALVIK_TEST(LiveKitServiceTest)
#include "tst_livekit_service.moc"
