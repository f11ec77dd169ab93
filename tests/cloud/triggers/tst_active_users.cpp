// discover/activeUsers as the backend keeps it from the week's posts and the people's profiles.
#include <QTest>

#include "cloud/local/triggers/triggers.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::CloudTestbed;
using talvik::test::runQueuedWork;

namespace active_user_tests {

using cloud::local::Caller;
using cloud::local::Write;

// A bed with a hand-moved clock and four people with profiles but no posts. The profiles hold an
// email and a phone number so that a test can notice them leaking into the suggestions.
struct Week {
  Week() : bed(true) {
    for (const char *name : {"ada", "bola", "carl", "dayo"}) uid.insert(QString::fromLatin1(name), bed.ensureAccount(QString::fromLatin1(name)));
    for (const auto &[name, id] : uid.asKeyValueRange())
      put("users/" + id, {{"uid", id}, {"displayName", name.left(1).toUpper() + name.mid(1)}, {"email", name + "@test.talvik"}, {"phoneNumber", "+2348010000000"}}, true);
    // Lets the work set off by the new profiles finish before a test starts counting.
    runQueuedWork();
  }
  cloud::local::Store &store() { return bed.cloud().store(); }
  // Writes with server rights, so the clients' rules do not apply. It does not wait for the
  // triggers: run the queued work before reading suggestions that depend on it. Without merge the
  // whole document is replaced.
  void put(const QString &path, const kit::Map &data, bool merge = false) {
    store().commit({Write::set(path, data, merge)}, Caller::serverRights());
  }
  void post(const QString &name) {
    // Shared by all Weeks in the process, so the ids go on rising from test to test and no post
    // overwrites an earlier one.
    static int n = 0;
    put(QStringLiteral("feedPosts/p%1").arg(++n), {{"authorId", uid[name]}, {"text", "hello"}, {"active", true}});
    runQueuedWork();
  }
  kit::List suggested() {
    const auto d = store().get("discover/activeUsers", Caller::serverRights());
    // A missing document and an empty list look the same to the tests.
    return d ? d->data["users"].asList() : kit::List{};
  }
  // Keeps the stored order, which is what the ranking tests compare.
  QStringList names() {
    QStringList out;
    for (const kit::Value &e : suggested()) out << e.asMap()["displayName"].asString();
    return out;
  }
  CloudTestbed bed;
  QHash<QString, QString> uid;
};

}  // namespace active_user_tests

using active_user_tests::Week;

class ActiveUsersTest : public QObject {
  Q_OBJECT
 private slots:
  void thePostersOfTheWeekMostPostsFirst() {
    Week w;
    w.post("ada");
    w.post("bola");
    w.post("bola");
    // Ada posted first but has one post to Bola's two, so the count decides and not the order of
    // posting.
    QCOMPARE(w.names(), QStringList({"Bola", "Ada"}));
    const kit::Map bola = w.suggested().at(0).asMap();
    QCOMPARE(bola["posts"].asInt(), 2);
    QCOMPARE(bola["uid"].asString(), w.uid["bola"]);
    // Only what the public profile shows.
    QVERIFY(!bola.contains("email"));
    QVERIFY(!bola.contains("phoneNumber"));
    // A status counts as a post.
    w.put("userStories/s1", {{"ownerId", w.uid["ada"]}, {"active", true}});
    w.put("userStories/s2", {{"ownerId", w.uid["ada"]}, {"active", true}});
    runQueuedWork();
    // One post and two statuses make three for Ada, against two for Bola.
    QCOMPARE(w.names(), QStringList({"Ada", "Bola"}));
    // A new name reaches the suggestion.
    w.put("users/" + w.uid["bola"], {{"displayName", "Bola Tinubu"}}, true);
    runQueuedWork();
    QCOMPARE(w.names(), QStringList({"Ada", "Bola Tinubu"}));

    // Eight days on, a week without posts leaves nobody.
    w.bed.clock()->advance(8LL * 24 * 3600 * 1000);
    // Called directly, as no write follows the clock's move that could set off an update. After
    // eight days the posts lie outside the week, and the person's own activity document goes as
    // well.
    cloud::local::triggers::refreshActiveUsers(w.store());
    QVERIFY(w.suggested().empty());
    QVERIFY(!w.store().get("discoverActivity/" + w.uid["ada"], cloud::local::Caller::serverRights()));
  }

  void hiddenAndRestrictedPeopleAreNotSuggested() {
    Week w;
    w.put("users/" + w.uid["carl"], {{"privacyDiscoverable", false}}, true);
    w.put("users/" + w.uid["dayo"], {{"accountStatus", "suspended"}}, true);
    // All three post equally, so only the profile settings can keep Carl and Dayo out.
    for (const char *name : {"ada", "carl", "dayo"}) w.post(QString::fromLatin1(name));
    QCOMPARE(w.names(), QStringList({"Ada"}));
    // Showing oneself again, or the end of a suspension, brings the person back.
    w.put("users/" + w.uid["carl"], {{"privacyDiscoverable", true}}, true);
    runQueuedWork();
    QCOMPARE(w.names().size(), 2);
    w.put("users/" + w.uid["dayo"], {{"accountStatus", "banned"}}, true);
    // The suspension ended in 2020, so Ada counts as free again although her status still says
    // suspended.
    w.put("users/" + w.uid["ada"], {{"accountStatus", "suspended"}, {"accountStatusUntil", "2020-01-01T00:00:00"}}, true);
    runQueuedWork();
    // Two names without Dayo can only be Ada and Carl, as Bola has not posted.
    QCOMPARE(w.names().size(), 2);
    QVERIFY(!w.names().contains("Dayo"));
  }

  void pinsOutlastAQuietWeek() {
    Week w;
    w.post("ada");
    // Replaces the list that Ada's post produced. Carl has no posts at all, so after the refresh
    // only the pin can account for him.
    w.put("discover/activeUsers", {{"users", kit::List{kit::Map{{"uid", w.uid["ada"]}, {"displayName", "Ada"}, {"posts", 1}},
                                                       kit::Map{{"uid", w.uid["carl"]}, {"displayName", "Carl"}, {"pinned", true}}}}});
    w.bed.clock()->advance(8LL * 24 * 3600 * 1000);
    cloud::local::triggers::refreshActiveUsers(w.store());
    QCOMPARE(w.names(), QStringList({"Carl"}));
    // The refresh has to carry the flag over, or the next one would have nothing to keep Carl by.
    QCOMPARE(w.suggested().at(0).asMap()["pinned"].asBool(), true);
  }

  void clientsReadTheSuggestionsButNeverWriteThem() {
    Week w;
    w.post("ada");
    w.bed.signInAs("bola");
    // Source::server asks for the cloud's own answer and not a cached one.
    QCOMPARE(kit::test::await(w.bed.firestore().doc("discover/activeUsers").get(cloud::Source::server)).data()["users"].asList().size(), 1);
    bool refused = false;
    try {
      kit::test::await(w.bed.firestore().doc("discover/activeUsers").set({{"users", kit::List{}}}));
    } catch (const cloud::FirestoreError &e) {
      // Stays false if the write goes through or fails with another code, so both fail the test.
      refused = e.code() == QLatin1String("permission-denied");
    }
    QVERIFY(refused);
    // The refused write would have emptied the list; Ada is still in it.
    QCOMPARE(w.suggested().size(), 1);
  }
};

TALVIK_TEST(ActiveUsersTest)
#include "tst_active_users.moc"
