#pragma once
// What the signed-in gates share: the guarded child, a live view of users/{uid} and one place in the
// child's stead for the gate's own screen. A gate decides afresh on every snapshot; while the document
// has not answered it shows an empty page, and when it cannot be read an error with a retry — never the
// child.
//
// The sign-up, status and two-step gates build their child only while they pass and tear it down when
// they close again, so that nothing behind a closed gate (call listeners, prompts, permission requests)
// runs. The app lock keeps its child (the home shell) alive under the lock.

#include <QEvent>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "app/accounts/live_user_document.h"

class QStackedLayout;

class AccountGate : public QWidget {
  Q_OBJECT
 public:
  // Builds the guarded view for a user id; called each time the gate opens.
  using ChildFactory = std::function<QWidget *(const QString &uid)>;

  // The child is built when the gate opens and goes when it closes.
  AccountGate(QString uid, ChildFactory makeChild, QWidget *parent = nullptr);
  // The child is kept while the gate shows its own screen; takes ownership of `child`.
  AccountGate(QString uid, QWidget *child, QWidget *parent = nullptr);

  const QString &uid() const { return userId; }
  // The guarded view; none while a gate that builds it is closed.
  QWidget *child() const { return guarded; }
  // What stands in the child's place now: "child", "waiting", "error" or the gate's own screen's kind.
  const QString &shownKind() const { return kind; }
  QWidget *ownScreen() const { return own; }

  // Another user signed in without the chain being made anew.
  virtual void setUid(const QString &uid);

  // Sent (synchronously) to a view that its gate is tearing down: the view ends its work at once,
  // although the widget itself is deleted only once the event loop is back, outside the call that
  // closed the gate.
  static QEvent::Type retiredEvent();

 signals:
  void shownKindChanged();

 protected:
  // Called on every change of the document's view.
  virtual void decide() = 0;
  // Opens the live read; each gate calls it last in its constructor.
  void start() { doc->watch(userId); }
  bool event(QEvent *event) override;

  const LiveUserDocument &document() const { return *doc; }
  // Shows the child; the gate's own screen is dropped.
  void showChild();
  // Shows a screen of the gate (taking ownership) in the child's place.
  void showOwn(QWidget *screen, const QString &screenKind);
  // Before the first snapshot or after a failure; true when one of them was shown.
  bool showWaitingOrError();

 private:
  void retireChild();

  QString userId;
  ChildFactory makeChild;
  QPointer<QWidget> guarded;
  QPointer<QWidget> own;
  QString kind;
  QStackedLayout *stack;
  LiveUserDocument *doc;
  bool retired = false;
};
