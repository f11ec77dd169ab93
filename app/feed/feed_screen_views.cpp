/*
 * Draws the tab switch, the loading placeholder and the two empty notices as widgets that hold no
 * feed data of their own. The switch and the skeleton share one pattern: an animation writes a
 * number into a field and asks for a repaint, and paintEvent turns that number into a position or
 * a shade. A click on a tab only reports the choice through the callback; the switch itself moves
 * when setFollowing is called. With motion off, both skip the animation and paint a fixed value.
 */
#include "app/feed/feed_screen_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/common/app_loading_states.h"
#include "app/feed/feed_layout.h"
#include "kit/ui/icons.h"
#include "kit/ui/motion.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

FeedViewSwitch::FeedViewSwitch(bool following, std::function<void(bool)> onChanged, QWidget *parent)
    : QWidget(parent), chosen(following), changed(std::move(onChanged)), bar(following ? 1 : 0) {
  setObjectName(u"FeedViewSwitch"_s);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 4);
  row->setSpacing(0);
  everyone = new QPushButton(u"Everyone"_s, this);
  everyone->setObjectName(u"viewEveryone"_s);
  followingButton = new QPushButton(u"Following"_s, this);
  followingButton->setObjectName(u"viewFollowing"_s);
  for (QPushButton *b : {everyone, followingButton}) {
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(44);
    // Equal stretch gives each tab half the width, which paintEvent relies on when it places the
    // bar by halves.
    row->addWidget(b, 1);
  }
  // The click leaves chosen and bar alone, so the owner can decline or delay the change; it must
  // call setFollowing for the switch to move.
  connect(everyone, &QPushButton::clicked, this, [this] {
    if (changed) changed(false);
  });
  connect(followingButton, &QPushButton::clicked, this, [this] {
    if (changed) changed(true);
  });
  slide = new QVariantAnimation(this);
  slide->setDuration(240);
  slide->setEasingCurve(QEasingCurve::OutCubic);
  connect(slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    bar = v.toReal();
    update();
  });
  restyle();
  connect(kit::ThemeHost::instance(), &kit::ThemeHost::themeChanged, this, &FeedViewSwitch::restyle);
}

// Moves the switch without calling the changed callback, so an owner may call it from that
// callback without a loop. Setting the current value again does nothing.
void FeedViewSwitch::setFollowing(bool f) {
  if (chosen == f) return;
  chosen = f;
  restyle();
  // Stopped before the motion check, since a slide still running would go on overwriting bar after
  // the jump below.
  slide->stop();
  if (!kit::Motion::enabled()) {
    bar = f ? 1 : 0;
    update();
    return;
  }
  // Starts from where the bar is now, not from an end: a slide turned back at 0.6 returns from 0.6
  // without a jump.
  slide->setStartValue(bar);
  slide->setEndValue(f ? 1.0 : 0.0);
  slide->start();
}

void FeedViewSwitch::restyle() {
  const FeedTones tones = FeedTones::current();
  const auto style = [&](QPushButton *b, bool on) {
    b->setStyleSheet(u"QPushButton { border: none; background: transparent; color: %1; font-weight: %2; font-size: 15px; }"_s
                         .arg((on ? tones.text : tones.muted).name(), on ? u"700"_s : u"600"_s));
  };
  style(everyone, !chosen);
  style(followingButton, chosen);
}

// The bar lies in the 4 px that the layout leaves free at the bottom, so the buttons do not cover
// it. At a width of 400 each half is 200, which puts the 44 px bar at x = 78 under Everyone and at
// x = 278 under Following.
void FeedViewSwitch::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const FeedTones tones = FeedTones::current();
  p.fillRect(QRectF(0, height() - 1, width(), 1), tones.hairline);
  const qreal half = width() / 2.0;
  const qreal barW = 44;
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(tones.accent);
  p.drawRoundedRect(QRectF(half * bar + (half - barW) / 2, height() - 4, barW, 3), 1.5, 1.5);
}

FeedSkeleton::FeedSkeleton(QWidget *parent) : QWidget(parent) {
  setObjectName(u"FeedSkeleton"_s);
  // Motion is checked once, here. When it is off, ease stays null, which animating() allows for,
  // and level stays 0.
  if (kit::Motion::enabled()) {
    ease = new QVariantAnimation(this);
    ease->setDuration(850);
    ease->setStartValue(0.5);
    ease->setEndValue(1.0);
    ease->setEasingCurve(QEasingCurve::InOutCubic);
    connect(ease, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
      level = v.toReal();
      update();
    });
    ease->start();
  }
}

