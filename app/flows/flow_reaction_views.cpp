/*
 * Shows who reacted to a Flow video and lets the user's own reaction be seen at once. The strip
 * merges the local reaction with reactors loaded once from the service, and rebuilds its faces and
 * texts whenever either changes. The sheet loads its own list when it is built and turns it into
 * rows that open profiles. The flight is a temporary overlay widget whose animation drives its
 * painting and finally removes it. Asynchronous results are applied only after checking that the
 * widget still exists.
 */
#include "app/flows/flow_reaction_views.h"

#include <QHBoxLayout>
#include <QFontMetricsF>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "app/common/app_cloud.h"
#include "app/common/media/app_network_image.h"
#include "app/common/media/reaction_picker.h"
#include "app/common/text/display_text.h"
#include "app/common/verified_tick.h"
#include "app/flows/flow_face.h"
#include "app/shell/navigation/route_actions.h"
#include "cloud/auth/auth.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/motion.h"
#include "kit/ui/overlay.h"

using namespace Qt::StringLiterals;

namespace {

const QString flowRedHeart = u"\u2764\uFE0F"_s;

struct FlowSignedIn {
  QString uid, name, photo;
};

// Gives empty fields when there is no auth object or nobody is signed in. Callers ask again each
// time instead of keeping the answer, so a changed name or photo is picked up at their next call.
FlowSignedIn flowSignedIn() {
  FlowSignedIn me;
  if (cloud::Auth *auth = AppCloud::auth())
    if (const auto user = auth->currentUser()) me = {user->uid, user->displayName, user->photoUrl};
  return me;
}

}  // namespace

// ---- FlowReactionSideAction ----

FlowReactionSideAction::FlowReactionSideAction(std::optional<QString> myReaction, QWidget *parent)
    : QAbstractButton(parent), mine(std::move(myReaction)) {
  setObjectName(u"flowReactionAction"_s);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(label());
}

void FlowReactionSideAction::setMyReaction(std::optional<QString> typeId) {
  mine = std::move(typeId);
  // The accessible name comes from the same reaction as the painted label, so both have to be
  // refreshed together.
  setAccessibleName(label());
  update();
}

QString FlowReactionSideAction::label() const {
  // A type id that the lookup doesn't know is treated like no reaction: the label falls back to
  // "React" and the emoji is empty.
  const FlowReactionType *type = mine ? flowReactionTypeById(*mine) : nullptr;
  return type ? type->label : u"React"_s;
}

QString FlowReactionSideAction::emoji() const {
  const FlowReactionType *type = mine ? flowReactionTypeById(*mine) : nullptr;
  return type ? type->emoji : QString();
}

QSize FlowReactionSideAction::sizeHint() const { return {64, 72}; }

void FlowReactionSideAction::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // At the hinted width of 64 the circle spans x 8 to 56. It ends at y 48, and the label starts at
  // y 50 in the remaining 22 px.
  const QRectF scrim((width() - 48) / 2.0, 0, 48, 48);
  p.setPen(QPen(QColor(255, 255, 255, 36), 1));
  p.setBrush(QColor(0, 0, 0, 117));
  p.drawEllipse(scrim);
  const QString glyph = emoji();
  const QFont emojiFont = reactionEmojiFont(font(), 24);
  if (!reactionEmojiDrawable(glyph, emojiFont)) {
    // Half of the 26 px icon is subtracted from the centre to place it in the middle. This branch
    // also covers a reaction whose emoji the font can't draw; the text label below still names it.
    p.drawPixmap(scrim.center() - QPointF(13, 13), kit::Icons::pixmap(u"add_reaction"_s, Qt::white, 26, devicePixelRatioF()));
  } else {
    p.setFont(emojiFont);
    p.setPen(Qt::white);
    p.drawText(scrim, Qt::AlignCenter, glyph);
  }
  QFont f = font();
  f.setPixelSize(12);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 50, width(), height() - 50), Qt::AlignHCenter | Qt::AlignTop, label());
}

