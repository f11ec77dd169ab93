// The signed-in chain in the running app: nothing of the home (call listener, call prompt, permission
// request) runs while a gate is closed; the home starts once every gate passes and goes when one closes.

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/shell/gates/auth_gate.h"
#include "app/shell/gates/authenticated_home.h"
#include "app/common/media/media_focus_service.h"
#include "app/talvik_app.h"
#include "cloud/firestore/firestore.h"
#include "cloud/local/store/store.h"
#include "kit/preferences.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/overlay.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

namespace {

const QString pin = QStringLiteral("2468");
// A user past the sign-up gates.
const kit::Map signedUp{{"signupCompletedAt", "2024-05-01T10:00:00Z"}, {"usernameLower", "ada"}};

struct Chain {
  talvik::test::AppTestbed bed;
  QString uid;
  std::unique_ptr<TalvikApp> app;

  explicit Chain(const kit::Map &user) {
    uid = bed.signInAs(QStringLiteral("ada"));
    auto setting = bed.api().post(QStringLiteral("/wallet/pin/set"), kit::Value(kit::Map{{"pin", pin}}));
    kit::test::await(std::move(setting));
    writeUser(user);
    app = std::make_unique<TalvikApp>();
    app->resize(600, 800);
    app->show();
  }
  ~Chain() {
    app.reset();
    talvik::test::runQueuedWork();
  }

  // The backend or an administrator, with server rights.
  void writeUser(const kit::Map &fields, bool merge = false) {
    bed.cloud().store().commit({cloud::local::Write::set(QStringLiteral("users/") + uid, fields, merge)},
                               cloud::local::Caller::serverRights());
  }
  // A call to Ada written by the caller's device.
  void ring(const QString &id) {
    cloud::Firestore elsewhere(bed.cloud().documentBackend());
    elsewhere.setServerRights(true);
    kit::test::await(elsewhere.doc(QStringLiteral("calls/") + id)
                         .set(kit::Map{{"status", "started"},
                                       {"participants", kit::List{uid, "bob"}},
                                       {"callerId", "bob"},
                                       {"callerName", "Bob"},
                                       {"chatId", "chat1"},
                                       {"isVideo", false},
                                       {"isGroup", false}}));
  }
  QString callStatus(const QString &id) {
    cloud::Firestore elsewhere(bed.cloud().documentBackend());
    elsewhere.setServerRights(true);
    return kit::test::await(elsewhere.doc(QStringLiteral("calls/") + id).get()).data().value("status").asString();
  }

  AuthGate *gate() const {
    auto *route = app->navigator()->routes().value(0);
    return route ? qobject_cast<AuthGate *>(route->widget()) : nullptr;
  }
  // A visible screen by object or class name.
  QWidget *shown(const QString &screen) const {
    for (QWidget *w : app->findChildren<QWidget *>())
      if (w->isVisible() && (w->objectName() == screen || QLatin1String(w->metaObject()->className()) == screen)) return w;
    return nullptr;
  }
  int homes() const { return int(app->findChildren<AuthenticatedHome *>().size()); }
  int prompts() const {
    int n = 0;
    for (QWidget *w : app->navigator()->overlay()->entries())
      if (w->objectName() == QLatin1String("IncomingCallPrompt") && w->isVisible()) ++n;
    return n;
  }
};

}  // namespace

class GateChainTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }
  void init() {
    kit::test::await(kit::Preferences::instance().setBool(QStringLiteral("onboardingComplete"), true));
    kit::test::await(kit::Preferences::instance().remove(AuthenticatedHome::permissionKey));
    MediaFocusService::reset();
  }

  void nothingOfTheHomeRunsBehindAClosedGate_data() {
    QTest::addColumn<kit::Map>("closed");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<kit::Map>("opened");
    const kit::Map &done = signedUp;
    auto with = [&done](std::initializer_list<std::pair<const char *, kit::Value>> extra) {
      kit::Map m = done;
      for (const auto &[k, v] : extra) m.insert(QString::fromLatin1(k), v);
      return m;
    };
    QTest::newRow("choosing a user name") << kit::Map{{"usernameLower", ""}} << "ChooseUsernameScreen" << done;
    QTest::newRow("completing the profile") << kit::Map{{"usernameLower", "ada"}} << "CompleteProfileScreen" << done;
    QTest::newRow("suspended") << with({{"accountStatus", "suspended"}}) << "RestrictedAccountScreen"
                               << with({{"accountStatus", "active"}});
    QTest::newRow("banned") << with({{"accountStatus", "banned"}}) << "RestrictedAccountScreen"
                            << with({{"accountStatus", "active"}});
    QTest::newRow("two-step sign-in") << with({{"twoStepPinEnabled", true}}) << "TwoStepVerification" << kit::Map{};
  }
  void nothingOfTheHomeRunsBehindAClosedGate() {
    QFETCH(kit::Map, closed);
    QFETCH(QString, screen);
    QFETCH(kit::Map, opened);
    Chain c(closed);
    TRY_VERIFY(c.shown(screen));
    c.ring(QStringLiteral("k1"));
    talvik::test::runQueuedWork();
    QCOMPARE(c.homes(), 0);
    QCOMPARE(c.prompts(), 0);
    QVERIFY(c.bed.permissions().requested.isEmpty());
    QVERIFY(!MediaFocusService::holds(QStringLiteral("k1")));
    QCOMPARE(c.callStatus(QStringLiteral("k1")), QStringLiteral("started"));

    // The gate opens: the home starts and rings the call that is still ringing.
    if (opened.isEmpty()) {
      auto *field = c.shown(screen)->findChild<QLineEdit *>(QStringLiteral("pinField"));
      QVERIFY(field);
      field->setText(pin);
      QTest::keyClick(field, Qt::Key_Return);
    } else {
      c.writeUser(opened);
    }
    TRY_COMPARE(c.homes(), 1);
    TRY_COMPARE(c.prompts(), 1);
    QCOMPARE(c.bed.permissions().requested.size(), 3);
  }

  // Ada's home, past every gate, with call k1 ringing in its prompt.
  static void ringTheHome(Chain &c) {
    TRY_COMPARE(c.homes(), 1);
    c.ring(QStringLiteral("k1"));
    TRY_COMPARE(c.prompts(), 1);
    QVERIFY(MediaFocusService::holds(QStringLiteral("k1")));
  }

  void closingAGateAgainTearsTheHomeDown() {
    Chain c(signedUp);
    ringTheHome(c);
    if (QTest::currentTestFailed()) return;

    // Closed by an administrator while the call rings: the prompt goes without answering for Ada.
    c.writeUser(kit::Map{{"accountStatus", "banned"}}, true);
    TRY_COMPARE(c.homes(), 0);
    QCOMPARE(c.prompts(), 0);
    talvik::test::runQueuedWork();
    QVERIFY(!MediaFocusService::holds(QStringLiteral("k1")));
    QCOMPARE(c.callStatus(QStringLiteral("k1")), QStringLiteral("started"));
    c.ring(QStringLiteral("k2"));
    talvik::test::runQueuedWork();
    QCOMPARE(c.prompts(), 0);

    // Lifted: a new home, which rings what still rings.
    c.writeUser(kit::Map{{"accountStatus", "active"}}, true);
    TRY_COMPARE(c.homes(), 1);
    TRY_COMPARE(c.prompts(), 2);
  }

  // The home may be gone before its prompt's flow hears that the prompt closed (its deletion can come
  // first in the event queue): the call's media is released all the same, and nothing is answered.
  void aHomeDestroyedWhileItRingsReleasesTheCall() {
    Chain c(signedUp);
    ringTheHome(c);
    if (QTest::currentTestFailed()) return;

    delete c.app->findChild<AuthenticatedHome *>();
    talvik::test::runQueuedWork();
    QCOMPARE(c.prompts(), 0);
    QVERIFY(!MediaFocusService::holds(QStringLiteral("k1")));
    QCOMPARE(c.callStatus(QStringLiteral("k1")), QStringLiteral("started"));
  }
};

TALVIK_TEST(GateChainTest)
#include "tst_gate_chain.moc"
