#pragma once
// The full wallet ledger of the signed-in user, newest first, read in pages of 25 as the list scrolls,
// narrowed by direction and by a search over the records loaded so far.

#include <QAbstractListModel>
#include <QWidget>

#include <exception>
#include <optional>

#include "app/shell/screen_context_service.h"
#include "cloud/firestore/firestore.h"
#include "kit/task.h"
#include "kit/value.h"

class PageHeader;
class QLabel;
class QLineEdit;
class QListView;
class QStackedLayout;
class QToolButton;
namespace kit {
class Chip;
}

// What one history row shows.
struct WalletHistoryTile {
  bool debit = false;
  QString title;
  QString subtitle;
  QString amount;       // "-₦1,500.00" or "+₦1,500.00"
  bool failedLike = false;   // struck through, muted
  bool pendingLike = false;
  QString statusLabel;  // under the amount for failed and pending entries, else empty

  static WalletHistoryTile of(const kit::Map &data);
};

class WalletHistoryModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  struct Row {
    QString id;
    kit::Map data;
  };
  void setRows(QList<Row> shown, bool more);
  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  const Row &rowAt(int row) const { return rows[row]; }
  int recordCount() const { return rows.size(); }
  bool hasSpinnerRow() const { return spinner; }

 private:
  QList<Row> rows;
  bool spinner = false;
};

class WalletHistoryScreen : public QWidget, public ScreenContextAware {
  Q_OBJECT
 public:
  enum class Filter { all, moneyIn, moneyOut };

  explicit WalletHistoryScreen(QWidget *parent = nullptr);
  QString title() const;
  ScreenContext screenContext() const override { return ScreenContext::wallet(); }

  static constexpr int pageSize = 25;
  static constexpr int loadAhead = 400;

  Filter filter() const { return current; }
  void setFilter(Filter f);
  int loadedCount() const { return loaded.size(); }
  bool isLoading() const { return loading; }
  bool moreAvailable() const { return more; }
  int pageReads() const { return reads; }
  // The ids of the rows shown, in order.
  QStringList shownIds() const;
  // "error", "loading", "list" or "empty", with the empty text in emptyText().
  QString bodyState() const;
  QString emptyText() const;
  QListView *list() const { return listView; }

  kit::Task<void> loadMore();
  kit::Task<void> refresh();

 private:
  void onScroll();
  void render();
  QList<WalletHistoryModel::Row> visible() const;

  QList<WalletHistoryModel::Row> loaded;
  std::optional<cloud::DocumentSnapshot> cursor;
  bool loading = false;
  bool more = true;
  std::exception_ptr failure;
  Filter current = Filter::all;
  QString query;
  int reads = 0;

  PageHeader *header;
  QLineEdit *search;
  QList<kit::Chip *> chips;
  QStackedLayout *body;
  QWidget *errorPage;
  QWidget *spinnerPage;
  QLabel *emptyLabel;
  QWidget *emptyPage;
  QListView *listView;
  WalletHistoryModel *model;
};
