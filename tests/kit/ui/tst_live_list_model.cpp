#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTest>

#include "cloud/firestore/firestore.h"
#include "kit/ui/live_list_model.h"
#include "kit/ui/row_lookup.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::CloudTestbed;

namespace {

// "a=1 b=2/hi": document id, its rank and an optional note.
QMap<QString, kit::Map> parseStep(const QString &step) {
  QMap<QString, kit::Map> out;
  for (const QString &token : step.split(u' ', Qt::SkipEmptyParts)) {
    const QString id = token.section(u'=', 0, 0);
    const QString rest = token.section(u'=', 1);
    out.insert(id, kit::Map{{"rank", rest.section(u'/', 0, 0).toInt()}, {"note", rest.section(u'/', 1)}});
  }
  return out;
}

QString describe(const QString &key, const kit::Map &data) {
  return key.section(u'/', -1) + u'=' + QString::number(data.value("rank").asInt()) + u'/' + data.value("note").asString();
}

QStringList modelRows(const kit::ui::LiveListModel &model) {
  QStringList out;
  for (int i = 0; i < model.rowCount(); ++i) out << describe(model.keyAt(i), model.dataAt(i));
  return out;
}

// A row model that shows the name its lookup gives for the row's "user" field.
class NamedRows : public kit::ui::LiveListModel {
 public:
  explicit NamedRows(kit::ui::RowLookup &lookup) : lookup(lookup) {
    follow(&lookup, [](const kit::ui::ListRow &row) { return row.data.value("user").asString(); });
  }
  QVariant rowData(const kit::ui::ListRow &row, int role) const override {
    if (role != Qt::DisplayRole) return {};
    const QString user = row.data.value("user").asString();
    if (lookup.state(user) != kit::ui::RowLookup::State::ready) return QStringLiteral("...");
    const auto found = lookup.value(user);
    return found ? found->value("name").asString() : QStringLiteral("nobody");
  }
  kit::ui::RowLookup &lookup;
};

}  // namespace

