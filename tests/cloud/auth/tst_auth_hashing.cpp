// Argon2id at its real (interactive) cost takes most of a second: the event loop of the caller must
// keep turning while a sign-in, sign-up or password change hashes, and the answers must stay right.

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include "cloud/auth/auth.h"
#include "cloud/local/local_cloud.h"
#include "kit/secure_store.h"
#include "support/error_code.h"
#include "support/test_main.h"

using namespace cloud;
using kit::test::await;

namespace {

const QString adaEmail = QStringLiteral("ada@test.talvik");
const QString adaPassword = QStringLiteral("correct horse");

// Counts the ticks of a 10 ms timer while `task` runs, and how long the longest gap between two was.
struct LoopWatch {
  QTimer timer;
  int ticks = 0;
  qint64 longestGapMs = 0;
  QElapsedTimer sinceTick;
  LoopWatch() {
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      ++ticks;
      longestGapMs = std::max(longestGapMs, sinceTick.restart());
    });
    sinceTick.start();
    timer.start();
  }
};

// The gap runs from the watch's start, so a call that hashed before returning its task counts too.
template <typename T>
T watched(kit::Task<T> task, LoopWatch &watch) {
  if constexpr (std::is_void_v<T>) {
    await(std::move(task));
    watch.longestGapMs = std::max(watch.longestGapMs, watch.sinceTick.elapsed());
  } else {
    T out = await(std::move(task));
    watch.longestGapMs = std::max(watch.longestGapMs, watch.sinceTick.elapsed());
    return out;
  }
}

}  // namespace

class AuthHashingTest : public QObject {
  Q_OBJECT

  std::unique_ptr<local::LocalCloud> cloud;  // libsodium's interactive cost, as the app runs it
  std::unique_ptr<kit::MemorySecureStore> secrets;
  std::unique_ptr<Auth> auth;

  // A hash on the caller's thread would stand the loop still for the whole call; off it, no gap comes
  // near that. How long the hash takes depends on the machine, so the bound follows what it took.
  void checkLoopTurned(const LoopWatch &watch, qint64 tookMs) {
    QVERIFY2(watch.longestGapMs < std::max<qint64>(tookMs / 2, 50),
             qPrintable(QStringLiteral("the loop stood still for %1 of %2 ms").arg(watch.longestGapMs).arg(tookMs)));
    QVERIFY(watch.ticks >= 2);
  }

 private slots:
  void init() {
    cloud = local::LocalCloud::openInMemory();
    secrets = std::make_unique<kit::MemorySecureStore>();
    auth = std::make_unique<Auth>(cloud->accountsBackend(), *secrets);
    await(auth->ready());
  }

  void cleanup() {
    auth.reset();
    secrets.reset();
    cloud.reset();
  }

  void signUpAndSignInKeepTheLoopTurning() {
    QElapsedTimer took;
    {
      LoopWatch watch;
      took.start();
      const UserCredential made = watched(auth->createUserWithEmailAndPassword(adaEmail, adaPassword), watch);
      QVERIFY(made.additionalUserInfo.isNewUser);
      checkLoopTurned(watch, took.elapsed());
    }
    const QString uid = auth->currentUser()->uid;
    await(auth->signOut());
    {
      LoopWatch watch;
      took.restart();
      const UserCredential back = watched(auth->signInWithEmailAndPassword(adaEmail, adaPassword), watch);
      QCOMPARE(back.user.uid, uid);
      QCOMPARE(auth->currentUser()->uid, uid);
      checkLoopTurned(watch, took.elapsed());
    }
    await(auth->signOut());
    {
      LoopWatch watch;
      took.restart();
      QCOMPARE(talvik::test::errorCodeOf<AuthError>([&] { watched(auth->signInWithEmailAndPassword(adaEmail, "wrong pass"), watch); }),
               QString("wrong-password"));
      QVERIFY(!auth->currentUser());
      checkLoopTurned(watch, took.elapsed());
    }
  }

  void passwordChangeKeepsTheLoopTurning() {
    await(auth->createUserWithEmailAndPassword(adaEmail, adaPassword));
    QElapsedTimer took;
    {
      LoopWatch watch;
      took.start();
      watched(auth->updatePassword(QStringLiteral("a new secret")), watch);
      checkLoopTurned(watch, took.elapsed());
    }
    {
      LoopWatch watch;
      took.restart();
      watched(auth->reauthenticateWithCredential(adaEmail, QStringLiteral("a new secret")), watch);
      checkLoopTurned(watch, took.elapsed());
    }
    QCOMPARE(talvik::test::errorCodeOf<AuthError>([&] { await(auth->reauthenticateWithCredential(adaEmail, adaPassword)); }),
             QString("wrong-password"));
  }

  // A change made to the account while its password is checked is what the answer follows.
  void accountDisabledDuringTheCheckIsRefused() {
    await(auth->createUserWithEmailAndPassword(adaEmail, adaPassword));
    const QString uid = auth->currentUser()->uid;
    await(auth->signOut());
    auto signing = cloud->accounts().signInAsync(adaEmail, adaPassword);
    cloud->accounts().setDisabled(uid, true);
    QCOMPARE(talvik::test::errorCodeOf<AuthError>([&] { await(std::move(signing)); }), QString("user-disabled"));
  }

  // The same address signed up twice at once: whichever hash ends first makes the one account, the
  // other gets the usual refusal.
  void simultaneousSignUpsMakeOneAccount() {
    auto first = cloud->accounts().signUpAsync(adaEmail, adaPassword);
    auto second = cloud->accounts().signUpAsync(adaEmail, QStringLiteral("other secret"));
    QStringList outcomes;
    QString madeUid;
    for (auto *task : {&first, &second}) {
      try {
        madeUid = await(std::move(*task)).user.uid;
        outcomes << "made";
      } catch (const AuthError &e) {
        outcomes << e.code();
      }
    }
    outcomes.sort();
    QCOMPARE(outcomes, (QStringList{"email-already-in-use", "made"}));
    QCOMPARE(cloud->accounts().findByEmail(adaEmail)->uid, madeUid);
  }

  // The accounts closing while a hash runs: the waiter gets an error, nothing touches the closed file.
  void accountsClosedDuringTheHash() {
    auto signing = cloud->accounts().signUpAsync(adaEmail, adaPassword);
    auth.reset();
    cloud.reset();
    QCOMPARE(talvik::test::errorCodeOf<AuthError>([&] { await(std::move(signing)); }), QString("network-request-failed"));
  }
};

TALVIK_TEST(AuthHashingTest)
#include "tst_auth_hashing.moc"
