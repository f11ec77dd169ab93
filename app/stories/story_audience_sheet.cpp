/*
 * Lists who has viewed a status and how they reacted, and opens a person's profile when their row
 * is clicked. The sheet first puts up a spinner, then a coroutine asks the story service for the
 * audience and the result decides between a failure text, an empty text and a header over
 * scrolling rows. These changes go through present(), which replaces the body and keeps the state
 * and text pointer in step with it. A row is built from one audience entry and works without
 * calling back into the sheet.
 */
#include "app/stories/story_audience_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "app/common/media/app_network_image.h"
#include "app/common/media/reaction_picker.h"
#include "app/common/text/display_text.h"
#include "app/common/verified_tick.h"
#include "app/shell/navigation/route_actions.h"
#include "kit/completer.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// A missing id, an empty one and one that no known type carries all give nullopt, and the row then
// leaves out both the label and the emoji.
std::optional<FlowReactionType> audienceReactionById(const std::optional<QString> &id) {
  if (!id || id->isEmpty()) return std::nullopt;
  for (const FlowReactionType &r : FlowReactionType::all())
    if (r.id == *id) return r;
  return std::nullopt;
}

QColor audienceAccent() { return kit::theme().isDark() ? QColor(0xFF007AAE) : QColor(0xFF006D9C); }

}  // namespace

// The initial is worked out even when there is a photo; a URL of nothing but spaces counts as no
// photo.
AudienceAvatar::AudienceAvatar(const QString &name, const QString &photoUrl, QWidget *parent)
    : QWidget(parent), letter(initialOf(name.trimmed())) {
  setFixedSize(40, 40);
  const QString url = photoUrl.trimmed();
  if (url.isEmpty()) return;
  AppNetworkImageOptions options;
  options.fit = ImageFit::cover;
  options.width = 40;
  options.height = 40;
  auto *image = new AppNetworkImage(url, options, this);
  image->setGeometry(0, 0, 40, 40);
  QPainterPath circle;
  circle.addEllipse(QRectF(0, 0, 40, 40));
  // The image widget is square, so the mask cuts it to the same 40 px circle that paintEvent()
  // fills behind the initial.
  image->setMask(QRegion(circle.toFillPolygon().toPolygon()));
  photo = image;
}

void AudienceAvatar::paintEvent(QPaintEvent *) {
  // With a photo, the child widget does the drawing and the initial stays hidden.
  if (photo) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(audienceAccent());
  p.drawEllipse(rect());
  QFont f = font();
  f.setBold(true);
  f.setPixelSize(16);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(rect(), Qt::AlignCenter, letter);
}

// The entry is moved into person, so everything below has to read person and not the parameter.
AudienceRow::AudienceRow(StoryAudienceEntry entry, QWidget *parent) : QAbstractButton(parent), person(std::move(entry)) {
  setObjectName(u"audience:"_s + person.uid);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(person.name);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(16, 6, 16, 6);
  row->setSpacing(12);
  auto *avatar = new AudienceAvatar(person.name, person.photoUrl, this);
  avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(avatar);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto *titleRow = new QHBoxLayout;
  titleRow->setSpacing(4);
  nameLabel = new QLabel(this);
  nameLabel->setTextFormat(Qt::PlainText);
  nameLabel->setText(person.name);
  nameLabel->setMinimumWidth(0);
  // An ignored width hint stops a long name from widening the row; the layout gives the label what
  // is left and resizeEvent() shortens the text to fit.
  nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  titleRow->addWidget(nameLabel, 1);
  VerifiedTick::Options tickOptions;
  tickOptions.size = 15;
  titleRow->addWidget(new VerifiedTick(person.uid, tickOptions, this));
  texts->addLayout(titleRow);
  const std::optional<FlowReactionType> reaction = audienceReactionById(person.reactionType);
  if (reaction) {
    subtitle = new QLabel(reaction->label, this);
    subtitle->setTextFormat(Qt::PlainText);
    QFont small = subtitle->font();
    small.setPixelSize(12);
    subtitle->setFont(small);
    kit::setThemedColor(subtitle, &kit::ColorScheme::primary);
    texts->addWidget(subtitle);
  }
  row->addLayout(texts, 1);
  if (reaction) {
    emoji = new QLabel(reaction->emoji, this);
    QFont big = emoji->font();
    big.setPixelSize(18);
    emoji->setFont(big);
    row->addWidget(emoji);
  }
  // Presses must land on the button itself, not on a label or the avatar above it. The search is
  // recursive and sees just the children that exist by now, so it has to stay after the last one
  // is added.
  for (QWidget *w : findChildren<QWidget *>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(this, &QAbstractButton::clicked, this, [this] {
    kit::detach(openUserProfile(this, person.uid), u"StoryAudienceSheet.openProfile"_s);
  });
}

QString AudienceRow::nameText() const { return person.name; }
QString AudienceRow::reactionLabel() const { return subtitle ? subtitle->text() : QString(); }
QString AudienceRow::reactionEmoji() const { return emoji ? emoji->text() : QString(); }

void AudienceRow::resizeEvent(QResizeEvent *event) {
  QAbstractButton::resizeEvent(event);
  // One line of the name, cut with an ellipsis to the room it has once laid out.
  if (nameLabel->width() > 0)
    nameLabel->setText(nameLabel->fontMetrics().elidedText(person.name, Qt::ElideRight, nameLabel->width()));
}

void AudienceRow::paintEvent(QPaintEvent *) {
  if (!underMouse()) return;
  QPainter p(this);
  QColor hover = kit::theme().colors.primary;
  hover.setAlphaF(0.06);
  p.fillRect(rect(), hover);
}

// One entry that reacted gives "1 viewer · 1 reacted"; five entries without a reaction give just
// "5 viewers". The count relies on the entry's reacted(), not on the lookup the rows use for label
// and emoji.
QString StoryAudienceSheet::headerFor(const QList<StoryAudienceEntry> &audience) {
  const qsizetype n = audience.size();
  const qsizetype r = std::count_if(audience.begin(), audience.end(), [](const StoryAudienceEntry &e) { return e.reacted(); });
  const QString viewers = n == 1 ? u"1 viewer"_s : u"%1 viewers"_s.arg(n);
  return r > 0 ? viewers + u" · %1 reacted"_s.arg(r) : viewers;
}

StoryAudienceSheet::StoryAudienceSheet(StoryService storyService, StoryRecord shown, QWidget *parent)
    : QWidget(parent), service(std::move(storyService)), story(std::move(shown)) {
  setObjectName(u"StoryAudienceSheet"_s);
  column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 8);
  // The spinner goes up before the load starts; in the other order, a load that finished at once
  // would have its result replaced by the spinner.
  present(State::loading);
  kit::detach(load(), u"StoryAudienceSheet.load"_s);
}

