/*
 * Keeps a stack that holds the guarded view and the gate's own screen, and answers changes of the
 * live user document by calling decide(). A derived gate tries showWaitingOrError() there, then
 * calls showChild() or showOwn(), which swap the pages and announce a new kind. With a factory,
 * showing an own screen also tears the guarded view down; a fixed child merely goes to the back of
 * the stack.
 */
#include "app/shell/gates/account_gate.h"

#include <QCoreApplication>
#include <QStackedLayout>

#include "app/common/app_loading_states.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route_errors.h"

AccountGate::AccountGate(QString uid, ChildFactory factory, QWidget *parent)
    : AccountGate(std::move(uid), static_cast<QWidget *>(nullptr), parent) {
  makeChild = std::move(factory);
}

AccountGate::AccountGate(QString uid, QWidget *child, QWidget *parent)
    : QWidget(parent), userId(std::move(uid)), guarded(child), stack(new QStackedLayout(this)),
      doc(new LiveUserDocument(this)) {
  stack->setContentsMargins(0, 0, 0, 0);
  if (guarded) stack->addWidget(guarded);
  connect(doc, &LiveUserDocument::changed, this, [this] {
    if (!retired) decide();
  });
}

// registerEventType() hands out a new number on each call, so the static keeps one value for
// sender and receiver to compare.
QEvent::Type AccountGate::retiredEvent() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

bool AccountGate::event(QEvent *e) {
  if (e->type() == retiredEvent()) {
    // A gate being torn down opens nothing more, and whatever it guards ends its work too.
    retired = true;
    if (guarded) QCoreApplication::sendEvent(guarded, e);
    return true;
  }
  return QWidget::event(e);
}

void AccountGate::retireChild() {
  if (!makeChild || !guarded) return;
  QWidget *old = guarded;
  // Cleared before the pages are popped and the event is sent, so anything that reaches back into
  // this gate meanwhile finds no child to retire twice.
  guarded = nullptr;
  // The pages the guarded view opened over this one go with it: a suspended person's open chat must not
  // stay on show over the screen that says why they cannot use it.
  if (kit::Route *page = kit::Route::of(this))
    if (kit::Navigator *nav = kit::Navigator::of(this); nav && nav->routes().contains(page))
      nav->popUntil([page](kit::Route *r) { return r == page; });
  QEvent retiring(retiredEvent());
  QCoreApplication::sendEvent(old, &retiring);
  stack->removeWidget(old);
  old->hide();
  old->deleteLater();
}

void AccountGate::setUid(const QString &uid) {
  // Stored before the new watch, because showChild() passes this id to the factory.
  userId = uid;
  // A child built for the previous user is not handed to the next one.
  retireChild();
  doc->watch(uid);
}

void AccountGate::showChild() {
  if (own) {
    stack->removeWidget(own);
    own->deleteLater();
    own = nullptr;
  }
  if (!guarded && makeChild) {
    // A factory that throws leaves a page made from the exception, so the gate still has something
    // to show.
    try {
      guarded = makeChild(userId);
    } catch (...) {
      guarded = kit::contentForFailedBuild(std::current_exception(), QString::fromLatin1(metaObject()->className()));
    }
    if (guarded) stack->addWidget(guarded);
  }
  if (guarded) stack->setCurrentWidget(guarded);
  if (kind != QLatin1String("child")) {
    kind = QStringLiteral("child");
    emit shownKindChanged();
  }
}

// The former page is replaced even when the kind is unchanged, but shownKindChanged() is emitted
// only for a different kind.
void AccountGate::showOwn(QWidget *screen, const QString &screenKind) {
  retireChild();
  if (own) {
    stack->removeWidget(own);
    own->deleteLater();
  }
  own = screen;
  stack->addWidget(own);
  stack->setCurrentWidget(own);
  if (kind != screenKind) {
    kind = screenKind;
    emit shownKindChanged();
  }
}

bool AccountGate::showWaitingOrError() {
  switch (doc->state()) {
    case LiveUserDocument::State::waiting:
      // The blank page is made once per wait; a repeated change while waiting keeps it.
      if (kind != QLatin1String("waiting")) {
        auto *blank = new QWidget;
        blank->setAutoFillBackground(true);
        showOwn(blank, QStringLiteral("waiting"));
      }
      return true;
    case LiveUserDocument::State::failed:
      showOwn(new AppErrorState(QStringLiteral("Could not load your account"),
                                QStringLiteral("Check your connection and try again."),
                                [d = QPointer<LiveUserDocument>(doc)] {
                                  if (d) d->retry();
                                }),
              QStringLiteral("error"));
      return true;
    case LiveUserDocument::State::ready:
      return false;
  }
  return false;
}
