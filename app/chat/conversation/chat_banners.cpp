/*
 * Implements the small widgets and row painters around the message list. The widgets take chat
 * data or fixed texts, decide for themselves what to show, and build their style sheets from the
 * theme they are handed. The row painters hold no state: the caller passes the row, the moment or
 * the elapsed time, so height, placement and painting must agree through the same fonts and
 * constants. Typing state is judged against the clock on every refresh of the subtitle, not stored
 * as a deadline.
 */
#include "app/chat/conversation/chat_banners.h"

#include <QEasingCurve>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "app/theme/color_mix.h"
#include "app/common/text/talvik_time.h"
#include "kit/clock.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// QColor's constructor from a QRgb ignores the alpha byte, so these are opaque; the translucent
// fills and borders are derived where they are used.
const QColor bannerAnnouncementAmber(0xFFF59E0B);
const QColor bannerDisappearingBlue(0xFF00A6D6);

// QColor::name() drops the alpha, so translucent colours go into style sheets this way: the
// announcement amber at 0.10 becomes "rgba(245,158,11,0.100)".
QString bannerCssRgba(const QColor &c) {
  return u"rgba(%1,%2,%3,%4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

QLabel *bannerIconLabel(const QString &name, const QColor &colour, int size, QWidget *parent) {
  auto *label = new QLabel(parent);
  kit::Icons::show(label, name, colour, size);
  label->setFixedSize(size, size);
  return label;
}

// Sizes are in pixels so that text measured or painted with this font matches the px sizes of the
// style sheets.
QFont bannerSizedFont(QFont font, int pixels, int weight) {
  font.setPixelSize(pixels);
  font.setWeight(QFont::Weight(weight));
  return font;
}

}  // namespace

// Divisions round down and the largest unit that fits wins: 604800 seconds are 168 hours, so "7
// days"; 1800 seconds have no whole hour, so "30 minutes". One whole day is worded as "24 hours".
QString disappearLabel(std::chrono::seconds duration) {
  using namespace std::chrono;
  const auto wholeDays = duration_cast<hours>(duration).count() / 24;
  if (wholeDays >= 1) return wholeDays == 1 ? u"24 hours"_s : u"%1 days"_s.arg(wholeDays);
  const auto wholeHours = duration_cast<hours>(duration).count();
  if (wholeHours >= 1) return wholeHours == 1 ? u"1 hour"_s : u"%1 hours"_s.arg(wholeHours);
  return u"%1 minutes"_s.arg(duration_cast<minutes>(duration).count());
}

// ---- TypingSubtitle ----

TypingSubtitle::TypingSubtitle(QString currentUid, QString fallbackText, QWidget *parent)
    : QLabel(parent), uid(std::move(currentUid)), fallback(std::move(fallbackText)) {
  setObjectName(u"typingSubtitle"_s);
  kit::setThemedStyleSheet(this, [this](const kit::ThemeData &t) { return styleFor(t); });
  refresh();
}

// Reads `typing`, so that member must be up to date before a call. Typing gets the full bar colour
// in italics; the ordinary subtitle is dimmed to 0.78 and then passed through readableOn() against
// the bar's background.
QString TypingSubtitle::styleFor(const kit::ThemeData &t) const {
  QColor colour = t.appBarForeground;
  if (!typing) colour = readableOn(colorWithAlpha(colour, 0.78), t.appBarBackground);
  return u"#typingSubtitle { color: %1; font-size: 12px; font-style: %2; }"_s.arg(bannerCssRgba(colour),
                                                                                  typing ? u"italic"_s : u"normal"_s);
}

// Returns at the first entry that counts. The user's own entry is skipped, as are entries that are
// not maps or whose `isTyping` is not a real boolean true.
bool TypingSubtitle::someoneTyping(const kit::Map &chat, const QString &me, const QDateTime &now) {
  const kit::Value &typing = chat.value(u"typing"_s);
  if (!typing.isMap()) return false;
  for (const auto &entry : typing.asMap()) {
    if (entry.key == me || !entry.value.isMap()) continue;
    const kit::Map state = entry.value.asMap();
    const kit::Value &on = state.value(u"isTyping"_s);
    if (!on.isBool() || !on.asBool()) continue;
    const std::optional<QDateTime> at = kit::parseIso(state.value(u"updatedAt"_s).asString());
    // An entry 5000 ms old counts and one exactly 8000 ms old does not. A time ahead of this clock
    // gives a negative age and counts too, so a typist's slightly fast clock does no harm.
    if (!at || at->msecsTo(now) < staleAfterMs) return true;
  }
  return false;
}

