#pragma once
// A list model that follows a live query: each document change becomes a row insert, move, removal or
// dataChanged, keyed by the document's path, so a long list costs what changed and never a reset.

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "kit/value.h"

namespace kit::ui {

class RowLookup;

// One change of the list, as a query reports it: indexes count the list as the earlier changes left it.
struct ListChange {
  enum class Type { added, modified, removed };
  Type type = Type::added;
  QString key;  // the document's path
  kit::Map data;
  int oldIndex = -1;  // -1 for added
  int newIndex = -1;  // -1 for removed
};

struct ListRow {
  QString key;
  kit::Map data;
};

class LiveListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { KeyRole = Qt::UserRole + 1, FirstRowRole = Qt::UserRole + 16 };

  explicit LiveListModel(QObject *parent = nullptr);
  ~LiveListModel() override;

  // A query snapshot's document changes, in order. A snapshot whose changes do not fit the rows shown
  // (a model fed from elsewhere in between) is reached through setRows instead.
  template <class Snapshot>
  void applySnapshot(const Snapshot &snapshot) {
    if (apply(changesOf(snapshot))) return;
    std::vector<ListRow> rows;
    rows.reserve(snapshot.docs().size());
    for (const auto &doc : snapshot.docs()) rows.push_back({doc.reference().path(), doc.data()});
    setRows(rows);
  }

  template <class Snapshot>
  static std::vector<ListChange> changesOf(const Snapshot &snapshot) {
    std::vector<ListChange> changes;
    changes.reserve(snapshot.docChanges().size());
    for (const auto &c : snapshot.docChanges()) {
      using Type = decltype(c.type);
      ListChange change;
      change.type = c.type == Type::added     ? ListChange::Type::added
                    : c.type == Type::removed ? ListChange::Type::removed
                                              : ListChange::Type::modified;
      change.key = c.doc.reference().path();
      if (change.type != ListChange::Type::removed) change.data = c.doc.data();
      change.oldIndex = c.oldIndex;
      change.newIndex = c.newIndex;
      changes.push_back(std::move(change));
    }
    return changes;
  }

  // Applies changes in order; false when one does not fit the rows (a wrong index or key), with the
  // changes before it applied.
  bool apply(const std::vector<ListChange> &changes);
  // Brings the rows to `rows` in that order, for lists a screen filters or sorts itself: unchanged rows
  // stay, the others are inserted, moved, removed or changed one by one.
  void setRows(const std::vector<ListRow> &rows);

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;

  const ListRow &rowAt(int row) const { return *rows[size_t(row)]; }
  const QString &keyAt(int row) const { return rowAt(row).key; }
  const kit::Map &dataAt(int row) const { return rowAt(row).data; }
  int rowOf(const QString &key) const;  // -1 when absent

  // Rows whose lookup key (keyOf) is answered by `lookup` are repainted when the answer arrives.
  void follow(RowLookup *lookup, std::function<QString(const ListRow &)> keyOf);

 signals:
  // After each snapshot or setRows: counts and empty states follow here.
  void applied();

 protected:
  // The roles of a row; KeyRole is the base's.
  virtual QVariant rowData(const ListRow &row, int role) const;

 private:
  bool fits(const std::vector<ListChange> &changes) const;
  void lookupAnswered(const QStringList &keys, const std::function<QString(const ListRow &)> &keyOf);

  std::vector<std::unique_ptr<ListRow>> rows;
  QHash<QString, const ListRow *> byKey;
};

}  // namespace kit::ui