// ---- FlowReactorStrip ----

FlowReactorStrip::FlowReactorStrip(ExploreVideoRecord given, std::optional<QString> myReaction, bool canTap, QWidget *parent)
    : QWidget(parent), record(std::move(given)), mine(std::move(myReaction)), tappable(canTap) {
  setObjectName(u"flowReactorStrip"_s);
  if (tappable) setCursor(Qt::PointingHandCursor);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 12, 4);
  row->setSpacing(6);
  facesBox = new QWidget(this);
  row->addWidget(facesBox);
  lead = new QLabel(this);
  lead->setObjectName(u"flowReactorLead"_s);
  lead->setTextFormat(Qt::PlainText);
  lead->setStyleSheet(u"color: white; font-weight: 600;"_s);
  row->addWidget(lead);
  tail = new QLabel(this);
  tail->setObjectName(u"flowReactorTail"_s);
  tail->setTextFormat(Qt::PlainText);
  tail->setStyleSheet(u"color: rgba(255,255,255,170);"_s);
  row->addWidget(tail);
  // Runs before the load, so the user's own reaction shows without waiting for the service.
  rebuild();
  // The names are loaded once; later counts change the total only.
  if (record.totalReactions() <= 0) return;
  // The lambda captures nothing and takes its values as parameters, because a coroutine keeps its
  // parameters in its own frame while captures would die with the temporary lambda. The strip is
  // passed as a guarded pointer since it may be destroyed during the wait.
  kit::detach(
      [](QPointer<FlowReactorStrip> self, QString videoId) -> kit::Task<void> {
        const ExploreService service;
        auto loading = service.recentReactors(videoId);
        const QList<FlowReactor> found = co_await loading;
        if (!self) co_return;
        self->recent = found;
        self->hasLoaded = true;
        self->rebuild();
      }(this, record.videoId),
      u"FlowReactorStrip.load"_s);
}

QList<FlowReactor> FlowReactorStrip::entriesFor(const std::optional<QString> &myReaction, const QList<FlowReactor> &recent,
                                                const QString &uid, const QString &myName, const QString &myPhoto) {
  // The user's entry comes first and is built from local data; any entry of theirs in the loaded
  // list is skipped. With uid a, a local reaction and loaded a, b, c, the result is a, b, c with
  // a's reaction taken locally. Without a local reaction it is b, c, so a withdrawn reaction
  // disappears without loading again. When signed out, only the loaded entries are used.
  QList<FlowReactor> out;
  if (myReaction && !uid.isEmpty())
    out << FlowReactor{uid, *myReaction, myName.trimmed().isEmpty() ? u"You"_s : myName.trimmed(), myPhoto};
  for (const FlowReactor &r : recent)
    if (r.uid != uid) out << r;
  return out;
}

QString FlowReactorStrip::othersText(qint64 totalReactions, int named) {
  // The count may lag behind the names, so the larger of the two is used, less the one person
  // named in the lead. A total of 5 with 3 names gives "and 4 others"; a total of 1 with 2 names
  // gives "and 1 other"; a total of 1 with 1 name gives no text.
  const qint64 others = std::max<qint64>(totalReactions, named) - 1;
  if (others <= 0) return {};
  return others == 1 ? u"  and 1 other"_s : u"  and %1 others"_s.arg(others);
}

QString FlowReactorStrip::emojiFor(const QString &typeId) {
  const FlowReactionType *type = flowReactionTypeById(typeId);
  // An unknown type id still gets a glyph here, so the lead text doesn't end in a bare space.
  return type ? type->emoji : flowRedHeart;
}

void FlowReactorStrip::setRecord(ExploreVideoRecord given) {
  record = std::move(given);
  rebuild();
}

void FlowReactorStrip::setMyReaction(std::optional<QString> typeId) {
  mine = std::move(typeId);
  rebuild();
}