bool FeedSkeleton::animating() const { return ease && ease->state() == QAbstractAnimation::Running; }

// Cards with an odd index get a shorter last line, so neighbouring cards do not look identical:
// card 1 ends at 0.4, cards 0 and 2 at 0.7.
QList<double> FeedSkeleton::barsOf(int index) { return {0.45, 0.9, index % 2 ? 0.4 : 0.7}; }

void FeedSkeleton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = kit::theme().isDark();
  const bool wide = FeedLayout::isWide(this);
  QColor faint = kit::theme().colors.surfaceVariant, strong = faint;
  faint.setAlphaF(0.45f);
  strong.setAlphaF(0.9f);
  // Both tones share one colour and differ in opacity alone, so a level of 0.5 gives an alpha of
  // 0.675, halfway between 0.45 and 0.9.
  const auto mix = [&](double t) {
    return QColor::fromRgbF(float(faint.redF() + (strong.redF() - faint.redF()) * t),
                            float(faint.greenF() + (strong.greenF() - faint.greenF()) * t),
                            float(faint.blueF() + (strong.blueF() - faint.blueF()) * t),
                            float(faint.alphaF() + (strong.alphaF() - faint.alphaF()) * t));
  };
  const QColor fill = mix(level);
  qreal y = 8;
  for (int i = 0; i < cards; ++i) {
    // Cards are stacked by hand with 8 px between them, so their tops are at 8, 186 and 524. The
    // height must leave room for the bars, the picture if there is one, and the bottom row 30 px
    // above the card's edge.
    const qreal h = hasPicture(i) ? 330 : 170;
    const QRectF card(0, y, width(), h);
    FeedCardFrameLook::paint(p, card, wide, false, dark);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(16, y + 14, 42, 42));
    const qreal textW = width() - 90;
    qreal by = y + 18;
    for (double f : barsOf(i)) {
      p.drawRoundedRect(QRectF(70, by, textW * f, 12), 6, 6);
      by += 22;
    }
    if (hasPicture(i)) p.drawRoundedRect(QRectF(16, by + 6, width() - 32, 150), 8, 8);
    // Five short bars start at equal fifths of the inner width: at a width of 432 they begin at
    // 16, 96, 176, 256 and 336.
    for (int k = 0; k < 5; ++k) p.drawRoundedRect(QRectF(16 + (width() - 32) * k / 5.0, y + h - 30, 36, 12), 6, 6);
    y += h + 8;
  }
}

// The default applies only when no message is given; an empty string passed in is kept as the
// message.
FeedEmptyState::FeedEmptyState(std::optional<QString> message, QWidget *parent)
    : QWidget(parent), text(message.value_or(defaultMessage)) {
  setObjectName(u"FeedEmptyState"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 24, 16, 24);
  column->setSpacing(10);
  column->addWidget(new AppEmptyState({.icon = kit::Icons::icon(u"forum"_s, FeedTones::current().accent, 32),
                                       .title = u"Nothing here yet"_s,
                                       .message = text}));
  auto *shield = new QLabel(u"Pay verified businesses through Talvik and both sides get a receipt."_s, this);
  shield->setObjectName(u"feedEmptyShield"_s);
  shield->setWordWrap(true);
  shield->setAlignment(Qt::AlignCenter);
  FeedLayout::setToneColor(shield, &FeedTones::muted);
  auto *row = new QHBoxLayout;
  auto *icon = new QLabel(this);
  kit::Icons::show(icon, u"verified_user"_s, QColor(0xFF1F9D55), 18);
  row->addStretch(1);
  row->addWidget(icon);
  row->addWidget(shield);
  row->addStretch(1);
  column->addLayout(row);
}

FeedFollowingEmptyState::FeedFollowingEmptyState(QWidget *parent) : QWidget(parent) {
  setObjectName(u"FeedFollowingEmptyState"_s);
  auto *column = new QVBoxLayout(this);
  column->addStretch(1);
  column->addWidget(new AppEmptyState(
      {.icon = kit::Icons::icon(u"person_add"_s, FeedTones::current().accent, 32),
       .title = u"You are not following anyone yet"_s,
       .message = u"Follow people and businesses, and their posts will collect here. Everyone else is on the "
                  u"Everyone tab."_s}));
  // Twice the stretch below as above puts the notice higher than the middle: of 300 spare pixels,
  // 100 go above it and 200 below.
  column->addStretch(2);
}