// The snapshot is kept so that later refreshes can judge its entries again at a later time.
void TypingSubtitle::setChat(const std::optional<kit::Map> &snapshot) {
  chat = snapshot;
  refresh();
}

// Also reevaluates the kept snapshot, even when the subtitle is unchanged; ChatAppBarTitle's timer
// relies on this.
void TypingSubtitle::setFallback(const QString &subtitle) {
  fallback = subtitle;
  refresh();
}

void TypingSubtitle::refresh() {
  // The clock is read only here: a stale "typing..." goes with the next snapshot or rebuild.
  const bool now = chat && someoneTyping(*chat, uid, kit::Clock::now());
  // Compared before `typing` is overwritten, so the style sheet is set again only when the state
  // flips and not on every snapshot.
  const bool restyle = now != typing;
  typing = now;
  setText(typing ? u"typing..."_s : fallback);
  if (restyle) setStyleSheet(styleFor(kit::theme()));
}

// ---- PinnedAnnouncementBanner ----

PinnedAnnouncementBanner::PinnedAnnouncementBanner(QString currentUid, std::function<void()> clearAction,
                                                   QWidget *parent)
    : QFrame(parent), uid(std::move(currentUid)), clear(std::move(clearAction)) {
  setObjectName(u"pinnedAnnouncement"_s);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 6, 8);
  row->setSpacing(10);
  row->addWidget(bannerIconLabel(u"campaign"_s, bannerAnnouncementAmber, 22, this), 0, Qt::AlignTop);
  auto *column = new QVBoxLayout;
  column->setSpacing(2);
  auto *title = new QLabel(u"Announcement"_s, this);
  title->setObjectName(u"announcementLabel"_s);
  body = new QLabel(this);
  body->setObjectName(u"announcementText"_s);
  body->setWordWrap(true);
  column->addWidget(title);
  column->addWidget(body);
  row->addLayout(column, 1);
  close = new QToolButton(this);
  close->setAutoRaise(true);
  close->setToolTip(u"Clear announcement"_s);
  close->setAccessibleName(u"Clear announcement"_s);
  row->addWidget(close, 0, Qt::AlignTop);
  connect(close, &QToolButton::clicked, this, [this] {
    if (clear) clear();
  });
  // Set up after the close button exists, because the lambda also redraws its icon: an icon's
  // colour comes from its pixels and cannot be changed by the style sheet.
  kit::setThemedStyleSheet(this, [this](const kit::ThemeData &t) {
    close->setIcon(kit::Icons::icon(u"close"_s, t.colors.onSurfaceVariant, 18));
    return u"#pinnedAnnouncement { background: %1; border: 1px solid %2; border-radius: 14px; }"
           " #announcementLabel { color: %3; font-size: 12px; font-weight: 700; }"
           " #announcementText { color: %4; font-size: 14px; }"_s.arg(
               bannerCssRgba(colorWithAlpha(bannerAnnouncementAmber, t.isDark() ? 0.18 : 0.10)),
               bannerCssRgba(colorWithAlpha(bannerAnnouncementAmber, 0.55)), bannerAnnouncementAmber.name(),
               t.colors.onSurface.name());
  });
  // Starts the banner hidden, with the close button hidden too, until a chat arrives.
  setChat(std::nullopt);
}

// Shows the trimmed text, so an announcement of blanks alone counts as none and hides the banner.
// The same holds for a chat that does not exist.
void PinnedAnnouncementBanner::setChat(const std::optional<kit::Map> &chat) {
  const QString text = chat ? chat->value(u"pinnedAnnouncementText"_s).asString().trimmed() : QString();
  // At most three lines: the label elides what runs past them.
  const QFontMetrics metrics(bannerSizedFont(body->font(), 14, 400));
  // Wrapping is measured against the label's current width, with 280 standing in for a width of
  // zero and a floor of 120: 0 gives 280, 90 gives 120, 500 stays 500.
  const int width = std::max(120, body->width() > 0 ? body->width() : 280);
  QString shown = text;
  if (metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text).height() > 3 * metrics.lineSpacing()) {
    // Cut by words until it fits three lines, then mark the cut.
    QString cut = text;
    while (!cut.isEmpty() && metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, cut + u"…"_s).height() >
                                 3 * metrics.lineSpacing())
      cut.chop(std::max<qsizetype>(1, cut.size() / 20));
    shown = cut.trimmed() + u"…"_s;
  }
  body->setText(shown);
  // The tooltip holds the whole announcement, and text() reads it from there because the label may
  // hold only the cut version.
  body->setToolTip(text);
  bool admin = false;
  if (chat)
    for (const QString &id : chat->value(u"admins"_s).asStringList())
      if (id == uid) admin = true;
  close->setVisible(admin);
  setVisible(!text.isEmpty());
}