QList<FlowReactor> FlowReactorStrip::entries() const {
  const FlowSignedIn me = flowSignedIn();
  return entriesFor(mine, recent, me.uid, me.name, me.photo);
}

QString FlowReactorStrip::leadText() const {
  const QList<FlowReactor> list = entries();
  return list.isEmpty() ? QString() : list.first().name + u' ' + emojiFor(list.first().type);
}

QString FlowReactorStrip::tailText() const {
  const QList<FlowReactor> list = entries();
  return list.isEmpty() ? QString() : othersText(record.totalReactions(), int(list.size()));
}

void FlowReactorStrip::rebuild() {
  const QList<FlowReactor> list = entries();
  // The faces are children of the box and would stay on screen if only the list were cleared.
  qDeleteAll(shownFaces);
  shownFaces.clear();
  const bool any = !list.isEmpty();
  facesBox->setVisible(any);
  lead->setVisible(any);
  tail->setVisible(any);
  if (any) {
    const int n = int(std::min<qsizetype>(3, list.size()));
    // Each face after the first adds 12 px, so neighbours overlap by 10: one face needs 22 px, two
    // need 34 and three need 46.
    facesBox->setFixedSize((n - 1) * 12 + 22, 22);
    for (int i = 0; i < n; ++i) {
      auto *face = new FlowFace(list.at(i).name, list.at(i).photoUrl, 22, true, facesBox);
      face->move(i * 12, 0);
      // A child added to a parent that is already visible stays hidden until it is shown
      // explicitly, which matters for rebuilds after the first display.
      face->show();
      shownFaces << face;
    }
    // The first face lies on top of the others.
    for (int i = n - 1; i >= 0; --i) shownFaces.at(i)->raise();
    lead->setText(leadText());
    tail->setText(tailText());
  }
  // The size hint depends on the entries, so the surrounding layout has to ask for it again.
  updateGeometry();
  update();
}

QSize FlowReactorStrip::sizeHint() const {
  if (entries().isEmpty()) return {0, 0};
  return QWidget::sizeHint();
}

void FlowReactorStrip::mouseReleaseEvent(QMouseEvent *event) {
  // A press that is dragged off the strip and released outside doesn't count as a tap.
  if (tappable && rect().contains(event->position().toPoint())) emit tapped();
  QWidget::mouseReleaseEvent(event);
}

void FlowReactorStrip::paintEvent(QPaintEvent *) {
  if (entries().isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the 1 px outline inside the widget instead of cutting off its outer
  // half.
  const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(QColor(255, 255, 255, 36), 1));
  p.setBrush(QColor(0, 0, 0, 117));
  p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
}

// ---- FlowReactorsSheet ----

FlowReactorsSheet::FlowReactorsSheet(ExploreService givenService, ExploreVideoRecord givenRecord, QWidget *parent)
    : QWidget(parent), service(std::move(givenService)), record(std::move(givenRecord)) {
  setObjectName(u"FlowReactorsSheet"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 4, 16, 12);
  column->setSpacing(8);
  // The heading uses the total in the record it was given and isn't updated from the loaded list,
  // so the two can differ.
  const qint64 total = record.totalReactions();
  header = new QLabel(total == 1 ? u"1 reaction"_s : u"%1 reactions"_s.arg(total), this);
  header->setObjectName(u"flowReactorsHeader"_s);
  QFont bold = header->font();
  bold.setBold(true);
  bold.setPixelSize(17);
  header->setFont(bold);
  column->addWidget(header);
  state = new QLabel(u"…"_s, this);
  state->setObjectName(u"flowReactorsState"_s);
  state->setAlignment(Qt::AlignCenter);
  state->setWordWrap(true);
  column->addWidget(state);
  listBox = new QVBoxLayout;
  listBox->setSpacing(2);
  column->addLayout(listBox);
  column->addStretch(1);
  kit::detach(load(), u"FlowReactorsSheet.load"_s);
}

