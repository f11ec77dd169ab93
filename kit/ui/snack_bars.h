#pragma once
// Snack bars of one navigator's window: shown one at a time from a queue, each for its duration
// (driven by kit::Timer, so tests move time with the fake clock), with an optional action.

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

class QWidget;

namespace kit {

class Navigator;

struct SnackBarData {
  QString text;
  QString title;  // shown in bold above the text when not empty
  QString actionLabel;
  std::function<void()> onAction;  // the action shows only with a label and a callback
  // Zero or negative: stays until closed, acted on, hidden or removed.
  std::chrono::milliseconds duration{4000};
  bool floating = true;
  bool showCloseIcon = false;
  QIcon icon;
  // Invalid colours take the theme's snack bar colours.
  QColor background;
  QColor foreground;
  QColor actionColor;
  QColor border;
};

enum class SnackBarClosedReason { Timeout, Action, Dismiss, Hide, Remove };

class SnackBars : public QObject {
  Q_OBJECT
 public:
  explicit SnackBars(Navigator *navigator);
  ~SnackBars() override;

  // Queues a snack bar; it shows once those before it have closed. Returns its id.
  quint64 show(SnackBarData data);
  // Closes the one showing; the next in the queue follows.
  void hideCurrent();
  // Closes the one showing and drops the queue.
  void removeAll();

  // The snack bar widget showing now, or null.
  QWidget *currentWidget() const { return shown; }
  quint64 currentId() const { return shownId; }
  int queued() const { return int(queue.size()); }

  // The snack bars of the outermost navigator holding `widget`, else of the root navigator.
  static SnackBars *of(QWidget *widget);

 signals:
  void shownChanged(quint64 id);  // 0: none showing
  void closed(quint64 id, kit::SnackBarClosedReason reason);

 private:
  struct Pending {
    quint64 id;
    SnackBarData data;
  };
  void showNext();
  void close(SnackBarClosedReason reason);

  Navigator *nav;
  std::deque<Pending> queue;
  QPointer<QWidget> shown;
  quint64 shownId = 0;
  std::unique_ptr<QObject> timer;
  quint64 nextId = 1;
};

}  // namespace kit
