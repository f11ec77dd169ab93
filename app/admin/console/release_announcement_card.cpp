/*
 * Shows the current announcement as a painted card and hides it once dismissed. Announcements
 * arrive through the subscription into show(), which stores them in current, and refresh() then
 * sets the texts and visibility. A dismissal takes the same route by storing the id in
 * dismissedHere. shown() combines these two fields and is the single test of whether there is
 * anything to display.
 */
#include "app/admin/console/release_announcement_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/theme/box_decoration.h"
#include "app/theme/talvik_blues.h"
#include "kit/task.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {
const QColor cardBlue(0xFF006D9C);
// Room around the card for its glow. The layout adds it to its margins and paintEvent() insets the
// card by the same amount, so the left padding is 22 - 6 = 16 inside the painted edge. Changing it
// in one place only would shift the contents.
constexpr int cardGlowMargin = 6;
}  // namespace

ReleaseAnnouncementCard::ReleaseAnnouncementCard(QWidget *parent) : QWidget(parent) {
  setObjectName(u"releaseAnnouncementCard"_s);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(16 + cardGlowMargin, 14 + cardGlowMargin, 8 + cardGlowMargin, 14 + cardGlowMargin);
  row->setSpacing(12);
  auto *sparkle = new QLabel;
  sparkle->setFixedSize(24, 24);
  kit::Icons::show(sparkle, u"auto_awesome"_s, Qt::white, 22);
  row->addWidget(sparkle, 0, Qt::AlignTop);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(4);
  title = new QLabel;
  title->setObjectName(u"releaseAnnouncementTitle"_s);
  title->setWordWrap(true);
  title->setStyleSheet(u"color: white; font-weight: 700; background: transparent;"_s);
  body = new QLabel;
  body->setObjectName(u"releaseAnnouncementBody"_s);
  body->setWordWrap(true);
  QFont smaller = body->font();
  smaller.setPointSizeF(smaller.pointSizeF() * 0.92);
  body->setFont(smaller);
  body->setStyleSheet(u"color: rgba(255, 255, 255, 230); background: transparent;"_s);
  texts->addWidget(title);
  texts->addWidget(body);
  row->addLayout(texts, 1);
  close = new QToolButton;
  close->setObjectName(u"dismissReleaseAnnouncement"_s);
  close->setAutoRaise(true);
  close->setToolTip(u"Dismiss what's new"_s);
  close->setAccessibleName(u"Dismiss what's new"_s);
  close->setIcon(kit::Icons::icon(u"close"_s, Qt::white, 16));
  close->setStyleSheet(u"QToolButton { background: transparent; border: none; }"_s);
  connect(close, &QToolButton::clicked, this, &ReleaseAnnouncementCard::dismiss);
  row->addWidget(close, 0, Qt::AlignTop);

  // Hidden before listening, so the card takes no space until an announcement arrives. An error
  // from the stream is ignored and leaves the card as it was.
  setVisible(false);
  subscription = service.watchCurrent().listen(
      this, [this](const std::optional<ReleaseAnnouncement> &a) { show(a); }, [](std::exception_ptr) {}, {});
}

ReleaseAnnouncementCard::~ReleaseAnnouncementCard() = default;

// Only the last dismissed id is compared, so an announcement with a new id brings the card back.
std::optional<ReleaseAnnouncement> ReleaseAnnouncementCard::shown() const {
  if (!current || current->id == dismissedHere) return std::nullopt;
  return current;
}

QString ReleaseAnnouncementCard::titleText() const { return title->text(); }
QString ReleaseAnnouncementCard::bodyText() const { return body->text(); }

void ReleaseAnnouncementCard::show(const std::optional<ReleaseAnnouncement> &announcement) {
  current = announcement;
  refresh();
}

void ReleaseAnnouncementCard::refresh() {
  const auto on = shown();
  if (on) {
    // While hidden the labels keep their last texts, so titleText() and bodyText() can still
    // return a dismissed announcement.
    title->setText(on->title);
    body->setText(on->body);
  }
  setVisible(on.has_value());
  update();
}

void ReleaseAnnouncementCard::dismiss() {
  if (!current) return;
  // The id is stored and the card hidden first, so the user does not wait for the service call,
  // which runs detached.
  dismissedHere = current->id;
  refresh();
  kit::detach(ReleaseAnnouncementService::dismiss(dismissedHere), u"ReleaseAnnouncementService.dismiss"_s);
}

void ReleaseAnnouncementCard::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  BoxDecoration box;
  box.gradient = TalvikBlues::litFill(cardBlue);
  box.color = cardBlue;
  box.borderColor = TalvikBlues::litEdge(cardBlue);
  box.borderWidth = 1;
  box.radius = 20;
  box.shadows = TalvikBlues::glow(cardBlue, kit::theme().isDark());
  box.paint(painter, QRectF(rect()).adjusted(cardGlowMargin, cardGlowMargin, -cardGlowMargin, -cardGlowMargin));
}