kit::Task<void> FlowReactorsSheet::show(QWidget *context, ExploreService service, ExploreVideoRecord record) {
  kit::SheetOptions options;
  options.name = u"FlowReactorsSheet"_s;
  options.heightFraction = 0.7;
  auto showing = kit::showSheet(
      context, [service, record] { return new FlowReactorsSheet(service, record); }, options);
  co_await showing;
}

QString FlowReactorsSheet::headerText() const { return header->text(); }

QString FlowReactorsSheet::stateText() const { return state->isVisibleTo(this) ? state->text() : QString(); }

kit::Task<void> FlowReactorsSheet::load() {
  QPointer<FlowReactorsSheet> self(this);
  // The coroutine works on copies, so the reading doesn't touch the sheet while suspended; the
  // sheet may be closed before the result arrives.
  const ExploreService reader = service;
  const QString videoId = record.videoId;
  // Stays unset when the load throws, which keeps a failure apart from a successful but empty
  // list. Each case gets its own message.
  std::optional<QList<FlowReactor>> found;
  try {
    auto fetching = reader.loadReactors(videoId);
    found = co_await fetching;
  } catch (...) {
  }
  if (!self) co_return;
  loading = false;
  if (!found) {
    state->setText(u"Couldn't load reactions. Check your connection and try again."_s);
    co_return;
  }
  if (found->isEmpty()) {
    state->setText(u"No reactions yet."_s);
    co_return;
  }
  state->hide();
  for (const FlowReactor &reactor : *found) {
    // Null for an unknown type id. The row then has no reaction label and shows a thumbs-up,
    // unlike the strip, which falls back to a heart.
    const FlowReactionType *type = flowReactionTypeById(reactor.type);
    auto *row = new QPushButton(this);
    row->setObjectName(u"flowReactorRow"_s);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(56);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 6, 4, 6);
    line->setSpacing(10);
    auto *face = new FlowFace(reactor.name, reactor.photoUrl, 40, false, row);
    line->addWidget(face);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(4);
    auto *nameLabel = new QLabel(reactor.name, row);
    nameLabel->setTextFormat(Qt::PlainText);
    QFont nameFont = nameLabel->font();
    nameFont.setBold(true);
    nameLabel->setFont(nameFont);
    nameLine->addWidget(nameLabel);
    nameLine->addWidget(new VerifiedTick(reactor.uid, row));
    nameLine->addStretch(1);
    texts->addLayout(nameLine);
    if (type) texts->addWidget(new QLabel(type->label, row));
    line->addLayout(texts, 1);
    const QString glyph = type ? type->emoji : u"👍"_s;
    const QFont emojiFont = reactionEmojiFont(row->font(), 22);
    // An emoji the font can't draw leaves an empty label, while the listed row below still records
    // the glyph.
    auto *emojiLabel = new QLabel(reactionEmojiDrawable(glyph, emojiFont) ? glyph : QString(), row);
    emojiLabel->setFont(emojiFont);
    line->addWidget(emojiLabel);
    // Copied for the click handler, because the loop's reactor belongs to a list that ends with
    // this coroutine.
    const QString uid = reactor.uid;
    connect(row, &QPushButton::clicked, this, [this, uid] { kit::detach(openUserProfile(this, uid), u"FlowReactorsSheet.profile"_s); });
    listBox->addWidget(row);
    listed << Row{reactor.uid, reactor.name, type ? type->label : QString(), glyph, face, row};
  }
}

// ---- FlowReactionFlight ----

