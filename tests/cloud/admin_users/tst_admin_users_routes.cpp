/*
 * Calls the staff routes for finding, inspecting, correcting, verifying, resetting and deleting a
 * person, and tests how topics are drawn from posts. A route test builds its own People, prepares
 * documents with admin rights, calls the route under an account name, then reads the result back
 * with admin rights. Decisions are judged by the reply, the changed documents and the adminAudit
 * records about that person, and several refusals must leave no such record. The topic rows need
 * no cloud: they call topicsOf directly.
 */
#include <QTest>

#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/admin/post_interests.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using kit::test::await;
using namespace Qt::StringLiterals;

namespace {

// Carol is staff; Ada is the person looked after; Bola is nobody in particular.
struct People {
  // Must stay the first member: the initialisers below use it, and members are initialised in the
  // order they are declared.
  talvik::test::CloudTestbed bed;
  QString carol = bed.ensureAccount(u"carol"_s);
  QString ada = bed.ensureAccount(u"ada"_s);
  QString bola = bed.ensureAccount(u"bola"_s);

  // Writes a document for Carol alone. Tests fill in Ada's and Bola's with what they need.
  People() { set(u"users/"_s + carol, {{"isAdmin", true}}); }

  // Merges, so a test can change one field later, such as a balance or isAdmin, and keep the rest
  // of the document.
  void set(const QString &path, const kit::Map &data) { await(bed.admin().doc(path).set(data, cloud::SetOptions::mergeAll())); }
  kit::Map doc(const QString &path) { return await(bed.admin().doc(path).get()).data(); }
  bool exists(const QString &path) { return await(bed.admin().doc(path).get()).exists(); }

  // who is an account name such as "carol", while the paths carry uids. Left out, body is a null
  // value, which is what the GET calls send.
  cloud::ApiReply call(const QString &who, const QByteArray &method, const QString &path, const kit::Value &body = {},
                       QList<std::pair<QString, QString>> query = {}) {
    cloud::ApiCallOptions options;
    options.query = std::move(query);
    return await(bed.client(who).api().call(method, path, body, options));
  }
  // what may itself contain a slash: "activity/summary" gives /admin/users/<uid>/activity/summary.
  QString user(const QString &uid, const QString &what) { return u"/admin/users/"_s + uid + u'/' + what; }

  // Finds records by the person acted on, not by the member of staff. No order is asked for, so
  // tests read the first record only after checking that there is just one.
  std::vector<kit::Map> auditsOf(const QString &targetId) {
    const auto snap = await(bed.admin().collection(u"adminAudit"_s).whereEqualTo(u"targetId"_s, targetId).get());
    std::vector<kit::Map> out;
    for (const auto &d : snap.docs()) out.push_back(d.data());
    return out;
  }
};

QString messageOf(const cloud::ApiReply &r) { return r.body.asMap().value(u"message"_s).asString(); }

}  // namespace

class AdminUsersRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  // The POST rows carry filled-in bodies, so the refusal has to come from who is calling and not
  // from a missing reason or note.
  void onlyStaffReachPeople_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("what");
    QTest::addColumn<kit::Map>("body");
    QTest::newRow("overview") << QByteArray("GET") << u"overview"_s << kit::Map{};
    QTest::newRow("kesu") << QByteArray("GET") << u"kesu"_s << kit::Map{};
    QTest::newRow("summary") << QByteArray("GET") << u"activity/summary"_s << kit::Map{};
    QTest::newRow("timeline") << QByteArray("GET") << u"activity/timeline"_s << kit::Map{};
    QTest::newRow("details") << QByteArray("POST") << u"details"_s
                             << kit::Map{{"displayName", "Bola"}, {"phoneNumber", ""}, {"about", ""}, {"emailVerified", false},
                                         {"phoneVerified", false}, {"reason", "mine now"}};
    QTest::newRow("delete") << QByteArray("POST") << u"delete"_s << kit::Map{{"reason", "because"}};
    QTest::newRow("security reset") << QByteArray("POST") << u"security-reset"_s << kit::Map{{"note", "because"}};
    QTest::newRow("verification") << QByteArray("POST") << u"verification"_s << kit::Map{{"verified", true}, {"note", "because"}};
  }
  void onlyStaffReachPeople() {
    QFETCH(QByteArray, method);
    QFETCH(QString, what);
    QFETCH(kit::Map, body);
    People p;
    // Gives the refused calls something to spoil: a name that "details" would change to Bola and a
    // PIN that "security reset" would switch off.
    p.set(u"users/"_s + p.ada, {{"displayName", "Ada"}, {"twoStepPinEnabled", true}});
    const auto r = p.call(u"bola"_s, method, p.user(p.ada, what), method == "POST" ? kit::Value(body) : kit::Value());
    QCOMPARE(r.status, 403);
    QCOMPARE(messageOf(r), u"Only Talvik staff can do this."_s);
    // The refusal must not carry the person's data along with its message.
    QVERIFY(!r.body.asMap().contains(u"account"_s));
    // The same checks serve every row: the name for a correction, the document for a deletion, and
    // the empty audit for the rest, where a reset, a verification or a look at "kesu" would leave
    // a record.
    QCOMPARE(p.doc(u"users/"_s + p.ada).value(u"displayName"_s).asString(), u"Ada"_s);
    QVERIFY(p.exists(u"users/"_s + p.ada));
    QVERIFY(p.auditsOf(p.ada).empty());
    // Search names no person in its path, so it does not fit the rows and is tried here.
    QCOMPARE(p.call(u"bola"_s, "GET", u"/admin/users/search"_s, {}, {{u"q"_s, u"ad"_s}}).status, 403);
  }

  void searchFindsEveryAccountFromTwoCharacters() {
    People p;
    // The hash is planted to see whether search results give it away. The two numbers part after
    // "+23480", and the creation times are a day apart so that the order of the results can be
    // checked.
    p.set(u"users/"_s + p.ada, {{"displayName", "Adaeze Obi"}, {"email", "ada.obi@mail.test"}, {"phoneNumber", "+2348011112222"},
                                {"createdAt", "2026-01-02T10:00:00.000Z"}, {"paymentPinHash", "secret"}});
    p.set(u"users/"_s + p.bola, {{"displayName", "Bola"}, {"email", "bola@mail.test"}, {"phoneNumber", "+2348099990000"},
                                 {"createdAt", "2026-01-03T10:00:00.000Z"}});
    auto found = [&](const QString &q) {
      const auto r = p.call(u"carol"_s, "GET", u"/admin/users/search"_s, {}, {{u"q"_s, q}});
      // A failed call comes back as a list with its status in it, so the comparison fails and
      // shows the reason; an empty list would look like a search with no matches.
      if (r.status != 200) return QStringList{u"status %1"_s.arg(r.status)};
      QStringList ids;
      for (const kit::Value &u : r.body.asMap().value(u"users"_s).asList()) {
        // An extra entry in the list makes whichever search returned the hash fail its comparison.
        if (u.asMap().contains(u"paymentPinHash"_s)) ids << u"(pin hash leaked)"_s;
        ids << u[u"id"_s].asString();
      }
      return ids;
    };
    // Tried again until it matches, because the name becomes searchable some time after the
    // document is written. The searches after it are compared once.
    TRY_COMPARE(found(u"adae"_s), QStringList{p.ada});  // by name, once the name is indexed
    QCOMPARE(found(u"ADA.OBI@"_s), QStringList{p.ada});  // the e-mail as typed and lower-cased
    // Ada's number continues with 1 and Bola's with 9, so this start fits Ada alone; one digit
    // less fits both.
    QCOMPARE(found(u"+234801"_s), QStringList{p.ada});
    QCOMPARE(found(u"+23480"_s), (QStringList{p.bola, p.ada}));  // newest first
    QCOMPARE(found(p.ada), QStringList{p.ada});                  // a pasted uid
    // Trimmed, this is one character, less than the two a search needs. The answer is a normal
    // reply with nobody in it, since an error would show up here as "status ...".
    QCOMPARE(found(u" a "_s), QStringList{});
  }

  // Takes one account through a refusal for money, a refusal for a blank reason, and a deletion
  // once the wallet is empty. Deleting covers the users document, the sign-in account and the
  // person's place in chats.
  void anAccountWithMoneyIsNotDeleted() {
    People p;
    p.set(u"users/"_s + p.ada, {{"displayName", "Ada"}, {"email", "ada@test.talvik"}});
    // 150,000 kobo is 1,500 naira.
    p.set(u"wallets/"_s + p.ada, {{"balanceKobo", 150000}});
    p.set(u"chats/c1"_s, {{"participants", kit::List{p.ada, p.bola}}});
    const auto refused = p.call(u"carol"_s, "POST", p.user(p.ada, u"delete"_s), kit::Map{{"reason", "asked by phone"}});
    QCOMPARE(refused.status, 409);
    QCOMPARE(messageOf(refused), u"This account has money in its wallet. Pay it out before deleting the account."_s);
    QVERIFY(p.exists(u"users/"_s + p.ada));
    // The document and the sign-in account are separate, so both are checked: a refusal halfway
    // would leave a person with one and not the other.
    QVERIFY(p.bed.cloud().accounts().getUser(p.ada).has_value());
    QVERIFY(p.auditsOf(p.ada).empty());
    // The wallet is still full, yet the answer is 400 and not 409: the reason is checked before
    // the balance.
    QCOMPARE(p.call(u"carol"_s, "POST", p.user(p.ada, u"delete"_s), kit::Map{{"reason", "  "}}).status, 400);

    p.set(u"wallets/"_s + p.ada, {{"balanceKobo", 0}});
    const auto done = p.call(u"carol"_s, "POST", p.user(p.ada, u"delete"_s), kit::Map{{"reason", "asked by phone"}});
    QCOMPARE(done.status, 200);
    QVERIFY(!p.exists(u"users/"_s + p.ada));
    QVERIFY(!p.bed.cloud().accounts().getUser(p.ada).has_value());
    // The chat itself stays for Bola; Ada is just taken out of its participants.
    QCOMPARE(p.doc(u"chats/c1"_s).value(u"participants"_s).asStringList(), QStringList{p.bola});
    // Ada made no request of her own in this test. The route writes this document itself, so a
    // deletion by staff is recorded in the same place.
    const kit::Map request = p.doc(u"accountDeletionRequests/"_s + p.ada);
    QCOMPARE(request.value(u"reviewedBy"_s).asString(), p.carol);
    const auto audits = p.auditsOf(p.ada);
    // One record after three calls: the two refusals left none.
    QCOMPARE(audits.size(), size_t(1));
    QCOMPARE(audits[0].value(u"adminId"_s).asString(), p.carol);
    QCOMPARE(audits[0].value(u"action"_s).asString(), u"user_deleted"_s);
    QVERIFY(audits[0].value(u"createdAt"_s).asString().endsWith(u'Z'));
    // The request and the audit record carry the very same time, so they can be matched as one
    // decision.
    QCOMPARE(request.value(u"reviewedAt"_s), audits[0].value(u"createdAt"_s));
  }

  void staffAccountsAreNotDeletedHere() {
    People p;
    p.set(u"users/"_s + p.bola, {{"isAdmin", true}});
    const auto r = p.call(u"carol"_s, "POST", p.user(p.bola, u"delete"_s), kit::Map{{"reason", "leaving"}});
    // 409 and not 403: Carol may use this route, but it does not accept a member of staff as the
    // person to delete.
    QCOMPARE(r.status, 409);
    QVERIFY(p.bed.cloud().accounts().getUser(p.bola).has_value());
  }

  // Takes Ada through a reset, a verification, a correction and a look at "kesu", with the number
  // of her records going 1, 2, 3, 4. Each step relies on the ones before it, so a step added in
  // between shifts the later counts.
  void eachDecisionLeavesOneAuditRecord() {
    People p;
    p.set(u"users/"_s + p.ada, {{"displayName", "Ada"}, {"twoStepPinEnabled", true}, {"appLockEnabled", true}, {"about", "hi"}});
    p.set(u"verificationRequests/"_s + p.ada, {{"uid", p.ada}, {"status", "pending"}});

    // A note of 241 characters and one of spaces are both refused, and neither leaves a record.
    QCOMPARE(p.call(u"carol"_s, "POST", p.user(p.ada, u"security-reset"_s), kit::Map{{"note", QString(241, u'x')}}).status, 400);
    QCOMPARE(p.call(u"carol"_s, "POST", p.user(p.ada, u"security-reset"_s), kit::Map{{"note", "   "}}).status, 400);
    QVERIFY(p.auditsOf(p.ada).empty());
    QCOMPARE(p.call(u"carol"_s, "POST", p.user(p.ada, u"security-reset"_s), kit::Map{{"note", " Called from her number "}}).status, 200);
    kit::Map user = p.doc(u"users/"_s + p.ada);
    // Compared as an optional, so an empty answer would not pass for false: the route has to have
    // written the value.
    QCOMPARE(user.value(u"twoStepPinEnabled"_s).optBool(), std::optional<bool>(false));
    QCOMPARE(user.value(u"appLockEnabled"_s).optBool(), std::optional<bool>(false));
    QCOMPARE(user.value(u"supportSecurityResetBy"_s).asString(), p.carol);
    auto audits = p.auditsOf(p.ada);
    QCOMPARE(audits.size(), size_t(1));
    // The note becomes the record's summary, without the spaces around it.
    QCOMPARE(audits[0].value(u"summary"_s).asString(), u"Called from her number"_s);
    QCOMPARE(audits[0].value(u"adminId"_s).asString(), p.carol);
    QCOMPARE(user.value(u"supportSecurityResetAt"_s), audits[0].value(u"createdAt"_s));
    QVERIFY(audits[0].value(u"createdAt"_s).asString().endsWith(u'Z'));
    // After the reset the user's document no longer tells that the PIN was on, so the record keeps
    // the earlier value.
    QCOMPARE(audits[0][u"metadata"_s][u"previousTwoStepPinEnabled"_s].optBool(), std::optional<bool>(true));

    QCOMPARE(p.call(u"carol"_s, "POST", p.user(p.ada, u"verification"_s), kit::Map{{"verified", true}, {"note", "ID seen"}}).status, 200);
    user = p.doc(u"users/"_s + p.ada);
    QCOMPARE(user.value(u"userVerified"_s).optBool(), std::optional<bool>(true));
    QCOMPARE(user.value(u"userVerifiedBy"_s).asString(), p.carol);
    // Verifying the person also settles the request that was waiting, under the same member of
    // staff, so it does not stay pending.
    const kit::Map request = p.doc(u"verificationRequests/"_s + p.ada);
    QCOMPARE(request.value(u"status"_s).asString(), u"approved"_s);
    QCOMPARE(request.value(u"decidedBy"_s).asString(), p.carol);
    QCOMPARE(p.auditsOf(p.ada).size(), size_t(2));
    // Someone who never asked is verified all the same.
    p.set(u"users/"_s + p.bola, {{"displayName", "Bola"}});
    QCOMPARE(p.call(u"carol"_s, "POST", p.user(p.bola, u"verification"_s), kit::Map{{"verified", true}, {"note", "known"}}).status, 200);
    // No request is made up for someone who did not send one.
    QVERIFY(!p.exists(u"verificationRequests/"_s + p.bola));

    // Ada was "Ada" with "hi" as her about text, so two fields differ. The empty phone number and
    // the two false flags change nothing, and the reason is not a field of hers.
    const kit::Map details{{"displayName", "Ada Obi"}, {"phoneNumber", ""},  {"about", "Trader"},
                           {"emailVerified", false},   {"phoneVerified", false}, {"reason", "spelling"}};
    auto saved = p.call(u"carol"_s, "POST", p.user(p.ada, u"details"_s), details);
    QCOMPARE(saved.status, 200);
    QCOMPARE(saved.body[u"changed"_s].asStringList(), (QStringList{u"displayName"_s, u"about"_s}));
    QCOMPARE(p.doc(u"users/"_s + p.ada).value(u"supportUpdatedBy"_s).asString(), p.carol);
    // The name is kept in the sign-in account as well as in the document, and the two must agree.
    QCOMPARE(p.bed.cloud().accounts().getUser(p.ada)->displayName, u"Ada Obi"_s);
    QCOMPARE(p.auditsOf(p.ada).size(), size_t(3));
    // Sending the same details again changes nothing, so it succeeds with an empty list and the
    // count of records stays at 3.
    saved = p.call(u"carol"_s, "POST", p.user(p.ada, u"details"_s), details);
    QCOMPARE(saved.body[u"changed"_s].asStringList(), QStringList{});
    QCOMPARE(p.auditsOf(p.ada).size(), size_t(3));

    // Opening Kesu's picture is on the record too.
    const auto kesu = p.call(u"carol"_s, "GET", p.user(p.ada, u"kesu"_s));
    QCOMPARE(kesu.status, 200);
    // Ada has no posts in this test, yet the interests still come as a map and not as null.
    QVERIFY(kesu.body[u"interests"_s].isMap());
    audits = p.auditsOf(p.ada);
    QCOMPARE(audits.size(), size_t(4));
    // Looked up by action, because the four records come in no promised order.
    QCOMPARE(std::count_if(audits.begin(), audits.end(),
                           [](const kit::Map &a) { return a.value(u"action"_s).asString() == u"user_kesu_profile_viewed"_s; }),
             1);
  }

  void aCorrectionKeepsNamesUniqueAndNewAddressesUnverified() {
    People p;
    p.set(u"users/"_s + p.ada, {{"displayName", "Ada"}, {"email", "ada@test.talvik"}, {"emailVerified", true}});
    // This document makes the name "bola" taken. The correction below asks for it for Ada and gets
    // a 409.
    p.set(u"usernames/bola"_s, {{"uid", p.bola}});
    // The map is used for three calls, with one field changed between them, so each answer can be
    // put down to that field.
    kit::Map details{{"displayName", "Ada"}, {"email", "ada@new.test"}, {"phoneNumber", ""}, {"username", "bola"},
                     {"about", ""},          {"emailVerified", true},     {"phoneVerified", false}, {"reason", "fix"}};
    QCOMPARE(p.call(u"carol"_s, "POST", p.user(p.ada, u"details"_s), details).status, 409);
    details.insert(u"username"_s, u"ada_obi"_s);
    const auto saved = p.call(u"carol"_s, "POST", p.user(p.ada, u"details"_s), details);
    QCOMPARE(saved.status, 200);
    const kit::Map user = p.doc(u"users/"_s + p.ada);
    QCOMPARE(user.value(u"email"_s).asString(), u"ada@new.test"_s);
    // The request said emailVerified is true, but the address changed with it. The proof belonged
    // to the old address, so the stored flag becomes false.
    QCOMPARE(user.value(u"emailVerified"_s).optBool(), std::optional<bool>(false));
    QCOMPARE(p.doc(u"usernames/ada_obi"_s).value(u"uid"_s).asString(), p.ada);
    // The username now belongs to Ada herself and is no longer in conflict, which leaves the
    // address as the thing to refuse.
    details.insert(u"email"_s, u"not an address"_s);
    QCOMPARE(messageOf(p.call(u"carol"_s, "POST", p.user(p.ada, u"details"_s), details)), u"Enter a real email address."_s);
  }

  void interestsComeFromTheTopicsOfPublicPosts_data() {
    QTest::addColumn<QStringList>("posts");
    QTest::addColumn<QStringList>("topics");
    // Case is ignored and a tag counts once a post: "market" is in two posts, "tomatoes" in one
    // although it is written twice there, and "baskets" in one. The two tied at one come in the
    // order they appear.
    QTest::newRow("hashtags, most used first, once a post")
        << QStringList{u"Fresh #Tomatoes at the #market #tomatoes"_s, u"Our #market opens at 8"_s, u"New #baskets"_s}
        << QStringList{u"market"_s, u"tomatoes"_s, u"baskets"_s};
    // "Plantain" and "chips" are in two posts; "selling", "restocked" and the others are in one
    // and drop out.
    QTest::newRow("without hashtags, words that come back")
        << QStringList{u"Selling plantain chips today"_s, u"Plantain chips restocked"_s, u"Closed on Sunday"_s}
        << QStringList{u"plantain"_s, u"chips"_s};
    // "Thanks" and "everyone" are in both posts and would pass a plain count, so it is for being
    // common words that they are left out.
    QTest::newRow("common words and one-offs say nothing")
        << QStringList{u"Thanks everyone, really great"_s, u"Thanks everyone again"_s} << QStringList{};
    // In both cases the # follows a letter, so it does not start a tag, and with a single post no
    // word can come back.
    QTest::newRow("an e-mail's # is no hashtag") << QStringList{u"Order ref A#12 or mail x#y"_s} << QStringList{};
  }
  void interestsComeFromTheTopicsOfPublicPosts() {
    QFETCH(QStringList, posts);
    QFETCH(QStringList, topics);
    QCOMPARE(cloud::local::post_interests::topicsOf(posts), topics);
  }

  // Staff see the interests of a person's public posts and, in words, that no chat memory is kept.
  void kesusPictureIsBuiltFromPublicPosts() {
    People p;
    p.set(u"users/"_s + p.ada, {{"displayName", "Ada"}});
    p.set(u"feedPosts/p1"_s, {{"authorId", p.ada}, {"text", "Fresh #tomatoes at the #market"}, {"active", true}, {"createdAt", "2026-12-01T10:00:00Z"}});
    p.set(u"feedPosts/p2"_s, {{"authorId", p.ada}, {"text", "The #market opens at 8"}, {"active", true}, {"createdAt", "2026-12-02T10:00:00Z"}});
    p.set(u"feedPosts/p3"_s, {{"authorId", p.ada}, {"text", "#secret draft"}, {"active", false}, {"createdAt", "2026-12-03T10:00:00Z"}});
    p.set(u"feedPosts/p4"_s, {{"authorId", p.bola}, {"text", "#football"}, {"active", true}, {"createdAt", "2026-12-03T10:00:00Z"}});
    const auto kesu = p.call(u"carol"_s, "GET", p.user(p.ada, u"kesu"_s));
    QCOMPARE(kesu.status, 200);
    const kit::Map interests = kesu.body[u"interests"_s].asMap();
    // "market" is in p1 and p2, "tomatoes" in p1 alone. p3 is not active and p4 is Bola's, so
    // neither "secret" nor "football" may show up.
    QCOMPARE(interests.value(u"topics"_s).asStringList(), (QStringList{u"market"_s, u"tomatoes"_s}));
    QCOMPARE(interests.value(u"summary"_s).asString(), u"Posts about market and tomatoes."_s);
    QVERIFY(interests.value(u"builtAt"_s).asString().endsWith(u'Z'));
    QCOMPARE(kesu.body[u"memory"_s].asMap().value(u"kept"_s), kit::Value(false));
    // Switched off by the person: nothing is worked out of their posts.
    p.set(u"aiProfiles/"_s + p.ada, {{"optOut", true}});
    // The posts are still there and active, so the empty list is due to the person's choice alone.
    const kit::Map off = p.call(u"carol"_s, "GET", p.user(p.ada, u"kesu"_s)).body[u"interests"_s].asMap();
    QCOMPARE(off.value(u"optOut"_s), kit::Value(true));
    QVERIFY(off.value(u"topics"_s).asStringList().isEmpty());
  }

  void activityIsCountedAndToldNewestFirst() {
    People p;
    p.set(u"users/"_s + p.ada, {{"displayName", "Ada"}});
    // Someone with no history gets an empty list. This look is not audited, unlike one at "kesu":
    // the summary below still counts a single record, the one written by hand.
    QCOMPARE(p.call(u"carol"_s, "GET", p.user(p.ada, u"activity/timeline"_s)).body[u"events"_s].asList().size(), 0);
    p.set(u"reports/r1"_s, {{"reporterId", p.ada}, {"reason", "spam"}, {"createdAt", "2026-01-01T09:00:00.000Z"}});
    // Ada is the one reported here, so it counts as received. It has no reason, which the timeline
    // shows as "unspecified".
    p.set(u"reports/r2"_s, {{"reportedUserId", p.ada}, {"chatId", "c9"}, {"createdAt", "2026-01-03T09:00:00.000Z"}});
    p.set(u"calls/k1"_s, {{"callerId", p.ada}, {"status", "ended"}, {"createdAt", "2026-01-02T09:00:00.000Z"}});
    p.set(u"adminAudit/a1"_s, {{"targetId", p.ada}, {"action", "user_security_reset"}, {"createdAt", "2026-01-04T09:00:00.000Z"}});
    p.set(u"chats/c9"_s, {{"participants", kit::List{p.ada, p.bola}}});
    // Messages are counted by sender, inside the chats. They add to the summary but do not appear
    // as events in the timeline.
    p.set(u"chats/c9/messages/m1"_s, {{"senderId", p.ada}});
    p.set(u"chats/c9/messages/m2"_s, {{"senderId", p.ada}});

    const kit::Map s = p.call(u"carol"_s, "GET", p.user(p.ada, u"activity/summary"_s)).body[u"summary"_s].asMap();
    QCOMPARE(s.value(u"chatsJoined"_s).asInt(), 1);
    QCOMPARE(s.value(u"messagesSent"_s).asInt(), 2);
    QCOMPARE(s.value(u"reportsSubmitted"_s).asInt(), 1);
    QCOMPARE(s.value(u"reportsReceived"_s).asInt(), 1);
    QCOMPARE(s.value(u"callsStarted"_s).asInt(), 1);
    QCOMPARE(s.value(u"callsReceived"_s).asInt(), 0);
    QCOMPARE(s.value(u"auditRecords"_s).asInt(), 1);

    QStringList lines;
    for (const kit::Value &e : p.call(u"carol"_s, "GET", p.user(p.ada, u"activity/timeline"_s)).body[u"events"_s].asList())
      lines << e[u"title"_s].asString() + u" | "_s + e[u"detail"_s].asString();
    // The times run from 4 January back to 1 January, which is not the order of writing. Missing
    // fields get words of their own: a report without a status reads "open" and a call without a
    // kind reads "voice". The audit record has no summary, so nothing follows its bar.
    QCOMPARE(lines, (QStringList{u"user security reset | "_s, u"Received report: open | unspecified - chat c9"_s,
                                 u"Started call: voice | ended"_s, u"Submitted report: open | spam"_s}));
  }
};

TALVIK_TEST(AdminUsersRoutesTest)
#include "tst_admin_users_routes.moc"
