/*
 * Lays out the signed-in home and keeps pager, dock and the shared tab index in step.
 * HomeTabs::index() is the single source: dock clicks, swipes and Back call HomeTabs::select(),
 * and onIndexChanged() then moves the pager, marks the dock button and shows or hides the dock.
 * Hiding is one number, dockHide, which updateDock() animates and placeDock() turns into a
 * position. The fifth button also follows HomeTabs::lastIsRide().
 */
#include "app/shell/home/home_shell_view.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

#include "app/shell/home/home_tabs.h"
#include "app/rides/ride_tab.h"
#include "app/common/talvik_icons.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/page_view.h"
#include "kit/ui/theme.h"

namespace {

// A count rather than a flag: if a new shell is built before the old one is destroyed it goes 1,
// 2, 1, and isShown() stays true throughout.
int shellsShown = 0;

struct DockEntry {
  QString icon;
  QString label;
  QColor accent;
};

// Any index past 3 gets the last tab's entry, which depends on the ride flag at the time of the
// call. Both variants share one accent, so followRideTab() needs to swap just label and icon.
DockEntry entryFor(int index) {
  switch (index) {
    case 0: return {QStringLiteral("home"), QStringLiteral("Feed"), QColor(0x1A, 0x73, 0xE8)};
    case 1: return {QStringLiteral("play"), QStringLiteral("Flow"), QColor(0xE9, 0x1E, 0x63)};
    case 2: return {QStringLiteral("briefcase"), QStringLiteral("Business"), QColor(0xF2, 0x99, 0x00)};
    case 3: return {QStringLiteral("chat"), QStringLiteral("Chats"), QColor(0x0F, 0x9D, 0x58)};
    default:
      return HomeTabs::lastIsRide().value() ? DockEntry{QStringLiteral("car"), QStringLiteral("Ride"), QColor(0x7B, 0x1F, 0xA2)}
                                            : DockEntry{QStringLiteral("person"), QStringLiteral("You"), QColor(0x7B, 0x1F, 0xA2)};
  }
}

// Adds room under a page's content so that its lists end above the dock.
QWidget *withDockClearance(QWidget *page) {
  auto *holder = new QWidget;
  auto *box = new QVBoxLayout(holder);
  box->setContentsMargins(0, 0, 0, HomeShellView::dockClearance);
  box->addWidget(page);
  return holder;
}

}  // namespace

// --- DockDestination -------------------------------------------------------------------------------

DockDestination::DockDestination(QString icon, QString label, QColor accentColour, QWidget *iconHolder, QWidget *parent)
    : QAbstractButton(parent), iconName(std::move(icon)), accent(std::move(accentColour)) {
  setCheckable(true);
  // Buttons do not uncheck each other; the dock sets the state of each one in setCurrentIndex().
  setAutoExclusive(false);
  setCursor(Qt::PointingHandCursor);
  setText(label);
  setAccessibleName(label);
  iconLabel = new QLabel;
  iconLabel->setAlignment(Qt::AlignCenter);
  iconLabel->setFixedSize(26, 26);
  textLabel = new QLabel(label);
  textLabel->setAlignment(Qt::AlignCenter);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(4, 8, 4, 6);
  column->setSpacing(2);
  // A holder passed in takes the place of the button's own icon label, and whoever passes it draws
  // the icon inside it.
  QWidget *top = iconHolder ? iconHolder : iconLabel;
  column->addWidget(top, 0, Qt::AlignHCenter);
  column->addWidget(textLabel);
  for (QWidget *w : {static_cast<QWidget *>(iconLabel), static_cast<QWidget *>(textLabel), top})
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Drives the background pill alone; icon and text colours switch at once in refresh().
  tintAnimation = new QVariantAnimation(this);
  tintAnimation->setDuration(240);
  connect(tintAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    tint = v.toDouble();
    update();
  });
  setMinimumHeight(64);
  // The unselected colours are the theme's: a theme switch reaches a dock already built.
  connect(kit::ThemeHost::instance(), &kit::ThemeHost::themeChanged, this, [this] { refresh(); });
  refresh();
}

QSize DockDestination::sizeHint() const { return {72, 64}; }

