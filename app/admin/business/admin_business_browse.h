#pragma once
// What the business profiles page and the assistant's workspaces page share: the search line with its
// "shown / all" count, and the list of businesses beside the one shown (above it on a narrow page).

#include <QList>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

#include "app/admin/console/admin_console_page.h"
#include "app/common/app_loading_states.h"
#include "kit/stream.h"

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;
namespace admin_groups {
class RowList;
}

namespace admin_business_browse {

constexpr int pageWidth = 1100;

// Small muted text that wraps.
QLabel *mutedText(const QString &text, QWidget *parent);

struct SearchLine {
  QHBoxLayout *row;
  QLineEdit *field;
  QLabel *count;
};
// The search field and, at its end, its count; `described` names the field for screen readers and gives
// it a leading lens.
SearchLine searchLine(const QString &fieldName, const QString &placeholder, const QString &countName, bool described,
                      QWidget *panel);

// Follows a live list for `owner`: each answer is kept in `rows` (clearing `failure`), each failure in
// `failure`, and `changed` runs after either.
template <class Record>
kit::Subscription follow(QObject *owner, kit::Stream<QList<Record>> stream, std::optional<QList<Record>> &rows,
                         std::exception_ptr &failure, std::function<void()> changed) {
  return stream.listen(
      owner,
      [&rows, &failure, changed](const QList<Record> &loaded) {
        rows = loaded;
        failure = nullptr;
        changed();
      },
      [&failure, changed](std::exception_ptr e) {
        failure = e;
        changed();
      });
}

// The page's failure (titled `errorTitle`) or loading state while the list has not come; true once it has.
template <class Record>
bool arrived(AdminConsoleStates *states, const std::optional<QList<Record>> &rows, const std::exception_ptr &failure,
             const QString &errorTitle) {
  if (failure) {
    states->showError(failure, errorTitle);
    return false;
  }
  if (!rows) {
    states->showLoading();
    return false;
  }
  return true;
}

}  // namespace admin_business_browse

// The list and the shown business side by side from 820 wide, the list 380 wide; one above the other
// below that. In their place, the "no match" state when the search leaves nothing.
class AdminBusinessSplit : public QWidget {
  Q_OBJECT
 public:
  AdminBusinessSplit(const QString &listName, const QString &listBoxName, const AppEmptyStateOptions &noMatch,
                     const QString &noMatchName, QWidget *parent = nullptr);
  admin_groups::RowList *list() const { return rowList; }
  // Where the shown business's detail goes.
  QVBoxLayout *detailHolder() const { return holder; }
  void showMatches(bool any);
  void applyWidth();

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  QWidget *rows;
  class QBoxLayout *split;
  QFrame *box;
  admin_groups::RowList *rowList;
  QVBoxLayout *holder;
  AppEmptyState *none;
};
