/*
 * Turns lists of keyed changes into the row signals a Qt view needs. Everything that alters rows
 * goes through apply(): snapshots bring their own changes, while setRows() first works out a
 * difference between the present rows and the wanted ones. The byKey index holds plain pointers to
 * the rows the vector owns, so both must be updated together. Answers from a lookup alter no row
 * and only announce a repaint.
 */
#include "kit/ui/live_list_model.h"

#include <QSet>

#include "kit/ui/row_lookup.h"

namespace kit::ui {

LiveListModel::LiveListModel(QObject *parent) : QAbstractListModel(parent) {}

LiveListModel::~LiveListModel() = default;

int LiveListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows.size()); }

QVariant LiveListModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const ListRow &row = rowAt(index.row());
  if (role == KeyRole) return row.key;
  return rowData(row, role);
}

QVariant LiveListModel::rowData(const ListRow &row, int role) const {
  if (role == Qt::DisplayRole) return row.key;
  return {};
}

// The index tells at once whether the key is present; the position needs a scan, because inserts
// and moves shift it.
int LiveListModel::rowOf(const QString &key) const {
  const ListRow *wanted = byKey.value(key);
  if (!wanted) return -1;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].get() == wanted) return int(i);
  return -1;
}

// A false return skips applied(); applySnapshot() then goes through setRows(), which calls this
// again with changes computed from the actual rows.
bool LiveListModel::apply(const std::vector<ListChange> &changes) {
  const QModelIndex root;
  size_t i = 0;
  while (i < changes.size()) {
    const ListChange &c = changes[i];
    const int size = int(rows.size());
    if (c.type == ListChange::Type::added) {
      // A run of adds at consecutive places is one insert (a first fill is a single one).
      size_t end = i + 1;
      // Adds at 3, 4 and 5 become one insert of rows 3 to 5.
      while (end < changes.size() && changes[end].type == ListChange::Type::added &&
             changes[end].newIndex == changes[end - 1].newIndex + 1)
        ++end;
      if (c.newIndex < 0 || c.newIndex > size) return false;
      QSet<QString> fresh;
      for (size_t k = i; k < end; ++k) {
        // The whole run is checked before beginInsertRows(), so a refused run leaves no insert
        // half announced. The set catches a key repeated within the run itself.
        if (byKey.contains(changes[k].key) || fresh.contains(changes[k].key)) return false;
        fresh.insert(changes[k].key);
      }
      const int count = int(end - i);
      beginInsertRows(root, c.newIndex, c.newIndex + count - 1);
      std::vector<std::unique_ptr<ListRow>> added;
      added.reserve(size_t(count));
      for (size_t k = i; k < end; ++k) {
        // Each row has its own allocation, so the pointer in byKey stays valid when the vector
        // grows or shifts.
        added.push_back(std::make_unique<ListRow>(ListRow{changes[k].key, changes[k].data}));
        byKey.insert(changes[k].key, added.back().get());
      }
      rows.insert(rows.begin() + c.newIndex, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
      endInsertRows();
      i = end;
      continue;
    }
    if (c.oldIndex < 0 || c.oldIndex >= size || rows[size_t(c.oldIndex)]->key != c.key) return false;
    if (c.type == ListChange::Type::removed) {
      // Removals of a block arrive at the same index one after another: one remove.
      size_t end = i + 1;
      // Nothing is erased while the run is measured, so the second removal at index 2 is compared
      // with the row now at 3, the third with the row at 4.
      while (end < changes.size() && changes[end].type == ListChange::Type::removed &&
             changes[end].oldIndex == c.oldIndex && c.oldIndex + int(end - i) < size &&
             rows[size_t(c.oldIndex) + (end - i)]->key == changes[end].key)
        ++end;
      const int count = int(end - i);
      beginRemoveRows(root, c.oldIndex, c.oldIndex + count - 1);
      // The keys are read from the rows, so they must leave the index before the rows are
      // destroyed.
      for (int k = 0; k < count; ++k) byKey.remove(rows[size_t(c.oldIndex + k)]->key);
      rows.erase(rows.begin() + c.oldIndex, rows.begin() + c.oldIndex + count);
      endRemoveRows();
      i = end;
      continue;
    }
    if (c.newIndex < 0 || c.newIndex >= size) return false;
    if (c.newIndex != c.oldIndex) {
      // Qt counts the destination before the row is taken out: moving row 1 to 3 passes 4, moving
      // row 3 to 1 passes 1.
      beginMoveRows(root, c.oldIndex, c.oldIndex, root, c.newIndex > c.oldIndex ? c.newIndex + 1 : c.newIndex);
      auto moving = std::move(rows[size_t(c.oldIndex)]);
      rows.erase(rows.begin() + c.oldIndex);
      rows.insert(rows.begin() + c.newIndex, std::move(moving));
      endMoveRows();
    }
    ListRow &row = *rows[size_t(c.newIndex)];
    if (!(row.data == c.data)) {
      row.data = c.data;
      const QModelIndex at = index(c.newIndex);
      emit dataChanged(at, at);
    }
    ++i;
  }
  emit applied();
  return true;
}

// When a key occurs twice in the wanted rows, the first occurrence counts.
void LiveListModel::setRows(const std::vector<ListRow> &wantedRows) {
  std::vector<const ListRow *> target;
  QSet<QString> targetKeys;
  target.reserve(wantedRows.size());
  for (const ListRow &r : wantedRows)
    if (!targetKeys.contains(r.key)) {
      targetKeys.insert(r.key);
      target.push_back(&r);
    }

  std::vector<ListChange> changes;
  QStringList working;
  working.reserve(qsizetype(rows.size()));
  for (const auto &r : rows) working << r->key;
  // Going from the end keeps the remaining indexes right: dropping B and D from A B C D gives
  // removals at 3, then 1.
  for (int i = int(rows.size()) - 1; i >= 0; --i)
    if (!targetKeys.contains(rows[size_t(i)]->key)) {
      changes.push_back({ListChange::Type::removed, rows[size_t(i)]->key, {}, i, -1});
      working.removeAt(i);
    }
  // After step j the first j + 1 entries of the working list match the target. From A B C to C A
  // B, C moves from 2 to 0 and the rest already fits, so one move is enough.
  for (int j = 0; j < int(target.size()); ++j) {
    const ListRow &want = *target[size_t(j)];
    if (j < working.size() && working[j] == want.key) {
      if (!(byKey.value(want.key)->data == want.data)) changes.push_back({ListChange::Type::modified, want.key, want.data, j, j});
      continue;
    }
    const int from = working.indexOf(want.key, j + 1);
    if (from < 0) {
      changes.push_back({ListChange::Type::added, want.key, want.data, -1, j});
      working.insert(j, want.key);
    } else {
      changes.push_back({ListChange::Type::modified, want.key, want.data, from, j});
      working.move(from, j);
    }
  }
  // Even an empty list of changes ends in applied(), so listeners hear of each call.
  apply(changes);
}

void LiveListModel::follow(RowLookup *lookup, std::function<QString(const ListRow &)> keyOf) {
  connect(lookup, &RowLookup::answered, this,
          [this, keyOf = std::move(keyOf)](const QStringList &keys) { lookupAnswered(keys, keyOf); });
}

void LiveListModel::lookupAnswered(const QStringList &keys, const std::function<QString(const ListRow &)> &keyOf) {
  const QSet<QString> answered(keys.begin(), keys.end());
  int first = -1;
  // The loop runs one step past the last row to close a run reaching the end. Hits at rows 2, 3
  // and 5 give the ranges 2 to 3 and 5 to 5.
  for (int i = 0; i <= int(rows.size()); ++i) {
    const bool hit = i < int(rows.size()) && answered.contains(keyOf(*rows[size_t(i)]));
    if (hit && first < 0) first = i;
    if (!hit && first >= 0) {
      emit dataChanged(index(first), index(i - 1));
      first = -1;
    }
  }
}

}  // namespace kit::ui
