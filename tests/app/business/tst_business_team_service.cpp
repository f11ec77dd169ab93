// The app's side of a business team against the local cloud's routes: an invitation seen and answered
// by the invitee, the role that follows the roster, and the sentences of refusals.
#include <QTest>

#include "app/business/business_team_service.h"
#include "cloud/local/local_cloud.h"
#include "support/app_testbed.h"
#include "support/test_main.h"

using kit::test::await;
using talvik::test::AppTestbed;

namespace team_service_tests {

// Waits for the task and turns it into one string, the exception's UTF-8 text or "no error", so
// refusals and successes are checked by the same comparison. Only exceptions derived from
// std::exception become text.
QString failureOf(kit::Task<kit::Map> task) {
  try {
    await(std::move(task));
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
  return QStringLiteral("no error");
}

// Field order matters: bed is built first because the two id initializers call into it. Ada is
// signed in and Bola only gets an account, so every test starts in Ada's session, with her own id
// serving as the business id.
struct Shop {
  AppTestbed bed;
  QString ada = bed.signInAs("ada");
  QString bola = bed.ensureAccount("bola");
  Shop() {
    put("businessProfiles/" + ada, {{"businessName", "Ada Foods"}});
    put("users/" + ada, {{"displayName", "Ada"}});
    put("users/" + bola, {{"displayName", "Bola"}});
  }
  // Commits straight to the store with server rights, so the seed data does not pass through the
  // service under test.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::Caller::serverRights());
  }
};

}  // namespace team_service_tests

using team_service_tests::failureOf;
using team_service_tests::Shop;

class BusinessTeamServiceTest : public QObject {
  Q_OBJECT
 private slots:
  void anInviteeSeesAndAcceptsTheInvitation() {
    Shop s;
    BusinessTeamService team;
    // The free plan has the owner's seat only; the server's sentence reaches the view.
    QCOMPARE(failureOf(team.invite(s.bola, BusinessRole::manager)),
             QStringLiteral("Your plan has no free seat. Upgrade your plan to add people."));
    // Three seats lift the seat refusal above, so the next refusal can only be about the role
    // asked for.
    s.put("businessPlans/" + s.ada, {{"plan", "gold"}, {"seats", 3}});
    QCOMPARE(failureOf(team.invite(s.bola, BusinessRole::owner)), QStringLiteral("A business has one owner."));
    QCOMPARE(failureOf(team.invite(s.bola, BusinessRole::manager)), QStringLiteral("no error"));
    auto ownRole = team.watchRoleFor(s.ada).first();
    QCOMPARE(await(std::move(ownRole)), std::optional(BusinessRole::owner));

    // The session changes while `team` stays the same object, so its watches have to follow
    // whoever is signed in now.
    s.bed.signInAs("bola");
    auto pending = team.watchPendingInvites().first();
    const QList<BusinessMember> invites = await(std::move(pending));
    QCOMPARE(invites.size(), 1);
    QCOMPARE(invites[0].businessId, s.ada);
    QCOMPARE(invites[0].bestBusinessName(), QStringLiteral("Ada Foods"));
    QCOMPARE(invites[0].invitedByName, QStringLiteral("Ada"));
    QCOMPARE(invites[0].role, BusinessRole::manager);
    // Read without waiting: the watch above has already delivered, and its result is kept for this
    // account.
    QCOMPARE(team.cachedPendingInvites().size(), 1);
    auto before = team.watchRoleFor(s.ada).first();
    QVERIFY(!await(std::move(before)));  // invited is not yet a role

    QCOMPARE(failureOf(team.respondToInvite(s.ada, true)), QStringLiteral("no error"));
    auto after = team.watchRoleFor(s.ada).first();
    QCOMPARE(await(std::move(after)), std::optional(BusinessRole::manager));
    auto active = team.watchActiveMemberships().first();
    QCOMPARE(await(std::move(active)).size(), 1);
    // The same answer given twice: the first one closed the invitation, so the second is refused
    // and the role is not granted again.
    QCOMPARE(failureOf(team.respondToInvite(s.ada, true)), QStringLiteral("This invitation is no longer open."));

    // Another account never sees Bola's cached memberships.
    s.bed.signInAs("ada");
    QVERIFY(team.cachedActiveMemberships().isEmpty());
    s.bed.signOut();
    // Signed out, a command fails with a sentence, while the role watch below still delivers a
    // value, an empty optional.
    QCOMPARE(failureOf(team.removeMember(s.ada, s.bola)), QStringLiteral("Sign in again to manage your team."));
    auto signedOut = team.watchRoleFor(s.ada).first();
    QVERIFY(!await(std::move(signedOut)));
  }
};

TALVIK_TEST(BusinessTeamServiceTest)
#include "tst_business_team_service.moc"
