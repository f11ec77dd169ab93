/*
 * Provides a back button on its own and a full header with title, subtitle and actions. Both
 * decide whether to show the button when the page is shown, because only then can the navigator
 * around it be found reliably; the button watches its parent for that, the header uses its own
 * show event. A click looks the navigator up anew and starts maybePop() as a detached task,
 * labelled with the place it came from.
 */
#include "app/common/page_header.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/text/scaled_font.h"
#include "kit/ui/navigator.h"

PageBackButton::PageBackButton(QWidget *parent) : QToolButton(parent) {
  setObjectName(QStringLiteral("pageBack"));
  setText(QStringLiteral("Back"));
  setToolTip(QStringLiteral("Back"));
  setAccessibleName(QStringLiteral("Back"));
  setArrowType(Qt::LeftArrow);
  setAutoRaise(true);
  // Stays hidden until the parent's first show event; without a parent no filter is installed and
  // nothing reveals it.
  hide();
  connect(this, &QToolButton::clicked, this, [this] {
    if (auto *nav = kit::Navigator::of(this)) kit::detach(nav->maybePop(), QStringLiteral("PageBackButton.back"));
  });
  if (parent) parent->installEventFilter(this);
}

bool PageBackButton::eventFilter(QObject *watched, QEvent *event) {
  // The filter sits on the parent given at construction and the event must come from the current
  // parent, so the button has to remain a child of that same widget.
  if (event->type() == QEvent::Show && watched == parentWidget()) {
    auto *nav = kit::Navigator::of(parentWidget());
    setVisible(nav && nav->canPop());
  }
  // The event is only observed, and the parent still receives it.
  return QToolButton::eventFilter(watched, event);
}

PageHeader::PageHeader(const QString &title, QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pageHeader"));
  back = new QToolButton(this);
  back->setObjectName(QStringLiteral("pageBack"));
  back->setText(QStringLiteral("Back"));
  back->setAccessibleName(QStringLiteral("Back"));
  back->setArrowType(Qt::LeftArrow);
  back->hide();
  connect(back, &QToolButton::clicked, this, [this] {
    if (auto *nav = kit::Navigator::of(this)) kit::detach(nav->maybePop(), QStringLiteral("PageHeader.back"));
  });
  titleLabel = new QLabel(title, this);
  titleLabel->setObjectName(QStringLiteral("pageTitle"));
  QFont f = titleLabel->font();
  f = scaledFont(f, 1.3);
  f.setBold(true);
  titleLabel->setFont(f);
  subtitleLabel = new QLabel(this);
  subtitleLabel->setObjectName(QStringLiteral("pageSubtitle"));
  subtitleLabel->hide();

  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(titleLabel);
  texts->addWidget(subtitleLabel);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 12, 8);
  row->addWidget(back);
  // The texts take the spare width, so widgets that addAction() appends later end up at the right
  // edge.
  row->addLayout(texts, 1);
}

void PageHeader::setTitle(const QString &title) { titleLabel->setText(title); }
QString PageHeader::title() const { return titleLabel->text(); }

void PageHeader::setSubtitle(const QString &subtitle) {
  subtitleLabel->setText(subtitle);
  subtitleLabel->setVisible(!subtitle.isEmpty());
}
QString PageHeader::subtitle() const { return subtitleLabel->text(); }

// Forbidding the button hides it at once. Allowing it only sets the flag, and the next show event
// decides together with the navigator.
void PageHeader::setBackVisible(bool visible) {
  backAllowed = visible;
  if (!visible) back->hide();
}

void PageHeader::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  auto *nav = kit::Navigator::of(this);
  // All three must hold: a header outside any navigator, or on the navigator's first page, shows
  // no button.
  back->setVisible(backAllowed && nav && nav->canPop());
}

// Actions line up from left to right in the order they are added, and the layout makes the header
// their parent.
void PageHeader::addAction(QWidget *action) {
  if (auto *row = qobject_cast<QHBoxLayout *>(layout())) row->addWidget(action);
}
