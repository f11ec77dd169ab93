/*
 * Builds the small widgets that the desk's money pages are put together from. The three label
 * makers share one helper, and a page built from them is usually wrapped by scrolling() and handed
 * to Body, which owns it from then on. Body keeps no state of its own: it reports the `state`
 * property of the page it was given.
 */
#include "app/admin/pos/admin_pos_money_views.h"

#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace pos_money_views {

namespace {
// Plain text format shows names and messages from the server literally, even when they contain
// markup. An invalid colour sets no style sheet and leaves the label its inherited colour.
QLabel *label(const QString &text, QWidget *parent, int px, int weight, const QColor &colour) {
  auto *l = new QLabel(text, parent);
  l->setWordWrap(true);
  l->setTextFormat(Qt::PlainText);
  QFont f = l->font();
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  l->setFont(f);
  if (colour.isValid()) l->setStyleSheet(u"color: %1;"_s.arg(colour.name()));
  return l;
}
}  // namespace

QLabel *muted(const QString &text, QWidget *parent, int px) {
  return label(text, parent, px, QFont::Normal, kit::theme().colors.onSurfaceVariant);
}
QLabel *heading(const QString &text, QWidget *parent, int px) { return label(text, parent, px, QFont::Bold, QColor()); }
QLabel *bold(const QString &text, QWidget *parent, int px) { return label(text, parent, px, QFont::DemiBold, QColor()); }

Card::Card(QWidget *parent) : QFrame(parent) {
  setProperty("posCard", true);
  // The selector is tied to the posCard property because QLabel is a QFrame too: a bare QFrame
  // rule would draw the border around the labels inside the card.
  setStyleSheet(u"QFrame[posCard=\"true\"] { border: 1px solid %1; border-radius: 14px; }"_s.arg(kit::theme().colors.outlineVariant.name()));
  inner = new QVBoxLayout(this);
  inner->setContentsMargins(16, 12, 16, 12);
  inner->setSpacing(6);
}

ClickRow::ClickRow(QWidget *parent) : QFrame(parent) { setCursor(Qt::PointingHandCursor); }

void ClickRow::mouseReleaseEvent(QMouseEvent *event) {
  // A press that is dragged off the row and released outside it does not count as a click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
  QFrame::mouseReleaseEvent(event);
}

Body::Body(QWidget *parent) : QStackedWidget(parent) {}

// Hides QWidget::show(), so a call on a Body needs a page. The Body becomes the page's parent.
void Body::show(QWidget *page) {
  while (count() > 0) {
    QWidget *old = widget(0);
    removeWidget(old);
    // Deletion waits for the event loop, because the call may come from a signal of the old page
    // itself.
    old->deleteLater();
  }
  addWidget(page);
  setCurrentWidget(page);
}

QString Body::state() const {
  const QWidget *p = currentWidget();
  return p ? p->property("state").toString() : QString();
}

QWidget *scrolling(QWidget *page, QWidget *parent) {
  auto *scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(page);
  // Set on the scroll area and not on `page`, since the scroll area is what Body shows and asks
  // for its state.
  scroll->setProperty("state", u"list"_s);
  return scroll;
}

}  // namespace pos_money_views