// Sets the logical state at once and lets the pill follow. When nothing changed and the tint
// already rests at its end value, the button is just redrawn, with no new animation.
void DockDestination::setSelected(bool on) {
  const bool changed = on != selected;
  selected = on;
  setChecked(on);
  if (!changed && tintAnimation->state() != QAbstractAnimation::Running && tint == (on ? 1.0 : 0.0)) {
    refresh();
    return;
  }
  const qreal target = on ? 1.0 : 0.0;
  if (kit::Motion::enabled()) {
    tintAnimation->stop();
    // Starts from the tint on screen, so a reversal does not jump: a button at 0.4 that loses its
    // selection fades from 0.4 to 0.
    tintAnimation->setStartValue(tint);
    tintAnimation->setEndValue(target);
    tintAnimation->start();
  } else {
    tint = target;
  }
  refresh();
}

void DockDestination::setLabel(const QString &label, const QString &icon) {
  iconName = icon;
  setText(label);
  setAccessibleName(label);
  textLabel->setText(label);
  refresh();
}

// Redraws icon, font and colours from the current state and theme. It runs again after a change of
// selection, label, theme or width.
void DockDestination::refresh() {
  const auto &colors = kit::ThemeHost::instance()->theme().colors;
  const bool on = selected;
  const QColor iconColour = on ? accent : colors.onSurfaceVariant;
  iconLabel->setPixmap(TalvikIcons::icon(iconName, iconColour, on).pixmap(24, 24));
  QFont f = font();
  // The size starts afresh at 9.5 on each call, so text can grow back when the button widens. It
  // drops in half points to 6 at the least, where a label that is still too long stays as it is. A
  // button 72 wide leaves 64 for the text.
  f.setPointSizeF(9.5);
  f.setWeight(on ? QFont::Bold : QFont::Medium);
  // One line, scaled down when it does not fit.
  const int room = std::max(10, width() - 8);
  while (QFontMetrics(f).horizontalAdvance(textLabel->text()) > room && f.pointSizeF() > 6) f.setPointSizeF(f.pointSizeF() - 0.5);
  textLabel->setFont(f);
  textLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg((on ? accent : colors.onSurfaceVariant).name()));
  update();
}

void DockDestination::resizeEvent(QResizeEvent *event) {
  QAbstractButton::resizeEvent(event);
  refresh();
}

void DockDestination::paintEvent(QPaintEvent *) {
  if (tint <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = accent;
  // The pill is faint even when fully selected: tint 0.5 gives an alpha of 0.075 and tint 1 gives
  // 0.15.
  fill.setAlphaF(0.15 * tint);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()).adjusted(3, 4, -3, -4), 16, 16);
}

// --- TalvikActivityDock ----------------------------------------------------------------------------

TalvikActivityDock::TalvikActivityDock(int currentIndex, std::function<void(int)> onSelect, DockBadgeBuilder badgeBuilder,
                                       QWidget *parent)
    : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(6, 4, 6, 4);
  row->setSpacing(2);
  for (int i = 0; i < HomeTabs::count; ++i) {
    const DockEntry e = entryFor(i);
    QWidget *holder = nullptr;
    DockDestination *item = nullptr;
    // The Chats button alone can carry a badge. The builder receives the bare icon label and
    // returns the widget that goes into the button.
    if (i == 3 && badgeBuilder) {
      auto *icon = new QLabel;
      icon->setAlignment(Qt::AlignCenter);
      icon->setFixedSize(26, 26);
      holder = badgeBuilder(icon);
      item = new DockDestination(e.icon, e.label, e.accent, holder, this);
      // The builder wraps the icon: draw into the icon it was given.
      const auto paintIcon = [icon, item, e] {
        const auto &colors = kit::ThemeHost::instance()->theme().colors;
        icon->setPixmap(TalvikIcons::icon(e.icon, item->isChecked() ? e.accent : colors.onSurfaceVariant, item->isChecked()).pixmap(24, 24));
      };
      // setSelected() changes the checked state, which fires toggled and repaints this icon. The
      // icon is the connection's context, so the connection ends with it.
      connect(item, &QAbstractButton::toggled, icon, paintIcon);
      connect(kit::ThemeHost::instance(), &kit::ThemeHost::themeChanged, icon, paintIcon);
      paintIcon();
    } else {
      item = new DockDestination(e.icon, e.label, e.accent, nullptr, this);
    }
    connect(item, &QAbstractButton::clicked, this, [onSelect, i, item] {
      // A checkable button flips itself before clicked arrives. Without this, a click on the
      // current tab would leave it unchecked, as the index does not change and nothing would set
      // it right.
      item->setChecked(item->isSelected());  // selection follows the tab index, not the click
      if (onSelect) onSelect(i);
    });
    row->addWidget(item, 1);
    items << item;
  }
  // The ride flag can change while the dock is on screen.
  connect(&HomeTabs::lastIsRide(), &kit::ChangeNotifier::changed, this, [this] { followRideTab(); });
  setCurrentIndex(currentIndex);
}