QString PinnedAnnouncementBanner::text() const { return isHidden() ? QString() : body->toolTip(); }

// ---- DisappearingBanner ----

DisappearingBanner::DisappearingBanner(std::chrono::seconds duration, bool screenshotsBlocked,
                                       std::function<void()> turnOff, QWidget *parent)
    : QFrame(parent) {
  setObjectName(u"disappearingBanner"_s);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(12, 4, 4, 4);
  row->setSpacing(8);
  row->addWidget(bannerIconLabel(u"timer"_s, bannerDisappearingBlue, 18, this));
  label = new QLabel(textFor(duration, screenshotsBlocked), this);
  label->setObjectName(u"disappearingText"_s);
  label->setWordWrap(true);
  row->addWidget(label, 1);
  button = new QPushButton(u"Turn off"_s, this);
  kit::setButtonVariant(button, kit::ButtonVariant::Text);
  row->addWidget(button);
  // The callback is captured by value since the constructor's argument is gone by the time of a
  // click; an empty one makes the button do nothing.
  connect(button, &QPushButton::clicked, this, [turnOff] {
    if (turnOff) turnOff();
  });
  kit::setThemedStyleSheet(this, [](const kit::ThemeData &t) {
    return u"#disappearingBanner { background: %1; border: 1px solid %2; border-radius: 14px; }"
           " #disappearingText { color: %3; font-size: 12.5px; font-weight: 600; }"_s.arg(
               bannerCssRgba(colorWithAlpha(bannerDisappearingBlue, t.isDark() ? 0.18 : 0.10)),
               bannerCssRgba(colorWithAlpha(bannerDisappearingBlue, 0.55)), t.colors.onSurface.name());
  });
}

// For 86400 seconds this gives "Messages you send now disappear after 24 hours", or "Disappearing
// after 24 hours · screenshots blocked" when screenshots are blocked.
QString DisappearingBanner::textFor(std::chrono::seconds duration, bool screenshotsBlocked) {
  return screenshotsBlocked ? u"Disappearing after "_s + disappearLabel(duration) + u" · screenshots blocked"_s
                            : u"Messages you send now disappear after "_s + disappearLabel(duration);
}

QString DisappearingBanner::text() const { return label->text(); }

// ---- MessageSearchEmptyState ----

MessageSearchEmptyState::MessageSearchEmptyState(const QString &icon, const QString &title, const QString &message,
                                                 QWidget *parent)
    : QWidget(parent) {
  setObjectName(u"messageSearchEmpty"_s);
  auto *column = new QVBoxLayout(this);
  column->setAlignment(Qt::AlignCenter);
  column->setSpacing(10);
  auto *disc = new QLabel(this);
  disc->setObjectName(u"searchEmptyDisc"_s);
  disc->setFixedSize(72, 72);
  disc->setAlignment(Qt::AlignCenter);
  column->addWidget(disc, 0, Qt::AlignHCenter);
  titleLabel = new QLabel(title, this);
  titleLabel->setObjectName(u"searchEmptyTitle"_s);
  titleLabel->setAlignment(Qt::AlignCenter);
  messageLabel = new QLabel(message, this);
  messageLabel->setObjectName(u"searchEmptyMessage"_s);
  messageLabel->setAlignment(Qt::AlignCenter);
  messageLabel->setWordWrap(true);
  column->addWidget(titleLabel);
  column->addWidget(messageLabel);
  // The pixmap is drawn here and not once in the constructor because its colour comes from the
  // theme. The radius of 36 is half the disc's fixed 72, which makes it a circle; change the two
  // together.
  kit::setThemedStyleSheet(this, [disc, icon](const kit::ThemeData &t) {
    disc->setPixmap(kit::Icons::pixmap(icon, t.colors.onPrimaryContainer, 34));
    return u"#searchEmptyDisc { background: %1; border-radius: 36px; }"
           " #searchEmptyTitle { font-size: %2px; font-weight: 700; color: %3; }"
           " #searchEmptyMessage { font-size: %4px; color: %5; }"_s.arg(t.colors.primaryContainer.name())
               .arg(t.text.titleMedium.size)
               .arg(t.colors.onSurface.name())
               .arg(t.text.bodyMedium.size)
               .arg(t.colors.onSurfaceVariant.name());
  });
}

