// Built with AddressSanitizer on its own: transactions whose lambdas capture a const QString, so that a
// capture destroyed twice inside runTransaction's co_await shows as a heap-use-after-free.
#include <QCoreApplication>

#include <cstdio>

#include "cloud/firestore/firestore.h"
#include "cloud/local/local_cloud.h"
#include "kit/task.h"

using namespace cloud;

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  auto localCloud = local::LocalCloud::openInMemory();
  Firestore fs(localCloud->documentBackend(), [] { return QStringLiteral("ada"); });
  fs.setServerRights(true);  // the transaction's mechanics, not the access rules
  const auto doc = fs.doc("people/ada");
  const QString name = QStringLiteral("Ada Lovelace, a name longer than any short-string buffer");
  kit::test::await(fs.runTransaction([name, doc](Transaction &t) -> kit::Task<void> {
    auto reading = t.get(doc);
    const auto before = co_await reading;
    t.set(doc, {{"name", name}, {"seen", before.exists()}});
  }));
  const qint64 size = kit::test::await(fs.runTransaction([name, doc](Transaction &t) -> kit::Task<qint64> {
    auto reading = t.get(doc);
    const auto snap = co_await reading;
    co_return snap.get("name").asString().size() + name.size();
  }));
  if (size != 2 * name.size()) {
    std::fprintf(stderr, "unexpected size %lld\n", static_cast<long long>(size));
    return 1;
  }
  return 0;
}
