#pragma once
// What the signed-in gates share: the guarded child, a live view of users/{uid} and one place in the
// child's stead for the gate's own screen. A gate decides afresh on every snapshot; while the document
// has not answered it shows an empty page, and when it cannot be read an error with a retry — never the
// child.

#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/services/live_user_document.h"

class QStackedLayout;

class AccountGate : public QWidget {
  Q_OBJECT
 public:
  // Takes ownership of `child`.
  AccountGate(QString uid, QWidget *child, QWidget *parent = nullptr);

  const QString &uid() const { return userId; }
  QWidget *child() const { return guarded; }
  // What stands in the child's place now: "child", "waiting", "error" or the gate's own screen's kind.
  const QString &shownKind() const { return kind; }
  QWidget *ownScreen() const { return own; }

  // Another user signed in without the chain being made anew.
  virtual void setUid(const QString &uid);

 signals:
  void shownKindChanged();

 protected:
  // Called on every change of the document's view.
  virtual void decide() = 0;
  // Opens the live read; each gate calls it last in its constructor.
  void start() { doc->watch(userId); }

  const LiveUserDocument &document() const { return *doc; }
  // Shows the child; the gate's own screen is dropped.
  void showChild();
  // Shows a screen of the gate (taking ownership) in the child's place; the child keeps its state.
  void showOwn(QWidget *screen, const QString &screenKind);
  // Before the first snapshot or after a failure; true when one of them was shown.
  bool showWaitingOrError();

 private:
  QString userId;
  QPointer<QWidget> guarded;
  QPointer<QWidget> own;
  QString kind;
  QStackedLayout *stack;
  LiveUserDocument *doc;
};
