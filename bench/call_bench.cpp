// Calls over the machine's own media server with the real media facility and test sources.
//
// A two-person video call between two whole apps, each in a process of its own over one cloud folder,
// driven through the call screens (the call acceptance test's peers, with a test tone and pattern for
// microphone and camera):
//   join_ms:        from the callee's Accept, as soon as it rings, to the first audio packet received
//                   from the caller (the caller's app may still be joining the media server then)
//   join_rung_ms:   the same in a second pair of apps whose callee answers after 3 s of ringing
//   cpu_pct/rss_mb: the callee's app process during 10 s of the first call, video both ways
// The media facility alone, in this process:
//   media_join_ms:  from answering (joining the room the caller already publishes in) to the first audio
//                   packet received from the caller
//   media_cpu_pct/media_rss_mb: this process (one publishing and one receiving connection, video both
//                   ways at 640x360, one video tile drawn) during 10 s of a two-person video call
//   janus_cpu_pct/janus_rss_mb: the media server during 10 s of a call of 8 participants (each a process,
//                   audio and 320x240 video, everyone receiving everyone)
//
// Participants other than the measured one run as child processes of this program ("--peer", or the
// app peer when TALVIK_TEST_CHILD names it).

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

#include "call_peer.h"
#include "cloud/local/media/janus_server.h"
#include "cloud/local/media/media_rooms.h"
#include "host/plugins/media_room/gst_media_room.h"
#include "kit/clock.h"
#include "engine/platform_dispatcher.h"
#include "kit/task.h"
#include "support/acceptance_steps.h"
#include "support/bench_report.h"
#include "support/proc_usage.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"

using namespace std::chrono_literals;
using talvik::bench::rssMb;

namespace {

const QString roomName = QStringLiteral("talvik_bench");

using talvik::bench::cpuSeconds;

// The machine's load over a measured window, printed beside its figure.
void printHost(const char *prefix, const talvik::bench::HostTicks &before) {
  const auto load = talvik::bench::HostLoad::between(before, talvik::bench::HostTicks::now());
  std::printf("%shost_busy_pct: %.1f\n%shost_steal_pct: %.1f\n", prefix, load.busyPct, prefix, load.stealPct);
}

void pause(std::chrono::milliseconds ms) { kit::test::await(kit::delay(ms), int(ms.count()) + 10000); }

int runPeer(const QString &url, const QString &token, int width, int height) {
  auto facility = host::media::makeMediaRoomFacility({.testSources = true});
  auto room = facility->createRoom({});
  try {
    kit::test::await(room->connect(url, token));
    kit::test::await(room->setMicrophoneEnabled(true));
    kit::CameraCaptureOptions camera;
    camera.width = width;
    camera.height = height;
    camera.frameRate = width > 320 ? 20 : 15;
    kit::test::await(room->setCameraEnabled(true, camera));
  } catch (const std::exception &e) {
    std::cerr << "peer: " << e.what() << std::endl;
    return 1;
  }
  std::cout << "ready" << std::endl;
  // Until the bench ends us, or goes.
  kit::Timer watch;
  QObject::connect(&watch, &kit::Timer::timeout, [] {
    if (getppid() == 1) QCoreApplication::quit();
  });
  watch.start(500ms, true);
  return QCoreApplication::exec();
}

std::unique_ptr<QProcess> startPeer(const QString &url, const QString &token, int width, int height) {
  auto p = std::make_unique<QProcess>();
  p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p->start(QCoreApplication::applicationFilePath(),
           {QStringLiteral("--peer"), url, token, QString::number(width), QString::number(height)});
  return p;
}

bool waitReady(QProcess &p) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 30000) {
    if (p.canReadLine() && p.readLine().startsWith("ready")) return true;
    if (p.state() == QProcess::NotRunning) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    p.waitForReadyRead(20);
  }
  return false;
}