class LiveListModelTest : public QObject {
  Q_OBJECT
 private slots:
  // Each step is the whole collection after one batch of writes; the live model must show what a fresh
  // query gives, through inserts, moves and removals only.
  void followsQuery_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("insert front, middle, end") << QStringList{"b=2 d=4", "a=1 b=2 d=4", "a=1 b=2 c=3 d=4", "a=1 b=2 c=3 d=4 e=5"};
    QTest::newRow("move down and up") << QStringList{"a=1 b=2 c=3 d=4", "a=5 b=2 c=3 d=4", "a=5 b=2 c=3 d=0", "a=5 b=2 c=3 d=4"};
    QTest::newRow("remove front, middle, end") << QStringList{"a=1 b=2 c=3 d=4 e=5", "b=2 c=3 d=4 e=5", "b=2 d=4 e=5", "b=2 d=4", ""};
    QTest::newRow("modify in place") << QStringList{"a=1 b=2 c=3", "a=1 b=2/new c=3", "a=1/x b=2/new c=3/y"};
    QTest::newRow("many changes in one snapshot")
        << QStringList{"a=1 b=2 c=3 d=4 e=5 f=6", "e=0 b=2/x d=3 g=7 h=8 c=9", "a=1 b=2 c=3 d=4 e=5 f=6", "z=0"};
    QTest::newRow("emptied and filled again") << QStringList{"a=1 b=2", "", "c=3 a=1 b=2"};
  }
  void followsQuery() {
    QFETCH(QStringList, steps);
    CloudTestbed bed;
    bed.cloud().store().rules().allow(QStringLiteral("items/{id}"),
                                      [](const cloud::local::AccessRequest &r) { return !r.uid.isEmpty(); });
    bed.signInAs("ada");
    const cloud::Query query = bed.firestore().collection("items").orderBy("rank");

    kit::ui::LiveListModel live;  // fed by the query's document changes
    kit::ui::LiveListModel derived;  // fed the whole list each time, as a screen filtering on the device does
    kit::ui::LiveListModel direct;   // the changes alone, without the fallback to the whole list
    QAbstractItemModelTester liveTester(&live, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester derivedTester(&derived, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy liveResets(&live, &QAbstractItemModel::modelReset);
    QSignalSpy derivedResets(&derived, &QAbstractItemModel::modelReset);
    int snapshots = 0;
    bool allFit = true;
    kit::Subscription sub = query.snapshots().listen(nullptr, [&](const cloud::QuerySnapshot &s) {
      allFit = direct.apply(kit::ui::LiveListModel::changesOf(s)) && allFit;
      live.applySnapshot(s);
      std::vector<kit::ui::ListRow> rows;
      for (const auto &doc : s.docs()) rows.push_back({doc.reference().path(), doc.data()});
      derived.setRows(rows);
      ++snapshots;
    });
    TRY_COMPARE(snapshots, 1);

    QMap<QString, kit::Map> before;
    for (const QString &step : steps) {
      const QMap<QString, kit::Map> after = parseStep(step);
      auto batch = bed.firestore().batch();
      int added = 0, removed = 0;
      for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key())) ++added;
        if (before.value(it.key()) != it.value()) batch.set(bed.firestore().collection("items").doc(it.key()), it.value());
      }
      for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!after.contains(it.key())) {
          batch.remove(bed.firestore().collection("items").doc(it.key()));
          ++removed;
        }
      // Rows that stay must stay the same rows, wherever they move.
      QList<QPair<QPersistentModelIndex, QString>> kept;
      for (int i = 0; i < live.rowCount(); ++i)
        if (after.contains(live.keyAt(i).section(u'/', -1))) kept.append({QPersistentModelIndex(live.index(i)), live.keyAt(i)});
      QSignalSpy inserted(&live, &QAbstractItemModel::rowsInserted);
      QSignalSpy removedRows(&live, &QAbstractItemModel::rowsAboutToBeRemoved);
      const int seen = snapshots;
      kit::test::await(batch.commit());
      bed.drain();
      if (before != after) TRY_VERIFY(snapshots > seen);

      const cloud::QuerySnapshot now = kit::test::await(query.get());
      QStringList expected;
      for (const auto &doc : now.docs()) expected << describe(doc.reference().path(), doc.data());
      QCOMPARE(modelRows(live), expected);
      QCOMPARE(modelRows(derived), expected);
      QCOMPARE(modelRows(direct), expected);
      QVERIFY(allFit);
      int insertedRows = 0, removedCount = 0;
      for (const auto &args : inserted) insertedRows += args[2].toInt() - args[1].toInt() + 1;
      for (const auto &args : removedRows) removedCount += args[2].toInt() - args[1].toInt() + 1;
      QCOMPARE(insertedRows, added);
      QCOMPARE(removedCount, removed);
      for (const auto &[index, key] : kept) {
        QVERIFY(index.isValid());
        QCOMPARE(index.data(kit::ui::LiveListModel::KeyRole).toString(), key);
      }
      before = after;
    }
    QCOMPARE(liveResets.size(), 0);
    QCOMPARE(derivedResets.size(), 0);
  }

  // Changes that do not fit the rows (the model was fed from elsewhere) are refused.
  void refusesChangesThatDoNotFit() {
    kit::ui::LiveListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows({{"x/a", {}}, {"x/b", {}}});
    using T = kit::ui::ListChange::Type;
    QVERIFY(!model.apply({{T::removed, "x/b", {}, 0, -1}}));  // b is not at 0
    QVERIFY(!model.apply({{T::added, "x/a", {}, -1, 0}}));     // a is there already
    QVERIFY(!model.apply({{T::modified, "x/a", {}, 0, 5}}));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.rowOf("x/b"), 1);
  }

  void lookupsAreBatchedAndCached() {
    QList<QStringList> fetches;
    kit::ui::RowLookup lookup(
        [&](const QStringList &keys) {
          fetches << keys;
          kit::ui::RowLookup::Answers answers;
          for (const QString &k : keys)
            if (k != "gone") answers.insert(k, kit::Map{{"name", k.toUpper()}});
          return kit::Stream<kit::ui::RowLookup::Answers>::value(answers);
        },
        30);
    NamedRows model(lookup);
    std::vector<kit::ui::ListRow> rows;
    for (int i = 0; i < 60; ++i) rows.push_back({"m/" + QString::number(i), kit::Map{{"user", i % 10 == 9 ? "gone" : "ada"}}});
    model.setRows(rows);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    for (int i = 0; i < model.rowCount(); ++i) QCOMPARE(model.index(i).data().toString(), QString("..."));
    QVERIFY(fetches.isEmpty());  // asked within this turn: answered on the next
    TRY_COMPARE(fetches.size(), 1);
    QCOMPARE(fetches[0], QStringList({"ada", "gone"}));
    QCOMPARE(model.index(0).data().toString(), QString("ADA"));
    QCOMPARE(model.index(9).data().toString(), QString("nobody"));
    // Every row got its repaint, in contiguous runs rather than one signal per row.
    QSet<int> repainted;
    for (const auto &args : changed)
      for (int r = args[0].toModelIndex().row(); r <= args[1].toModelIndex().row(); ++r) repainted.insert(r);
    QCOMPARE(repainted.size(), 60);

    // Answers are kept: new rows for known keys fetch nothing.
    rows.push_back({"m/60", kit::Map{{"user", "ada"}}});
    model.setRows(rows);
    QCOMPARE(model.index(60).data().toString(), QString("ADA"));
    QTest::qWait(0);
    QCOMPARE(fetches.size(), 1);

    // More distinct keys than a batch holds go out in several batches of one turn.
    for (int i = 0; i < 65; ++i) lookup.state("k" + QString::number(i));
    TRY_COMPARE(fetches.size(), 4);
    QCOMPARE(fetches[1].size() + fetches[2].size() + fetches[3].size(), 65);
    QCOMPARE(lookup.batchesStarted(), 4);
  }

  void failedLookupRetries() {
    int calls = 0;
    bool fail = true;
    kit::ui::RowLookup lookup([&](const QStringList &keys) {
      ++calls;
      if (fail) return kit::Stream<kit::ui::RowLookup::Answers>::error(std::make_exception_ptr(std::runtime_error("offline")));
      kit::ui::RowLookup::Answers answers;
      for (const QString &k : keys) answers.insert(k, kit::Map{{"name", k}});
      return kit::Stream<kit::ui::RowLookup::Answers>::value(answers);
    });
    QSignalSpy answered(&lookup, &kit::ui::RowLookup::answered);
    QCOMPARE(lookup.state("bo"), kit::ui::RowLookup::State::loading);
    TRY_COMPARE(lookup.state("bo"), kit::ui::RowLookup::State::failed);
    QCOMPARE(calls, 1);  // a failure is kept too, until retried
    fail = false;
    lookup.retry("bo");
    QCOMPARE(lookup.state("bo"), kit::ui::RowLookup::State::loading);
    TRY_COMPARE(lookup.state("bo"), kit::ui::RowLookup::State::ready);
    QCOMPARE(lookup.value("bo")->value("name").asString(), QString("bo"));
    QCOMPARE(calls, 2);
    QVERIFY(answered.size() >= 3);
  }
};

TALVIK_TEST(LiveListModelTest)
#include "tst_live_list_model.moc"