void TalvikActivityDock::followRideTab() {
  const DockEntry e = entryFor(4);
  items[4]->setLabel(e.label, e.icon);
}

// An index outside the row leaves every button unselected.
void TalvikActivityDock::setCurrentIndex(int index) {
  for (int i = 0; i < items.size(); ++i) items[i]->setSelected(i == index);
}

void TalvikActivityDock::paintEvent(QPaintEvent *) {
  const auto &theme = kit::ThemeHost::instance()->theme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Drawn one pixel in from each edge, which leaves room for the outline and for the shadow
  // shifted down by one.
  const QRectF bar = QRectF(rect()).adjusted(1, 1, -1, -1);
  QColor shadow(0, 0, 0, theme.isDark() ? 90 : 40);
  p.setPen(Qt::NoPen);
  p.setBrush(shadow);
  p.drawRoundedRect(bar.translated(0, 1), 26, 26);
  p.setBrush(theme.colors.surface);
  p.setPen(QPen(theme.colors.outlineVariant, 1));
  p.drawRoundedRect(bar, 26, 26);
}

// --- DockHandle ------------------------------------------------------------------------------------

DockHandle::DockHandle(QWidget *parent) : QAbstractButton(parent) {
  setAccessibleName(QStringLiteral("Show navigation"));
  setToolTip(QStringLiteral("Show navigation"));
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
  connect(this, &QAbstractButton::clicked, this, &DockHandle::peekRequested);
}

void DockHandle::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor c = kit::ThemeHost::instance()->theme().colors.onSurfaceVariant;
  c.setAlphaF(0.6);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  // For the fixed size of 180 by 44 this puts the bar at x 66 and y 31, below the label that
  // starts at y 2.
  const QRectF bar((width() - 48) / 2.0, height() - 5 - 8, 48, 5);
  p.drawRoundedRect(bar, 2.5, 2.5);
  // The bar alone does not say that the dock is behind it: a word on a dark pill says so over any video.
  QFont f = font();
  f.setPixelSize(11);
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  const QString words = QStringLiteral("Show navigation");
  const QFontMetrics metrics(f);
  const QRectF label((width() - metrics.horizontalAdvance(words) - 16) / 2.0, 2, metrics.horizontalAdvance(words) + 16,
                     metrics.height() + 4);
  p.setBrush(QColor(0, 0, 0, 110));
  p.drawRoundedRect(label, label.height() / 2, label.height() / 2);
  p.setPen(Qt::white);
  p.drawText(label, Qt::AlignCenter, words);
}

void DockHandle::mousePressEvent(QMouseEvent *event) {
  pressAt = event->position().toPoint();
  pressMs = QDateTime::currentMSecsSinceEpoch();
  QAbstractButton::mousePressEvent(event);
}

// Compares the release point with the press point. From y 30 to y 20 is -10 and counts as a swipe;
// from y 30 to y 22 is -8 and is handled as an ordinary release.
void DockHandle::mouseReleaseEvent(QMouseEvent *event) {
  const int dy = event->position().toPoint().y() - pressAt.y();
  // A swipe that ends moving upwards peeks the dock like a tap.
  if (dy < -8) {
    // The base class does not see this release, so the pressed look is cleared by hand. Returning
    // early also avoids a clicked signal, which would ask for a second peek.
    setDown(false);
    emit peekRequested();
    return;
  }
  QAbstractButton::mouseReleaseEvent(event);
}

// --- HomeShellView ---------------------------------------------------------------------------------

HomeShellView::HomeShellView(QList<QWidget *> pageList, kit::ValueNotifier<bool> *explore, DockBadgeBuilder badgeBuilder,
                             QWidget *parent)
    : QWidget(parent), exploreVisible(explore) {
  ++shellsShown;
  kit::detach(RideTab::start(), QStringLiteral("RideTab.start"));
  pages = new kit::PageView(this);
  // Feed and Flow use the full height and run under the dock. Later pages get 96 pixels of room,
  // against the 88 that the dock and its bottom margin take up.
  for (int i = 0; i < pageList.size(); ++i) pages->addPage(i >= 2 ? withDockClearance(pageList[i]) : pageList[i]);
  // Jumps before pageChanged is connected, so that restoring the tab does not report back as a
  // swipe.
  pages->jumpToPage(HomeTabs::index().value());
  connect(pages, &kit::PageView::pageChanged, this, [](int index) { HomeTabs::select(index); });

  dockBar = new TalvikActivityDock(HomeTabs::index().value(), [](int i) { HomeTabs::select(i); }, std::move(badgeBuilder), this);
  dockHandle = new DockHandle(this);
  connect(dockHandle, &DockHandle::peekRequested, this, &HomeShellView::peekDock);
  dockAnimation = new QVariantAnimation(this);
  dockAnimation->setDuration(260);
  dockAnimation->setEasingCurve(QEasingCurve::OutCubic);
  connect(dockAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    dockHide = v.toDouble();
    placeDock();
  });
  // The end of a peek: with the flag cleared, dockShown() is false again on the Flow page and the
  // dock slides away.
  connect(&peekTimer, &kit::Timer::timeout, this, [this] {
    peeked = false;
    updateDock(true);
  });

  connect(&HomeTabs::index(), &kit::ChangeNotifier::changed, this, &HomeShellView::onIndexChanged);
  if (exploreVisible) exploreVisible->setValue(HomeTabs::index().value() == 1);
  // The first placement is made without animation.
  updateDock(false);
}

