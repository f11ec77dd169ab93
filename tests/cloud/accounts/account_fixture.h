#pragma once
// A cloud test bed with helpers for the account routes: server-side document access, the outbox, and
// a second API client that speaks for another signed-in person.

#include <QFile>
#include <QRegularExpression>

#include <memory>

#include "cloud/local/api/json_body.h"
#include "support/cloud_testbed.h"

namespace accounts_test {

inline kit::Task<QString> fixedToken(QString token) { co_return token; }

struct AccountsFixture {
  explicit AccountsFixture(bool fakeClock = false) : bed(fakeClock) {}

  talvik::test::CloudTestbed bed;

  cloud::local::Store &store() { return bed.cloud().store(); }
  std::optional<kit::Map> doc(const QString &path) {
    auto d = store().get(path, cloud::local::Caller::serverRights());
    if (!d) return std::nullopt;
    return d->data;
  }
  void put(const QString &path, const kit::Map &data) {
    store().commit({cloud::local::Write::set(path, data, true)}, cloud::local::Caller::serverRights());
  }

  cloud::ApiReply post(const QString &path, const kit::Map &body, bool withToken = true) {
    cloud::ApiCallOptions o;
    o.withToken = withToken;
    return kit::test::await(bed.api().post(path, body, o));
  }
  cloud::ApiReply get(const QString &path, QList<std::pair<QString, QString>> query = {}) {
    cloud::ApiCallOptions o;
    o.query = std::move(query);
    return kit::test::await(bed.api().get(path, o));
  }

  // An API client carrying the ID token of `name` (created and signed in through the accounts).
  std::unique_ptr<cloud::ApiClient> clientFor(const QString &name) {
    const QString uid = bed.signInAs(name);
    Q_UNUSED(uid);
    const auto signedIn = bed.cloud().accounts().signIn(talvik::test::CloudTestbed::emailOf(name),
                                                        talvik::test::CloudTestbed::passwordOf(name));
    auto client = std::make_unique<cloud::ApiClient>(bed.cloud().apiBaseUrl());
    const QString token = signedIn.idToken;
    client->setTokenProvider([token] { return fixedToken(token); });
    return client;
  }

  QStringList outboxLines() {
    QFile f(bed.cloud().outboxPath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  // The code of the newest message for `destination`; empty when there is none.
  QString lastCodeFor(const QString &destination) {
    const QStringList lines = outboxLines();
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
      const QStringList cols = it->split(QLatin1Char('\t'));
      if (cols.size() == 4 && cols[2] == destination) {
        const auto m = QRegularExpression(QStringLiteral("\\b(\\d{6})\\b")).match(cols[3]);
        if (m.hasMatch()) return m.captured(1);
      }
    }
    return {};
  }
};

inline QString message(const cloud::ApiReply &r) { return r.body["message"].asString(); }

}  // namespace accounts_test