FlowReactionFlight::FlowReactionFlight(QPointF fromPoint, QPointF toPoint, QString photoUrl, QString who, QString emoji,
                                       std::function<void()> done, QWidget *parent)
    : QWidget(parent), from(fromPoint), to(toPoint), photo(std::move(photoUrl)), name(std::move(who)), glyph(std::move(emoji)),
      onDone(std::move(done)) {
  setObjectName(u"flowReactionFlight"_s);
  // The flight covers the whole overlay, so without this it would swallow touches meant for the
  // page beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  clock = new QVariantAnimation(this);
  clock->setStartValue(0.0);
  clock->setEndValue(1.0);
  clock->setDuration(durationMs);
  connect(clock, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    value = v.toDouble();
    update();
  });
  connect(clock, &QVariantAnimation::finished, this, [this] {
    value = 1;
    if (onDone) {
      // Moved out and cleared before the call, so it runs at most once even if the end is
      // signalled again, and the running function doesn't live in a member.
      auto done = std::move(onDone);
      onDone = nullptr;
      done();
    }
  });
  // On both paths the end comes later from the event loop. That order matters because fly() sets
  // the completion callback only after the constructor returns; an end signalled in here would
  // find none and leave the flight in the overlay.
  if (kit::Motion::enabled()) {
    clock->start();
  } else {
    // Reduced motion: the flight is at its end, invisible, right after its first frame.
    QMetaObject::invokeMethod(
        this,
        [this] {
          clock->setCurrentTime(durationMs);
          // Moving the time of an animation that was never started doesn't signal its end, so it
          // is signalled by hand.
          if (clock->state() != QAbstractAnimation::Running) emit clock->finished();
        },
        Qt::QueuedConnection);
  }
}

FlowReactionFlight::~FlowReactionFlight() = default;

FlowReactionFlight::Frame FlowReactionFlight::frameAt(QPointF from, QPointF to, double v) {
  v = std::clamp(v, 0.0, 1.0);
  // Eases in and out with a cubic curve. At v 0.25, t is 0.0625; at v 0.5, t is 0.5.
  const double t = v < 0.5 ? 4 * v * v * v : 1 - std::pow(-2 * v + 2, 3) / 2;
  Frame f;
  // The 15 is half the 30 px disc, so the path describes its centre before scaling. The 360 term
  // lifts the path into an arc, highest at t 0.5, where it is 90 px. Flying from (0, 0) to (100,
  // 0), the corner is then at (35, -105) and the scale is 1.2.
  f.topLeft = QPointF(from.x() + (to.x() - from.x()) * t - 15, from.y() + (to.y() - from.y()) * t - 360 * t * (1 - t) - 15);
  f.scale = 1.5 - 0.6 * t;
  // Opaque until v reaches 0.88, then fading linearly to zero: at v 0.94 it is half transparent.
  f.opacity = v <= 0.88 ? 1.0 : std::clamp((1 - v) / 0.12, 0.0, 1.0);
  return f;
}

std::optional<QPointF> FlowReactionFlight::centerOf(QWidget *w, bool leading) {
  if (!w || !w->isVisible() || w->width() <= 0 || w->height() <= 0) return std::nullopt;
  // Global coordinates let points from different widgets share one path. The leading variant aims
  // 14 px from the left edge, around the strip's first face, instead of at its middle.
  return w->mapToGlobal(QPointF(leading ? 14.0 : w->width() / 2.0, w->height() / 2.0));
}

FlowReactionFlight *FlowReactionFlight::fly(QWidget *page, QWidget *reactionButton, QWidget *strip, const QString &typeId) {
  if (!page) return nullptr;
  const std::optional<QPointF> start = centerOf(reactionButton);
  const std::optional<QPointF> end = centerOf(strip, true);
  kit::Overlay *overlay = kit::Overlay::of(page);
  // Nothing has been created up to here, so a hidden or zero-sized button or strip simply means no
  // flight.
  if (!start || !end || !overlay) return nullptr;
  const FlowSignedIn me = flowSignedIn();
  QPointer<kit::Overlay> layer(overlay);
  auto *flight = new FlowReactionFlight(*start, *end, me.photo, me.name, FlowReactorStrip::emojiFor(typeId), {});
  QPointer<FlowReactionFlight> self(flight);
  // Runs inside a signal of the flight's own child animation, so the widget is taken off the
  // overlay at once but deleted later, after that signal has returned.
  flight->onDone = [layer, self] {
    if (!self) return;
    if (layer) layer->remove(self);
    self->deleteLater();
  };
  kit::OverlayPosition fill;
  fill.fillWidth = true;
  fill.fillHeight = true;
  overlay->insert(flight, fill);
  return flight;
}