QString MessageSearchEmptyState::title() const { return titleLabel->text(); }
QString MessageSearchEmptyState::message() const { return messageLabel->text(); }

// ---- painted rows ----

namespace {
constexpr int dayPillMargin = 10;
constexpr int dayPillPadX = 12;
constexpr int dayPillPadY = 5;

// Used for both measuring and painting; a different font in either place would let the label
// outgrow its pill.
QFont dayPillFont() { return bannerSizedFont(kit::theme().font(kit::theme().text.labelMedium), 12, 600); }
}  // namespace

QString ChatDayDivider::label(const QDateTime &moment) { return talvikDayLabel(moment); }

// The row height the list must reserve: text, padding inside the pill and margin outside it. With
// a font 14 pixels high that is 14 + 10 + 20 = 44.
int ChatDayDivider::height() { return QFontMetrics(dayPillFont()).height() + 2 * dayPillPadY + 2 * dayPillMargin; }

// Centres the pill across the row. In a 300-pixel row starting at 0, a label 56 wide gives a pill
// 80 wide whose left edge is at 149 - 40 = 109, since QRect's centre rounds down.
QRect ChatDayDivider::pillRect(const QRect &row, const QDateTime &moment) {
  const QFontMetrics metrics(dayPillFont());
  const int w = metrics.horizontalAdvance(label(moment)) + 2 * dayPillPadX;
  const int h = metrics.height() + 2 * dayPillPadY;
  return QRect(row.center().x() - w / 2, row.top() + dayPillMargin, w, h);
}

void ChatDayDivider::paint(QPainter &painter, const QRect &row, const QDateTime &moment) {
  const kit::ThemeData &t = kit::theme();
  const QRect pill = pillRect(row, moment);
  // The painter belongs to the caller, so its pen, brush, font and hints are put back at the end.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // The surface-container tone: the surface tinted a little toward the variant.
  painter.setBrush(mixColors(t.colors.surface, t.colors.surfaceVariant, 0.45));
  painter.drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
  painter.setFont(dayPillFont());
  painter.setPen(t.colors.onSurfaceVariant);
  painter.drawText(pill, Qt::AlignCenter, label(moment));
  painter.restore();
}

void ChatDayDivider::showTimeTip(QWidget *view, const QPoint &globalPos, const QDateTime &moment) {
  QToolTip::showText(globalPos, talvikFullTime(moment), view, {}, 3000);
}

// A ring 22 across with 16 above and below: 54 pixels.
int LoadMoreMessagesIndicator::height() { return 22 + 2 * 16; }

void LoadMoreMessagesIndicator::paint(QPainter &painter, const QRect &row, qint64 elapsedMs) {
  // The stroke is centred on the rectangle's edge, so the top offset is the 16-pixel margin plus
  // half the pen width.
  const QRectF ring(row.center().x() - 10, row.top() + 17, 20, 20);  // 22 across with its 2-pixel stroke
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(kit::theme().colors.primary, 2);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // One turn per second: 250 ms and 1250 ms both give 90 degrees.
  const int start = int((elapsedMs % 1000) * 360 / 1000);
  // drawArc() counts in sixteenths of a degree, counter-clockwise when positive, so the negated
  // start makes the ring turn clockwise. The span of 270 degrees leaves a quarter open.
  painter.drawArc(ring, -start * 16, 270 * 16);
  painter.restore();
}

qreal LitMessage::opacityAt(qint64 elapsedMs) {
  if (elapsedMs <= 0) return 0.22;
  if (elapsedMs >= durationMs) return 0;
  static const QEasingCurve curve(QEasingCurve::InCubic);
  return 0.22 * (1 - curve.valueForProgress(qreal(elapsedMs) / durationMs));
}

void LitMessage::paint(QPainter &painter, const QRect &row, qint64 elapsedMs) {
  const qreal opacity = opacityAt(elapsedMs);
  // Once the fade is over nothing is painted, so a late repaint of the row is harmless.
  if (opacity <= 0) return;
  painter.fillRect(row, colorWithAlpha(kit::theme().colors.primary, opacity));
}