HomeShellView::~HomeShellView() {
  --shellsShown;
  peekTimer.stop();
}

bool HomeShellView::isShown() { return shellsShown > 0; }

bool HomeShellView::dockShown() const { return HomeTabs::index().value() != 1 || peeked; }

// Runs for each change of the shared index, whatever caused it. After a swipe the pager is already
// on the page, and the comparison keeps it from being moved again.
void HomeShellView::onIndexChanged() {
  const int index = HomeTabs::index().value();
  if (pages->currentPage() != index) {
    if (kit::Motion::enabled()) {
      pages->animateToPage(index, 320);
    } else {
      pages->jumpToPage(index);
    }
  }
  if (exploreVisible) exploreVisible->setValue(index == 1);
  dockBar->setCurrentIndex(index);
  // Any tab change ends a running peek. The flag must be cleared before updateDock(), which reads
  // it through dockShown().
  peekTimer.stop();
  peeked = false;
  updateDock(true);
}

// Asking again during a peek starts the four seconds over.
void HomeShellView::peekDock() {
  peekTimer.stop();
  peeked = true;
  updateDock(true);
  peekTimer.start(std::chrono::milliseconds(peekMs));
}

// Works out the target from dockShown(), then slides or snaps to it. The handle and the mouse
// setting switch at once, so a dock still sliding out no longer catches clicks.
void HomeShellView::updateDock(bool animate) {
  const qreal target = dockShown() ? 0.0 : 1.0;
  dockBar->setAttribute(Qt::WA_TransparentForMouseEvents, target > 0);
  dockHandle->setVisible(target > 0);
  // A shell that is not visible, or motion being off, makes the dock snap into place.
  if (animate && kit::Motion::enabled() && isVisible()) {
    dockAnimation->stop();
    // Continues from the current position, so a dock caught halfway turns round there.
    dockAnimation->setStartValue(dockHide);
    dockAnimation->setEndValue(target);
    dockAnimation->start();
  } else {
    dockAnimation->stop();
    dockHide = target;
    placeDock();
  }
}

// Turns dockHide into geometry. At height 800 the dock rests at y 712; fully hidden it is moved
// down by 122, to 834, which is past the lower edge.
void HomeShellView::placeDock() {
  const int h = 76;
  const int w = width() - 2 * dockMargin;
  const int restingY = height() - dockMargin - h;
  dockBar->setGeometry(dockMargin, restingY + int(std::lround(1.6 * h * dockHide)), std::max(0, w), h);
  // Fully hidden means invisible as well, while any value below 1 keeps the dock drawn during the
  // slide.
  dockBar->setVisible(dockHide < 1.0);
  dockHandle->move((width() - dockHandle->width()) / 2, height() - dockHandle->height());
  // The order matters: the handle goes above the pages, then the dock above the handle.
  dockHandle->raise();
  dockBar->raise();
}

void HomeShellView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  pages->setGeometry(rect());
  placeDock();
}

bool HomeShellView::allowsLeaving() {
  if (HomeTabs::index().value() == 0) return true;
  HomeTabs::select(0);
  return false;
}

// Hooks Back at show time, when the view may have been placed inside a route. Show events repeat,
// so the flag makes it happen once; with no route found, the next show tries again.
void HomeShellView::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (backHooked) return;
  if (kit::Route *route = kit::Route::of(this)) {
    backHooked = true;
    // The route may keep this callback longer than the view lives; once the view is gone, leaving
    // is allowed.
    QPointer<HomeShellView> self(this);
    route->setWillPop([self] { return !self || self->allowsLeaving(); });
  }
}