void FlowReactionFlight::paintEvent(QPaintEvent *) {
  // Converted from global coordinates at each paint, so the path stays right wherever the overlay
  // lies on the screen.
  const Frame f = frameAt(mapFromGlobal(from), mapFromGlobal(to), value);
  if (f.opacity <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(f.opacity);
  const QRectF box(f.topLeft, QSizeF(44, 30));
  // The two translations around the scaling make the disc and emoji grow and shrink about the
  // middle of their shared 44 by 30 box.
  p.translate(box.center());
  p.scale(f.scale, f.scale);
  p.translate(-box.center());
  const QRectF disc(box.topLeft(), QSizeF(30, 30));
  QPainterPath circle;
  circle.addEllipse(disc);
  p.fillPath(circle, FlowFace::brandBlue());
  std::optional<QImage> picture;
  if (!photo.trimmed().isEmpty()) {
    QPointer<FlowReactionFlight> self(this);
    picture = AppNetworkImage::cachedOrFetchCover(photo.trimmed(), QSizeF(30, 30), devicePixelRatioF(), this, [self] {
      if (self) self->update();
    });
  }
  if (picture) {
    p.save();
    p.setClipPath(circle);
    p.drawImage(disc, *picture);
    p.restore();
  } else {
    QFont letter = font();
    letter.setPixelSize(13);
    letter.setBold(true);
    p.setFont(letter);
    p.setPen(Qt::white);
    p.drawText(disc, Qt::AlignCenter, initialOf(name.trimmed(), u"?"_s));
  }
  p.setPen(QPen(QColor(255, 255, 255, 230), 1.2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(disc);
  const QFont emojiFont = reactionEmojiFont(font(), 21);
  if (!reactionEmojiDrawable(glyph, emojiFont)) return;
  p.setFont(emojiFont);
  const QFontMetricsF metrics(emojiFont);
  const double w = metrics.horizontalAdvance(glyph);
  // The emoji is aligned to the box's right edge, 14 px beyond the disc, and its descent ends 4 px
  // below the box. Text drawn at a point is placed by its baseline, hence the subtracted descent.
  p.drawText(QPointF(box.right() - w, box.bottom() + 4 - metrics.descent()), glyph);
}

// ---- FlowViewCount ----

FlowViewCount::FlowViewCount(ExploreVideoRecord given, QWidget *parent) : QLabel(parent), record(std::move(given)) {
  setObjectName(u"flowViewCount"_s);
  QFont f = font();
  f.setPointSizeF(12.5);
  f.setBold(true);
  setFont(f);
  setStyleSheet(u"color: white;"_s);
  // Shows the record's own number first, so a repost has a count while its source is still being
  // read.
  showCount(record.viewCount);
  if (!record.isRepost()) return;
  // A repost's views count on its source.
  const ExploreService service;
  // Each delivery replaces the number with the source's count, or with the repost's own when the
  // source doesn't exist. An error is ignored, which leaves the last number standing.
  original = service.watchVideoDoc(record.repostOfVideoId)
                 .listen(
                     this,
                     [this](const std::optional<ExploreVideoRecord> &source) {
                       showCount(source ? source->viewCount : record.viewCount);
                     },
                     [](std::exception_ptr) {});
}

void FlowViewCount::showCount(qint64 n) {
  shown = n;
  setText(QString::number(n));
  setAccessibleName(n == 1 ? u"1 view"_s : u"%1 views"_s.arg(n));
}
