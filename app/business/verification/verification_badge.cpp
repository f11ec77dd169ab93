/*
 * Draws a rounded pill that names a business's verification level and keeps it in step with a live
 * source. What it shows comes from one stored record: text() decides whether there is anything to
 * say, and size, visibility, accessible name and painting follow that answer. VerificationBadgeFor
 * wraps such a badge and passes it each value its subscription delivers.
 */
#include "app/business/verification/verification_badge.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "kit/ui/icons.h"

using namespace Qt::StringLiterals;

namespace {

// Moves each channel the share t of the way between the colours; alpha is not mixed and comes out
// opaque. Red 169 mixed with white at 0.28 is 169 + 86 * 0.28, about 193.
QColor verificationMix(const QColor &from, const QColor &to, double t) {
  return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t), float(from.greenF() + (to.greenF() - from.greenF()) * t),
                          float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

// Shared by sizeHint() and paintEvent(), so the words are drawn in the font they were measured in.
QFont verificationBadgeFont(const QFont &base) {
  QFont f = base;
  f.setPixelSize(12);  // 11.5 rounded to the pixel grid
  f.setWeight(QFont::ExtraBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.35);
  return f;
}

constexpr int badgeIconSize = 17;
constexpr int badgePadX = 11;
constexpr int badgePadY = 6;
constexpr int badgeGap = 4;
constexpr int badgeShadowRoom = 6;

}  // namespace

VerificationBadge::VerificationBadge(BusinessVerification verification, QWidget *parent) : QWidget(parent), shown(verification) {
  setObjectName(u"verificationBadge"_s);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setVisible(isShown());
  setAccessibleName(text());
}

// The record is stored first because text() and isShown() read it. The words set the width, so the
// layout must ask for the size hint again.
void VerificationBadge::setVerification(const BusinessVerification &verification) {
  shown = verification;
  setAccessibleName(text());
  setVisible(isShown());
  updateGeometry();
  update();
}

QColor VerificationBadge::colorOf(VerificationLevel level) {
  switch (level) {
    case VerificationLevel::bronze: return QColor(0xFFA9714B);
    case VerificationLevel::silver: return QColor(0xFF8E9AAF);
    case VerificationLevel::gold: return QColor(0xFFD4A017);
    // Platinum leaves the switch for the return below; without a default case a compiler can warn
    // about an unhandled new level.
    case VerificationLevel::platinum: break;
  }
  return QColor(0xFF0FA5C9);
}

QString VerificationBadge::textOf(VerificationLevel level) {
  switch (level) {
    case VerificationLevel::bronze: return u"Bronze verified"_s;
    case VerificationLevel::silver: return u"Silver verified"_s;
    case VerificationLevel::gold: return u"Gold verified"_s;
    case VerificationLevel::platinum: break;
  }
  return u"Platinum verified"_s;
}

QString VerificationBadge::text() const {
  // The one gate for drawing: paintEvent() dereferences the level only after isShown() has passed
  // through here.
  if (shown.status != KycStatus::approved || !shown.level) return {};
  return textOf(*shown.level);
}

QSize VerificationBadge::sizeHint() const {
  if (!isShown()) return {0, 0};
  const QFontMetrics m(verificationBadgeFont(font()));
  // Words 90 px wide give a pill of 22 + 17 + 4 + 90 = 133, and a widget of 145 with the shadow
  // room.
  const int w = badgePadX * 2 + badgeIconSize + badgeGap + m.horizontalAdvance(text());
  const int h = badgePadY * 2 + std::max(badgeIconSize, m.height());
  return {w + badgeShadowRoom * 2, h + badgeShadowRoom * 2};
}

void VerificationBadge::paintEvent(QPaintEvent *) {
  if (!isShown()) return;
  const QColor level = colorOf(*shown.level);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Sits 2 px above the middle: 4 px stay free above and 8 below, where the lowered glow reaches
  // 4.8 + 2 = 6.8 px.
  const QRectF pill = QRectF(rect()).adjusted(badgeShadowRoom, badgeShadowRoom - 2, -badgeShadowRoom, -badgeShadowRoom - 2);
  const qreal radius = pill.height() / 2;
  // One soft shadow of the level's colour, below the pill.
  for (int i = 6; i >= 1; --i) {
    // The widest layer comes first and is the faintest: alpha runs from 0.0084 at i = 6 to 0.0504
    // at i = 1, and overlaps add up towards the pill.
    QColor glow = level;
    glow.setAlphaF(0.42 * 0.12 * (7 - i) / 6.0);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawRoundedRect(pill.translated(0, 2).adjusted(-i * 0.8, -i * 0.8, i * 0.8, i * 0.8), radius + i * 0.8, radius + i * 0.8);
  }
  QLinearGradient fill(pill.topLeft(), pill.bottomRight());
  fill.setColorAt(0, verificationMix(level, Qt::white, 0.28));
  fill.setColorAt(0.5, level);
  fill.setColorAt(1, verificationMix(level, Qt::black, 0.16));
  p.setBrush(fill);
  p.setPen(QPen(verificationMix(level, Qt::white, 0.45), 1));
  p.drawRoundedRect(pill, radius, radius);

  const QPixmap icon = kit::Icons::pixmap(u"verified"_s, Qt::white, badgeIconSize);
  const QPointF iconAt(pill.left() + badgePadX, pill.center().y() - badgeIconSize / 2.0);
  p.drawPixmap(iconAt, icon);
  p.setFont(verificationBadgeFont(font()));
  const QRectF words(iconAt.x() + badgeIconSize + badgeGap, pill.top(), pill.right() - badgePadX - iconAt.x() - badgeIconSize - badgeGap,
                     pill.height());
  p.setPen(QColor(0, 0, 0, 60));  // the faint dark shadow under the words
  p.drawText(words.translated(0, 1), Qt::AlignVCenter | Qt::AlignLeft, text());
  p.setPen(Qt::white);
  p.drawText(words, Qt::AlignVCenter | Qt::AlignLeft, text());
}

VerificationBadgeFor::VerificationBadgeFor(QString businessId, QWidget *parent) : QWidget(parent) {
  setObjectName(u"verificationBadgeFor"_s);
  auto *box = new QHBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  pill = new VerificationBadge({}, this);
  box->addWidget(pill);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // An error changes nothing, so the badge keeps its last value. arrived turns true even for a
  // value that draws no badge, which tells waiting from unverified.
  verification = service.watchVerification(businessId).listen(
      this,
      [this](const BusinessVerification &v) {
        arrived = true;
        pill->setVerification(v);
      },
      [](std::exception_ptr) {});
}