kit::Task<void> StoryAudienceSheet::load() {
  // The sheet may be closed while the read is pending, so this guard is taken before the wait and
  // checked before any member is touched again.
  kit::Alive alive(this);
  std::optional<QList<StoryAudienceEntry>> loaded;
  try {
    auto reading = service.loadAudience(story.id);
    loaded = co_await reading;
  } catch (...) {
  }
  if (!alive) co_return;
  if (!loaded) {
    present(State::failed);
    co_return;
  }
  audience = *loaded;
  present(audience.isEmpty() ? State::empty : State::listed);
}

void StoryAudienceSheet::present(State state) {
  current = state;
  // The old body is deleted later, from the event loop, while the pointer moves to the new one at
  // once; rows() therefore never searches the outgoing body.
  if (body) body->deleteLater();
  body = new QWidget(this);
  auto *box = new QVBoxLayout(body);
  box->setContentsMargins(0, 0, 0, 0);
  // The previous label belongs to the outgoing body. Loading sets no new one, so message() is
  // empty during that state.
  text = nullptr;
  switch (state) {
    case State::loading: {
      auto *spinner = new kit::ProgressRing(body);
      box->addStretch(1);
      box->addWidget(spinner, 0, Qt::AlignCenter);
      box->addStretch(1);
      body->setMinimumHeight(120);
      break;
    }
    case State::failed:
    case State::empty: {
      text = new QLabel(state == State::failed ? u"Couldn't load viewers. Check your connection and try again."_s
                                               : u"No one has viewed this status yet."_s,
                        body);
      text->setObjectName(u"audienceMessage"_s);
      text->setWordWrap(true);
      text->setAlignment(Qt::AlignCenter);
      text->setContentsMargins(24, 24, 24, 24);
      kit::setThemedColor(text, &kit::ColorScheme::onSurfaceVariant);
      box->addWidget(text);
      break;
    }
    case State::listed: {
      text = new QLabel(headerFor(audience), body);
      text->setObjectName(u"audienceHeader"_s);
      QFont bold = text->font();
      bold.setBold(true);
      text->setFont(bold);
      text->setContentsMargins(16, 8, 16, 8);
      kit::setThemedColor(text, &kit::ColorScheme::primary);
      box->addWidget(text);
      auto *scroll = new QScrollArea(body);
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setWidgetResizable(true);
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      // Created without a parent because setWidget() below hands it to the scroll area, which then
      // owns it.
      auto *list = new QWidget;
      auto *rowsBox = new QVBoxLayout(list);
      rowsBox->setContentsMargins(0, 0, 0, 0);
      rowsBox->setSpacing(0);
      for (const StoryAudienceEntry &e : audience) rowsBox->addWidget(new AudienceRow(e, list));
      // Takes up the spare height, so a short list stays at the top instead of spreading its rows
      // out.
      rowsBox->addStretch(1);
      scroll->setWidget(list);
      box->addWidget(scroll, 1);
      break;
    }
  }
  column->addWidget(body, 1);
  // At most 70 % of the window's height.
  if (QWidget *w = window(); w && w != this) setMaximumHeight(int(w->height() * 0.7));
}

// In the listed state this is the header with the counts, not only the failure or empty text.
QString StoryAudienceSheet::message() const { return text ? text->text() : QString(); }

QList<AudienceRow *> StoryAudienceSheet::rows() const {
  return body ? body->findChildren<AudienceRow *>() : QList<AudienceRow *>{};
}
