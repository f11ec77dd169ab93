// Two people signed in at once, each in an app process of their own with a profile of its own, over one
// cloud folder: each sees their own home, and what one writes reaches the other.
#include <QTest>
#include <QWidget>

#include <chrono>
#include <memory>

#include "app/main.h"
#include "app/shell/gates/authenticated_home.h"
#include "app/common/app_cloud.h"
#include "app/talvik_app.h"
#include "cloud/auth/auth.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/platform.h"
#include "kit/platform_fakes.h"
#include "kit/preferences.h"
#include "kit/secure_store.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"

using namespace std::chrono_literals;
using talvik::test::CloudTestbed;
using talvik::test::PeerCommands;
using talvik::test::PeerProcess;

namespace {

// ---- the peer: the app as the host starts it, on the profile and cloud folder of its environment ----

QString shownHomeUid(QWidget *root) {
  for (auto *home : root->findChildren<AuthenticatedHome *>())
    if (home->isVisible()) return home->uid();
  return {};
}

kit::Task<QString> peerAnswer(QWidget *root, QString line) {
  const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QString verb = words.value(0);
  if (verb == QLatin1String("signin")) {
    auto signingIn = AppCloud::auth()->signInWithEmailAndPassword(words.value(1), words.value(2));
    co_await signingIn;
    co_return QStringLiteral("signedin ") + AppCloud::currentUid();
  }
  if (verb == QLatin1String("home")) {
    // The home on show, once the gates in front of it have let the person through.
    for (int i = 0; i < 300 && shownHomeUid(root).isEmpty(); ++i) {
      auto waiting = kit::delay(50ms);
      co_await waiting;
    }
    co_return QStringLiteral("home ") + shownHomeUid(root) + QLatin1Char(' ') + AppCloud::currentUid();
  }
  if (verb == QLatin1String("set")) {  // set <document> <field> <value>
    const kit::Map fields{{words.value(2), words.value(3)}};
    auto writing = AppCloud::firestore()->doc(words.value(1)).set(fields, cloud::SetOptions::mergeAll());
    co_await writing;
    co_return QStringLiteral("set done");
  }
  if (verb == QLatin1String("watch")) {  // watch <document> <field> <value>: until a live snapshot shows it
    auto seen = std::make_shared<QString>();
    const QString field = words.value(2);
    auto listening = AppCloud::firestore()->doc(words.value(1)).addSnapshotListener(
        [seen, field](const cloud::DocumentSnapshot &s) { *seen = s.data().value(field).asString(); });
    for (int i = 0; i < 300 && *seen != words.value(3); ++i) {
      auto waiting = kit::delay(50ms);
      co_await waiting;
    }
    co_return QStringLiteral("seen ") + *seen;
  }
  co_return QStringLiteral("error unknown command ") + verb;
}

int profileChild() {
  kit::Platform platform;
  platform.toasts = std::make_shared<kit::fakes::FakeToasts>();
  platform.urlLauncher = std::make_shared<kit::fakes::FakeUrlLauncher>();
  platform.connectivity = std::make_shared<kit::fakes::FakeConnectivity>();
  platform.permissions = std::make_shared<kit::fakes::FakePermissions>();
  platform.fileDialogs = std::make_shared<kit::fakes::FakeFileDialogs>();
  platform.clipboard = std::make_shared<kit::fakes::FakeClipboard>();
  platform.secureStore = kit::SecureStore::createDefault();  // the file store in this profile
  platform.cloudFolder = qEnvironmentVariable("TALVIK_CLOUD_DIR");
  AppCloud::usePlatform(&platform);
  kit::test::await(kit::Preferences::instance().setBool(QStringLiteral("onboardingComplete"), true));

  QWidget view;
  view.resize(480, 800);
  view.show();
  QWidget *root = kit::test::await(AppMain::run(&view, AppMain::defaultSteps()));
  if (!qobject_cast<TalvikApp *>(root)) {
    PeerCommands::reply(QStringLiteral("error the app did not start"));
    return 1;
  }
  PeerCommands commands([root](QString line) { return peerAnswer(root, std::move(line)); });
  PeerCommands::reply(QStringLiteral("ready"));
  return commands.exec();
}

}  // namespace

TALVIK_TEST_CHILD(profile, profileChild)

class TwoProfilesTest : public QObject {
  Q_OBJECT

  // An account whose sign-up is complete, so the gates let its owner through to the home.
  static QString person(CloudTestbed &bed, const QString &name) {
    const QString uid = bed.ensureAccount(name);
    const kit::Map user{{"displayName", name}, {"username", name}, {"usernameLower", name},
                        {"signupCompletedAt", "2026-01-05T10:00:00.000"}, {"welcomePackSeenAt", "2026-01-05T10:00:00.000"}};
    kit::test::await(bed.admin().doc("users/" + uid).set(user));
    return uid;
  }

 private slots:
  void bothSignedInAtOnce() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = person(bed, "ada");
    const QString bola = person(bed, "bola");

    PeerProcess adaApp({bed.folder(), "profile", {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), "profile", {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QVERIFY(adaApp.profileFolder() != bolaApp.profileFolder());
    QCOMPARE(adaApp.waitForLine("ready"), std::optional<QString>("ready"));
    QCOMPARE(bolaApp.waitForLine("ready"), std::optional<QString>("ready"));

    const auto signIn = [](PeerProcess &app, const QString &name) {
      return app.ask("signin " + CloudTestbed::emailOf(name) + " " + CloudTestbed::passwordOf(name));
    };
    QCOMPARE(signIn(adaApp, "ada"), std::optional<QString>("signedin " + ada));
    QCOMPARE(signIn(bolaApp, "bola"), std::optional<QString>("signedin " + bola));
    // Both at once, each in their own home: one sign-in does not replace the other.
    QCOMPARE(adaApp.ask("home"), std::optional<QString>("home " + ada + " " + ada));
    QCOMPARE(bolaApp.ask("home"), std::optional<QString>("home " + bola + " " + bola));

    QCOMPARE(adaApp.ask("set users/" + ada + " bio from-ada"), std::optional<QString>("set done"));
    QCOMPARE(bolaApp.ask("watch users/" + ada + " bio from-ada"), std::optional<QString>("seen from-ada"));
    QCOMPARE(bolaApp.ask("set users/" + bola + " bio from-bola"), std::optional<QString>("set done"));
    QCOMPARE(adaApp.ask("watch users/" + bola + " bio from-bola"), std::optional<QString>("seen from-bola"));
    QCOMPARE(adaApp.ask("home"), std::optional<QString>("home " + ada + " " + ada));

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
  }
};

TALVIK_TEST(TwoProfilesTest)
#include "tst_two_profiles.moc"
