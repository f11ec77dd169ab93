/*
 * Sets up a fresh cloud with four accounts and their user records, then lets a test seed and read
 * data as the server and call the API as any named client. Tests usually seed with `put`, act
 * through `call` or `ok`, and look at the effect with `doc` or `audit`, which see documents
 * whatever the clients may read. All of it goes through the one `bed`.
 */
#pragma once
// A cloud with one staff member (Carol) and people who are not staff, called as outside clients.
#include <QTest>

#include "cloud/api_client.h"
#include "support/cloud_testbed.h"
#include "support/wait.h"

namespace admin_platform_tests {

struct Console {
  talvik::test::CloudTestbed bed;
  QString carol, ada, bola, chidi;

  Console() {
    carol = bed.ensureAccount(QStringLiteral("carol"));
    ada = bed.ensureAccount(QStringLiteral("ada"));
    bola = bed.ensureAccount(QStringLiteral("bola"));
    chidi = bed.ensureAccount(QStringLiteral("chidi"));
    put(QStringLiteral("users/") + carol, {{"displayName", "Carol"}, {"email", "carol@test.talvik"}, {"isAdmin", true}}, true);
    put(QStringLiteral("users/") + ada, {{"displayName", "Ada Obi"}, {"email", "ada@test.talvik"}}, true);
    put(QStringLiteral("users/") + bola, {{"displayName", "Bola"}, {"email", "bola@test.talvik"}}, true);
    put(QStringLiteral("users/") + chidi, {{"displayName", "Chidi"}, {"email", "chidi@test.talvik"}}, true);
  }
  // By default the whole document is replaced. Merging keeps fields already there, which the
  // constructor asks for on the user records.
  void put(const QString &path, const kit::Map &fields, bool merge = false) {
    kit::test::await(bed.admin().doc(path).set(fields, merge ? cloud::SetOptions::mergeAll() : cloud::SetOptions{}));
  }
  kit::Map doc(const QString &path) { return kit::test::await(bed.admin().doc(path).get()).data(); }
  cloud::ApiReply call(const QString &who, const QByteArray &method, const QString &path, const kit::Value &body = {},
                       QList<std::pair<QString, QString>> query = {}) {
    cloud::ApiCallOptions options;
    options.query = std::move(query);
    // A GET is sent without its body, so one loop can pass the same arguments for each method.
    return kit::test::await(bed.client(who).api().call(method, path, method == "GET" ? kit::Value() : body, options));
  }
  // The reply of a call that must succeed.
  kit::Map ok(const QString &who, const QByteArray &method, const QString &path, const kit::Value &body = {},
              QList<std::pair<QString, QString>> query = {}) {
    const cloud::ApiReply reply = call(who, method, path, body, std::move(query));
    if (reply.status != 200) qWarning() << path << reply.raw;
    // QCOMPARE returns from its enclosing function without a value, so it sits in a void lambda. A
    // mismatch marks the test failed, but `ok` still goes on and returns the body.
    [&] { QCOMPARE(reply.status, 200); }();
    return reply.body.asMap();
  }
  // Records come in no requested order.
  QList<kit::Map> audit(const QString &action) {
    QList<kit::Map> out;
    const auto records = kit::test::await(
        bed.admin().collection(QStringLiteral("adminAudit")).whereEqualTo(QStringLiteral("action"), action).get());
    for (const auto &d : records.docs()) out << d.data();
    return out;
  }
};

}  // namespace admin_platform_tests
