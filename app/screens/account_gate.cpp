/*
 * Keeps the guarded child and at most one screen of the gate's own in a stacked layout, and
 * switches between them. Each change of the live user document calls decide(), which the concrete
 * gate implements with the show methods here.
 */
#include "app/screens/account_gate.h"

#include <QStackedLayout>

#include "app/widgets/app_loading_states.h"

AccountGate::AccountGate(QString uid, QWidget *child, QWidget *parent)
    : QWidget(parent), userId(std::move(uid)), guarded(child), stack(new QStackedLayout(this)),
      doc(new LiveUserDocument(this)) {
  stack->setContentsMargins(0, 0, 0, 0);
  if (guarded) stack->addWidget(guarded);
  // Only connects: decide() is still pure virtual in this constructor, so the watch is opened
  // later through start().
  connect(doc, &LiveUserDocument::changed, this, [this] { decide(); });
}

void AccountGate::setUid(const QString &uid) {
  userId = uid;
  doc->watch(uid);
}

void AccountGate::showChild() {
  if (own) {
    stack->removeWidget(own);
    own->deleteLater();
    own = nullptr;
  }
  if (guarded) stack->setCurrentWidget(guarded);
  if (kind != QLatin1String("child")) {
    kind = QStringLiteral("child");
    emit shownKindChanged();
  }
}

void AccountGate::showOwn(QWidget *screen, const QString &screenKind) {
  if (own) {
    stack->removeWidget(own);
    // Deferred, because the switch may come from a click inside this very screen.
    own->deleteLater();
  }
  own = screen;
  stack->addWidget(own);
  stack->setCurrentWidget(own);
  // Replacing a screen by another of the same kind swaps the widget without a signal.
  if (kind != screenKind) {
    kind = screenKind;
    emit shownKindChanged();
  }
}

bool AccountGate::showWaitingOrError() {
  switch (doc->state()) {
    case LiveUserDocument::State::waiting:
      // Repeated waiting keeps the blank page, whereas each failure builds a new error screen.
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