qint64 receivedAudio(kit::MediaRoom &room) {
  const auto stats = kit::test::await(room.statistics());
  qint64 n = 0;
  for (const auto &r : stats.remotes)
    if (r.audio && r.audio->packetsReceived) n += *r.audio->packetsReceived;
  return n;
}

// Ada calls Bola by video, app to app, and Bola answers after `ringing`; prints Bola's join figure
// under `joinName` and, with `measureUse`, Bola's app's use. False when the call did not come about.
bool benchAppCall(const char *joinName, std::chrono::milliseconds ringing, bool measureUse) {
  using talvik::test::acceptance::told;
  talvik::test::CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
  const QString ada = call_acceptance::signedUpCaller(bed, QStringLiteral("ada"), QStringLiteral("Ada"), QStringLiteral("ada"));
  const QString bola = call_acceptance::signedUpCaller(bed, QStringLiteral("bola"), QStringLiteral("Bola"), QStringLiteral("bola_b"));
  kit::test::await(bed.admin().doc(QStringLiteral("chats/ab")).set({{"participants", kit::List{ada, bola}}, {"isGroup", false}}));

  talvik::test::PeerProcess adaApp(call_acceptance::mediaPeer(bed));
  talvik::test::PeerProcess bolaApp(call_acceptance::mediaPeer(bed));
  // Each step's answer, on standard error when it is not the expected one.
  const auto step = [](talvik::test::PeerProcess &peer, const QString &line, const QString &expected) {
    const QString answer = told(peer, line);
    if (answer.startsWith(expected)) return answer;
    std::cerr << "app call: " << qPrintable(line) << ": " << qPrintable(answer) << std::endl;
    return QString();
  };
  if (!adaApp.start() || !bolaApp.start() || call_acceptance::signIn(adaApp, QStringLiteral("ada")) != QStringLiteral("ok ") + ada ||
      call_acceptance::signIn(bolaApp, QStringLiteral("bola")) != QStringLiteral("ok ") + bola) {
    std::cerr << "app call: the two apps did not sign in" << std::endl;
    return false;
  }
  if (step(adaApp, QStringLiteral("open-chat ab"), QStringLiteral("ok chat")).isEmpty() ||
      step(adaApp, QStringLiteral("call video"), QStringLiteral("ok calling")).isEmpty() ||
      step(bolaApp, QStringLiteral("rings"), QStringLiteral("ok rings")).isEmpty())
    return false;
  if (ringing > 0ms) pause(ringing);
  if (step(bolaApp, QStringLiteral("accept"), QStringLiteral("ok in call")).isEmpty()) return false;
  const QString heard = step(bolaApp, QStringLiteral("first-audio ") + ada, QStringLiteral("ok first audio after "));
  if (heard.isEmpty() || step(bolaApp, QStringLiteral("sees-video ") + ada, QStringLiteral("ok sees video")).isEmpty() ||
      step(adaApp, QStringLiteral("sees-video ") + bola, QStringLiteral("ok sees video")).isEmpty())
    return false;

  std::printf("%s: %s\n", joinName, qPrintable(heard.section(QLatin1Char(' '), 4, 4)));
  std::fflush(stdout);
  if (measureUse) {
    // Media flow both ways; the window starts once the call has settled.
    const qint64 callee = bolaApp.process().processId();
    pause(3000ms);
    const auto host = talvik::bench::HostTicks::now();
    const double cpuBefore = cpuSeconds(callee);
    QElapsedTimer window;
    window.start();
    pause(10000ms);
    std::printf("cpu_pct: %.1f\n", 100.0 * (cpuSeconds(callee) - cpuBefore) / (window.elapsed() / 1000.0));
    std::printf("rss_mb: %.1f\n", rssMb(callee));
    printHost("", host);
    std::fflush(stdout);
  }

  step(adaApp, QStringLiteral("end"), QStringLiteral("ok ended"));
  step(bolaApp, QStringLiteral("closed"), QStringLiteral("ok closed"));
  adaApp.finish();
  bolaApp.finish();
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  // An app peer of the whole-app call: the acceptance test's peer, with the program's application object.
  if (qEnvironmentVariable("TALVIK_TEST_CHILD") == QLatin1String("mediaServerCaller")) {
    engine::PlatformDispatcher app(argc, argv);
    return call_acceptance::realMediaCallerMain();
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.value(1) == QLatin1String("--peer")) return runPeer(args.value(2), args.value(3), args.value(4).toInt(), args.value(5).toInt());
  if (!benchAppCall("join_ms", 0ms, true) || !benchAppCall("join_rung_ms", 3000ms, false)) return 1;

  QTemporaryDir dir;
  auto server = std::make_shared<cloud::local::JanusServer>(dir.path());
  cloud::local::JanusMediaRooms rooms(server);
  const QString url = kit::test::await(rooms.serverUrl());
  kit::test::await(rooms.ensureRoom(roomName));
  QStringList people;
  for (int i = 0; i < 8; ++i) people << QStringLiteral("person%1").arg(i);
  kit::test::await(rooms.allow(roomName, people));
  const auto tokenOf = [&](int i) { return rooms.joinToken(roomName, people[i], people[i], 3600); };

  auto facility = host::media::makeMediaRoomFacility({.testSources = true});
  facility->warmUp();

  // The caller publishes; the callee answers.
  auto caller = startPeer(url, tokenOf(1), 640, 360);
  if (!waitReady(*caller)) {
    std::cerr << "the caller did not join" << std::endl;
    return 1;
  }
  auto callee = facility->createRoom({});
  QElapsedTimer answer;
  answer.start();
  kit::test::await(callee->connect(url, tokenOf(0)));
  kit::test::await(callee->setMicrophoneEnabled(true));
  while (receivedAudio(*callee) == 0 && answer.elapsed() < 20000) pause(10ms);
  const qint64 joinMs = answer.elapsed();
  kit::test::await(callee->setCameraEnabled(true, {}));
  std::unique_ptr<QWidget> tile(callee->createVideoView(people[1], nullptr));
  tile->resize(320, 180);
  tile->show();
  pause(3000ms);

  const auto host = talvik::bench::HostTicks::now();
  const double cpuBefore = cpuSeconds(getpid());
  QElapsedTimer window;
  window.start();
  pause(10000ms);
  const double cpuPct = 100.0 * (cpuSeconds(getpid()) - cpuBefore) / (window.elapsed() / 1000.0);
  const double appRss = rssMb(getpid());
  std::printf("media_join_ms: %lld\n", static_cast<long long>(joinMs));
  std::printf("media_cpu_pct: %.1f\n", cpuPct);
  std::printf("media_rss_mb: %.1f\n", appRss);
  printHost("media_", host);
  std::fflush(stdout);

  // Eight in one call: this process and seven others, everyone sending.
  kit::test::await(callee->setCameraEnabled(false, {}));
  std::vector<std::unique_ptr<QProcess>> others;
  for (int i = 2; i < 8; ++i) others.push_back(startPeer(url, tokenOf(i), 320, 240));
  for (auto &p : others)
    if (!waitReady(*p)) std::cerr << "a participant did not join" << std::endl;
  pause(3000ms);
  const qint64 janus = server->processId();
  const double janusBefore = cpuSeconds(janus);
  window.restart();
  pause(10000ms);
  std::printf("janus_participants: %d\n", int(others.size()) + 2);
  std::printf("janus_cpu_pct: %.1f\n", 100.0 * (cpuSeconds(janus) - janusBefore) / (window.elapsed() / 1000.0));
  std::printf("janus_rss_mb: %.1f\n", rssMb(janus));
  std::fflush(stdout);

  tile.reset();
  kit::test::await(callee->disconnect());
  others.push_back(std::move(caller));
  for (auto &p : others) {
    p->terminate();
    if (!p->waitForFinished(5000)) {
      p->kill();
      p->waitForFinished(2000);
    }
  }
  return 0;
}
