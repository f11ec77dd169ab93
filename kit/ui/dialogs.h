#pragma once
// Dialogs and bottom sheets pushed on a navigator; each gives a task completing with the value it is
// closed with (empty when dismissed through the barrier, Escape or a drag).

#include <QFrame>
#include <QString>

#include <functional>
#include <vector>

#include "kit/task.h"
#include "kit/value.h"

class QLabel;
class QPushButton;

namespace kit {

// The rounded surface card of a dialog.
class DialogSurface : public QFrame {
  Q_OBJECT
 public:
  explicit DialogSurface(QWidget *parent = nullptr);
};

struct DialogOptions {
  bool barrierDismissible = true;
  QColor barrierColor;         // invalid: the theme's
  bool surface = true;         // wrap the content into a DialogSurface
  bool useRootNavigator = true;
  int maxWidth = 560;
  QString name;                // the route's name
  Value arguments;
};

// Shows the widget `builder` makes as a dialog over the navigator of `context`.
Task<Value> showDialog(QWidget *context, std::function<QWidget *()> builder, DialogOptions options = {});
Task<Value> showDialog(QWidget *context, QWidget *content, DialogOptions options = {});

struct DialogAction {
  enum class Role { Normal, Primary, Destructive };
  QString label;
  Value value;  // what the dialog completes with when this action is chosen
  Role role = Role::Normal;
};

// A title, a text and a row of actions; choosing an action closes its route with the action's value.
class AlertDialog : public DialogSurface {
  Q_OBJECT
 public:
  AlertDialog(const QString &title, const QString &content, std::vector<DialogAction> actions,
              QWidget *parent = nullptr);
  QList<QPushButton *> buttons() const { return actionButtons; }

 private:
  QList<QPushButton *> actionButtons;
};

struct AlertOptions {
  QString title;
  QString content;
  std::vector<DialogAction> actions;
  bool barrierDismissible = true;
};
Task<Value> showAlert(QWidget *context, AlertOptions options);
// Two actions; true only when the confirming one is chosen.
Task<bool> showConfirm(QWidget *context, const QString &title, const QString &content, const QString &confirmLabel,
                       const QString &cancelLabel, bool destructive = false);

struct SheetOptions {
  bool showDragHandle = true;
  double heightFraction = 0;  // 0: the content's own height, at most 90 % of the window
  bool barrierDismissible = true;
  QColor barrierColor;
  bool useRootNavigator = true;
  int maxWidth = 640;
  QString name;
  Value arguments;
};

Task<Value> showSheet(QWidget *context, std::function<QWidget *()> builder, SheetOptions options = {});
Task<Value> showSheet(QWidget *context, QWidget *content, SheetOptions options = {});

}  // namespace kit
