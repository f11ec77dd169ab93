/*
 * Turns a moment into short, full and day-label texts, and provides widgets that show the full
 * text as a tooltip. The text functions read the current time from kit::Clock and compare in local
 * time. The tip widget opens its tooltip from a press or from its own hover timer, and the label
 * widget builds on it by showing the short text and speaking the full one.
 */
#include "app/common/text/talvik_time.h"

#include "kit/clock.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QToolTip>

namespace {

constexpr qint64 kMinuteMs = 60'000;
constexpr qint64 kHourMs = 60 * kMinuteMs;
constexpr qint64 kDayMs = 24 * kHourMs;

const QLocale &usEnglish() {
  static const QLocale locale(QLocale::English, QLocale::UnitedStates);
  return locale;
}

// The locale is fixed, so month and day names do not follow the system language.
QString format(const QDateTime &time, const QString &pattern) {
  return usEnglish().toString(time.toLocalTime(), pattern);
}

QDateTime localMidnight(const QDateTime &time) {
  return QDateTime(time.toLocalTime().date(), QTime(0, 0));
}

}  // namespace

// Each unit is a truncating division: 90 minutes is no longer below 60 minutes and gives "1h". A
// time in the future has a negative difference and reads "now".
QString talvikShortTime(const QDateTime &time) {
  const QDateTime now = kit::Clock::now();
  const qint64 d = time.msecsTo(now);
  if (d < kMinuteMs) return QStringLiteral("now");
  if (d / kMinuteMs < 60) return QString::number(d / kMinuteMs) + QLatin1Char('m');
  if (d / kHourMs < 24) return QString::number(d / kHourMs) + QLatin1Char('h');
  if (d / kDayMs < 7) return QString::number(d / kDayMs) + QLatin1Char('d');
  if (time.toLocalTime().date().year() == now.toLocalTime().date().year())
    return format(time, QStringLiteral("d MMM"));
  return format(time, QStringLiteral("d MMM yyyy"));
}

QString talvikFullTime(const QDateTime &time) { return format(time, QStringLiteral("d MMM yyyy, HH:mm")); }

// Counts calendar days, not elapsed hours: at 00:10, a time from 23:50 the evening before is
// "Yesterday", though talvikShortTime() gives "20m". Future days fall under "Today".
QString talvikDayLabel(const QDateTime &time) {
  const QDateTime now = kit::Clock::now();
  // Whole days between the two midnights, truncated as a duration is (a short DST day counts as none).
  const qint64 n = localMidnight(time).msecsTo(localMidnight(now)) / kDayMs;
  if (n < 1) return QStringLiteral("Today");
  if (n == 1) return QStringLiteral("Yesterday");
  if (n < 7) return format(time, QStringLiteral("dddd"));
  if (time.toLocalTime().date().year() == now.toLocalTime().date().year())
    return format(time, QStringLiteral("ddd d MMM"));
  return format(time, QStringLiteral("d MMM yyyy"));
}

bool talvikSameDay(const QDateTime &a, const QDateTime &b) {
  return a.toLocalTime().date() == b.toLocalTime().date();
}

TalvikTimeTip::TalvikTimeTip(const QDateTime &time, QWidget *child, QWidget *parent)
    : QWidget(parent), time(time), view(child), hoverWait(std::make_unique<kit::Timer>()) {
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (child) layout->addWidget(child);
  connect(hoverWait.get(), &kit::Timer::timeout, this, &TalvikTimeTip::showTip);
}

// Defined here because the header only forward-declares kit::Timer, and unique_ptr needs the
// complete type to delete it.
TalvikTimeTip::~TalvikTimeTip() = default;

void TalvikTimeTip::showTip() {
  QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), tipText(), this, QRect(), 3000);
}

void TalvikTimeTip::mousePressEvent(QMouseEvent *event) {
  // A press shows the tip at once, so the pending hover wait is dropped.
  hoverWait->stop();
  showTip();
  event->accept();
}

void TalvikTimeTip::enterEvent(QEnterEvent *event) {
  hoverWait->start(std::chrono::milliseconds(250));
  QWidget::enterEvent(event);
}

void TalvikTimeTip::leaveEvent(QEvent *event) {
  // A pointer that leaves within 250 ms opens no tip.
  hoverWait->stop();
  QWidget::leaveEvent(event);
}

bool TalvikTimeTip::event(QEvent *event) {
  // The tip opens on our own schedule, not on Qt's tooltip delay.
  if (event->type() == QEvent::ToolTip) return true;
  return QWidget::event(event);
}

TalvikTime::TalvikTime(const QDateTime &time, const QString &prefix, const QString &suffix, QWidget *parent)
    : TalvikTimeTip(time, new QLabel, parent) {
  // The cast holds because the base was handed a new QLabel just above.
  text = static_cast<QLabel *>(child());
  text->setText(prefix + talvikShortTime(time) + suffix);
  const QString spoken = prefix + talvikFullTime(time) + suffix;
  text->setAccessibleName(spoken);
  setAccessibleName(spoken);
}
