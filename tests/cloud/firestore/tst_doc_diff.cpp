// The changes of a live query, checked by applying them to the earlier result: whatever the reordering,
// they must rebuild the new result exactly, with each index pointing where the document really is.
#include <QRandomGenerator>
#include <algorithm>
#include <random>
#include <QTest>

#include "cloud/firestore/firestore_core.h"
#include "support/test_main.h"

using cloud::DocumentChange;
using cloud::detail::DocView;

namespace {

std::vector<DocView> docs(const QString &spec) {  // "a b c*" : paths a, b, c; '*' marks changed data
  std::vector<DocView> out;
  for (const auto &w : spec.split(u' ', Qt::SkipEmptyParts)) {
    DocView d;
    d.path = QString(w).remove(u'*');
    d.data = kit::Map{{"v", w.endsWith(u'*') ? 2 : 1}};
    out.push_back(d);
  }
  return out;
}

// Applies the changes to `last` one by one, as a list model would, and fails when an index is off.
QStringList apply(const std::vector<DocView> &last, const std::vector<DocView> &now, bool &ok) {
  QStringList cur;
  for (const auto &d : last) cur << d.path;
  ok = true;
  for (const auto &c : cloud::detail::diffDocuments(last, now, false)) {
    const QString path = c.inNow < 0 ? last[size_t(c.inLast)].path : now[size_t(c.inNow)].path;
    if (c.type != DocumentChange::Type::added) {
      ok = ok && c.oldIndex >= 0 && cur.value(c.oldIndex) == path;
      cur.removeAt(c.oldIndex);
    }
    if (c.type != DocumentChange::Type::removed) {
      ok = ok && c.newIndex >= 0 && c.newIndex <= cur.size();
      cur.insert(c.newIndex, path);
    }
  }
  return cur;
}

QStringList paths(const std::vector<DocView> &v) {
  QStringList out;
  for (const auto &d : v) out << d.path;
  return out;
}

}  // namespace

class DocDiffTest : public QObject {
  Q_OBJECT
 private slots:
  void rebuildsTheNewList_data() {
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("kinds");  // one letter per change: a(dded) m(odified) r(emoved)
    QTest::newRow("unchanged") << "a b c" << "a b c" << "";
    QTest::newRow("appended") << "a b" << "a b c" << "a";
    QTest::newRow("prepended") << "b c" << "a b c" << "a";
    QTest::newRow("removed middle") << "a b c" << "a c" << "r";
    QTest::newRow("data changed") << "a b c" << "a b* c" << "m";
    QTest::newRow("changed and moved to front") << "a b c" << "c* a b" << "m";
    QTest::newRow("changed and moved back") << "a b c" << "b a* c" << "m";
    QTest::newRow("two changed, crossing") << "x y u" << "u y* x*" << "mm";
    QTest::newRow("moved without a change") << "a b c" << "c a b" << "mm";
    QTest::newRow("everything replaced") << "a b" << "c d" << "rraa";
    QTest::newRow("mixed") << "a b c d e" << "f e* b g a*" << "rramam";
  }
  void rebuildsTheNewList() {
    QFETCH(QString, last);
    QFETCH(QString, now);
    QFETCH(QString, kinds);
    const auto before = docs(last), after = docs(now);
    bool ok = false;
    QCOMPARE(apply(before, after, ok), paths(after));
    QVERIFY(ok);
    QString seen;
    for (const auto &c : cloud::detail::diffDocuments(before, after, false))
      seen += "amr"[int(c.type)];
    QCOMPARE(seen, kinds);
  }

  void randomReorderings() {
    auto *rng = QRandomGenerator::global();
    for (int round = 0; round < 300; ++round) {
      std::vector<DocView> last, now;
      const int n = int(rng->bounded(12));
      for (int i = 0; i < n; ++i) last.push_back(docs(QString::number(i)).front());
      for (int i = 0; i < n + 4; ++i)
        if (rng->bounded(3) != 0) now.push_back(docs(QString::number(i) + (rng->bounded(3) == 0 ? "*" : "")).front());
      // Mostly small moves, as a chat sees them; sometimes a full shuffle.
      if (round % 4 == 0)
        std::shuffle(now.begin(), now.end(), std::mt19937(round));
      else if (now.size() > 1)
        std::swap(now[rng->bounded(int(now.size()))], now[rng->bounded(int(now.size()))]);
      bool ok = false;
      QCOMPARE(apply(last, now, ok), paths(now));
      QVERIFY2(ok, qPrintable(paths(last).join(u' ') + QStringLiteral(" -> ") + paths(now).join(u' ')));
    }
  }
};

TALVIK_TEST(DocDiffTest)
#include "tst_doc_diff.moc"
