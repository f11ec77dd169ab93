// Who may read and write the conversations with Kesu and the assistant's own records.
#include <QTest>

#include "cloud/firestore/firestore_error.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"

using kit::test::await;
using talvik::test::CloudTestbed;
using talvik::test::errorCodeOf;

namespace assistant_rule_tests {

// The expected codes: the first for a request the rules turn down, the second for one that raised
// no FirestoreError.
const QString refused = QStringLiteral("permission-denied");
const QString accepted = QStringLiteral("no error");

// A well-formed conversation. The id inside has to match the last part of the path it is written
// to, so the caller passes the same one, or a different one to provoke a refusal.
kit::Map conversation(const QString &id) {
  return {{"id", id},
          {"title", "Sending money"},
          {"messages", kit::List{kit::Map{{"text", "How do I send money?"}, {"fromUser", true}}}},
          {"updatedAt", "2026-12-17T10:00:00.000"}};
}

QString attempt(kit::Task<void> t) {
  return errorCodeOf<cloud::FirestoreError>([&] { await(std::move(t)); });
}

// A template because a document and a collection give different result types; the result is
// dropped and just the code is kept.
template <class T>
QString reading(kit::Task<T> t) {
  return errorCodeOf<cloud::FirestoreError>([&] { await(std::move(t)); });
}

}  // namespace assistant_rule_tests


class AssistantRulesTest : public QObject {
  Q_OBJECT
 private slots:
  void onlyTheOwnerReadsAndWritesConversations() {
    using assistant_rule_tests::accepted;
    using assistant_rule_tests::conversation;
    using assistant_rule_tests::refused;
    CloudTestbed bed;
    const QString ada = bed.signInAs("ada");
    cloud::Firestore &mine = bed.firestore();
    // A second client with its own user, so both people stay signed in and can be refused or
    // accepted side by side.
    cloud::Firestore &bola = bed.client("bola").firestore();
    const QString path = QStringLiteral("aiConversations/%1/threads/c1").arg(ada);
    QCOMPARE(assistant_rule_tests::attempt(mine.doc(path).set(conversation("c1"))), accepted);
    QCOMPARE(assistant_rule_tests::reading(mine.collection(QStringLiteral("aiConversations/%1/threads").arg(ada)).get(cloud::Source::server)), accepted);
    // The document exists by now, written by Ada above, so the refusals concern a real
    // conversation.
    QCOMPARE(assistant_rule_tests::reading(bola.doc(path).get(cloud::Source::server)), refused);
    QCOMPARE(assistant_rule_tests::reading(bola.collection(QStringLiteral("aiConversations/%1/threads").arg(ada)).get(cloud::Source::server)), refused);
    QCOMPARE(assistant_rule_tests::attempt(bola.doc(path).set(conversation("c1"))), refused);
    QCOMPARE(assistant_rule_tests::attempt(bola.doc(path).remove()), refused);
    // A conversation names its own id; messages are a list of objects.
    QCOMPARE(assistant_rule_tests::attempt(mine.doc(QStringLiteral("aiConversations/%1/threads/c2").arg(ada)).set(conversation("c1"))), refused);
    // The id still matches the path, which leaves the type of messages as the one thing wrong.
    kit::Map broken = conversation("c1");
    broken.insert(QStringLiteral("messages"), "not a list");
    QCOMPARE(assistant_rule_tests::attempt(mine.doc(path).set(broken)), refused);
    // The parent document is never written, and nobody writes the assistant's allowance.
    QCOMPARE(assistant_rule_tests::attempt(mine.doc(QStringLiteral("aiConversations/") + ada).set({{"owner", ada}})), refused);
    // The owner may neither raise this number nor read it.
    QCOMPARE(assistant_rule_tests::attempt(mine.doc(QStringLiteral("aiTokenAccounts/") + ada).set({{"purchasedTokensRemaining", 1000000}})), refused);
    QCOMPARE(assistant_rule_tests::reading(mine.doc(QStringLiteral("aiTokenAccounts/") + ada).get(cloud::Source::server)), refused);
    // Kept for last, since the earlier checks use this conversation; the same removal was refused
    // to Bola.
    QCOMPARE(assistant_rule_tests::attempt(mine.doc(path).remove()), accepted);
  }
};

TALVIK_TEST(AssistantRulesTest)
#include "tst_assistant_rules.moc"
