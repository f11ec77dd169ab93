/*
 * Builds the incoming-call prompt, puts it on the outermost navigator's overlay and turns the
 * user's choice into one result. The widget holds two forms in a stacked layout, a full card and a
 * small bar, and setCompact switches between them and moves the overlay entry to match. Their
 * buttons go through stopAndRun, which pauses the ringtone and then calls back into the handle.
 * The handle's close() is the single place where the result completes, whether it is reached from
 * a button, from the owner or from the widget being destroyed. The callbacks refer to the handle
 * weakly, so its owner decides how long the prompt lives.
 */
#include "app/calls/incoming_call_prompt.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/theme/color_mix.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/app_assets.h"
#include "app/common/media/app_network_image.h"
#include "kit/media.h"
#include "kit/platform.h"
#include "kit/ui/navigator.h"
#include "kit/ui/overlay.h"

using namespace Qt::StringLiterals;

namespace incoming_prompt {

const QColor red(0xDC, 0x26, 0x26);
const QColor green(0x1F, 0x9D, 0x55);
const QColor cyan(0x00, 0xA6, 0xD6);
const QColor brand(0x00, 0x6D, 0x9C);
// Room on each side of the full card's disc for the ripple: a disc of 156 gives a widget of 156 +
// 2 * 40 = 236.
constexpr int rippleMargin = 40;

QColor white(double opacity) {
  QColor c(Qt::white);
  c.setAlphaF(opacity);
  return c;
}

QLabel *text(const QString &value, const QString &name, double points, int weight, const QColor &colour, QWidget *parent) {
  auto *l = new QLabel(value, parent);
  l->setObjectName(name);
  QFont f = l->font();
  f.setPointSizeF(points);
  f.setWeight(QFont::Weight(weight));
  l->setFont(f);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, colour);
  l->setPalette(p);
  return l;
}

QImage previewImage(const QString &preview) {
  // Decoding is strict, so one illegal character gives no bytes and a null image. Text that starts
  // with a "data:" prefix fails this way, and the avatar then falls back to the letter.
  const QByteArray raw = QByteArray::fromBase64(preview.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  QImage image;
  if (!raw.isEmpty()) image.loadFromData(raw);
  return image;
}

// A white disc with the caller's picture, the preview, or the initial; the full card draws the ripple
// around it.
class PromptAvatar : public QWidget {
 public:
  PromptAvatar(int size, bool withRipple, const QString &photoUrl, const QString &preview, QString initial,
               QWidget *parent)
      : QWidget(parent), disc(size), margin(withRipple ? rippleMargin : 0), letter(std::move(initial)),
        fallback(previewImage(preview)) {
    setObjectName(withRipple ? u"promptAvatar"_s : u"promptBarAvatar"_s);
    setFixedSize(disc + 2 * margin, disc + 2 * margin);
    if (!photoUrl.trimmed().isEmpty()) {
      AppNetworkImageOptions options;
      options.fit = ImageFit::cover;
      options.width = disc;
      options.height = disc;
      // While the picture loads, and when it fails, the fallback painted below shows through.
      options.placeholder = [](QWidget *p) { return new QWidget(p); };
      options.errorBuilder = [](QWidget *p) { return new QWidget(p); };
      photo = new AppNetworkImage(photoUrl.trimmed(), options, this);
      photo->setGeometry(margin, margin, disc, disc);
      // The photo is a child widget and so covers what paintEvent draws below it. The mask is in
      // the photo's own coordinates, hence 0, 0 and not the margin.
      photo->setMask(QRegion(0, 0, disc, disc, QRegion::Ellipse));
    }
  }
  void setPhase(double v) {
    phase = v;
    update();
  }
  bool showsPreview() const { return !fallback.isNull(); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = rect().center() + QPointF(0.5, 0.5);
    if (margin > 0) {
      for (int i = 0; i < 3; ++i) {
        // The three rings run a third of a cycle apart, wrapped into 0..1: phase 0.5 gives 0.5,
        // 0.83 and 0.17. On the 156 disc a ring starts at the edge with radius 78; at t = 0.5 it
        // has radius 102, opacity 0.275 and width 1.75.
        double t = i / 3.0 + phase;
        t -= std::floor(t);
        QColor c = cyan;
        c.setAlphaF(0.55 * (1 - t));
        p.setPen(QPen(c, 2.5 - 1.5 * t));
        p.setBrush(Qt::NoBrush);
        const double r = std::min(width(), height()) / 2.0 - rippleMargin + 48 * t;
        p.drawEllipse(centre, r, r);
      }
    }
    const QRectF discRect(margin, margin, disc, disc);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(discRect);
    if (!fallback.isNull()) {
      QPainterPath clip;
      clip.addEllipse(discRect);
      p.setClipPath(clip);
      // The picture fills the disc and its overflow is split evenly: 200 x 100 scales to 312 x 156
      // for a disc of 156 and is drawn 78 to the left, where the clip cuts it.
      const QImage scaled = fallback.scaled(disc, disc, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
      p.drawImage(discRect.topLeft() - QPointF((scaled.width() - disc) / 2.0, (scaled.height() - disc) / 2.0), scaled);
      return;
    }
    QFont f = font();
    // The letter scales with the disc, 65 pixels for 156 and 18 for 44. The lower bound is there
    // because Qt rejects a pixel size of 0.
    f.setPixelSize(std::max(1, int(disc * 0.42)));
    f.setWeight(QFont::Black);
    p.setFont(f);
    p.setPen(brand);
    p.drawText(discRect, Qt::AlignCenter, letter);
  }

 private:
  int disc;
  int margin;
  QString letter;
  QImage fallback;
  double phase = 0;
  AppNetworkImage *photo = nullptr;
};

QWidget *actionButton(const QString &label, const QString &name, const QString &glyph, const QColor &colour,
                      QWidget *parent, std::function<void()> onTap) {
  auto *box = new QWidget(parent);
  auto *col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  auto *disc = new QPushButton(glyph, box);
  disc->setObjectName(name);
  disc->setAccessibleName(label);
  // The style's border radius is half this size, which makes the button round; change both
  // together. The same holds for the 48 and 24 of barButton.
  disc->setFixedSize(86, 86);
  disc->setCursor(Qt::PointingHandCursor);
  disc->setStyleSheet(u"QPushButton { background: %1; color: white; border-radius: 43px; font-size: 26pt; border: none; }"_s
                          .arg(colour.name()));
  QObject::connect(disc, &QPushButton::clicked, box, std::move(onTap));
  col->addWidget(disc, 0, Qt::AlignHCenter);
  col->addWidget(text(label, name + u"Label"_s, 16, QFont::Bold, Qt::white, box), 0, Qt::AlignHCenter);
  return box;
}

QToolButton *barButton(const QString &tooltip, const QString &name, const QString &glyph, const QColor &colour,
                       QWidget *parent, std::function<void()> onTap) {
  auto *b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(glyph);
  b->setToolTip(tooltip);
  b->setFixedSize(48, 48);
  b->setStyleSheet(u"QToolButton { background: %1; color: white; border-radius: 24px; font-size: 16pt; border: none; }"_s
                       .arg(colour.name()));
  QObject::connect(b, &QToolButton::clicked, b, std::move(onTap));
  return b;
}

}  // namespace incoming_prompt

using namespace incoming_prompt;

// ---- the handle ----

IncomingCallPromptHandle::~IncomingCallPromptHandle() {
  // Reached with a view only if the prompt was never closed, so dropping the last handle also
  // takes the prompt off the screen.
  if (view) view->deleteLater();
}

kit::Task<std::optional<bool>> IncomingCallPromptHandle::result() { return answer.future(); }

void IncomingCallPromptHandle::close(std::optional<bool> result) {
  if (done) return;
  // Set before anything else, so that a second close arriving while the view is removed or the
  // answer completes changes nothing.
  done = true;
  if (view) {
    if (auto *overlay = kit::Overlay::of(view)) overlay->remove(view);
    // Hiding takes effect now, but deletion waits for the event loop: close() often runs inside
    // the click of a button that belongs to this very widget, which must survive until its signal
    // returns.
    view->hide();
    view->deleteLater();
    view = nullptr;
  }
  answer.complete(result);
}

std::shared_ptr<IncomingCallPromptHandle> showIncomingCallPrompt(const QString &callerName,
                                                                 const QString &photoPreview,
                                                                 const QString &photoUrl, QWidget *context,
                                                                 const QString &title, bool isGroup, bool isVideo) {
  auto handle = std::make_shared<IncomingCallPromptHandle>();
  kit::Navigator *nav = context ? kit::Navigator::of(context, true) : nullptr;
  if (!nav) {
    handle->close(std::nullopt);
    return handle;
  }
  // A strong pointer in the callbacks would keep the handle alive as long as the prompt, and
  // dropping the handle would no longer remove it.
  std::weak_ptr<IncomingCallPromptHandle> weak = handle;
  auto *prompt = new IncomingCallPrompt(
      {callerName, title, photoUrl, photoPreview, isGroup, isVideo},
      [weak] {
        if (auto h = weak.lock()) h->close(false);
      },
      [weak] {
        if (auto h = weak.lock()) h->close(true);
      });
  // A prompt taken away with its navigator has no answer.
  QObject::connect(prompt, &QObject::destroyed, [weak] {
    if (auto h = weak.lock()) {
      // The widget is already in its base destructor here. Clearing view makes close() skip the
      // overlay and hide calls and only complete the answer. After an ordinary close this does
      // nothing.
      h->view = nullptr;
      h->close(std::nullopt);
    }
  });
  handle->view = prompt;
  nav->overlay()->insert(prompt, kit::OverlayPosition{Qt::AlignTop | Qt::AlignHCenter, QMargins(), true, true});
  prompt->show();
  prompt->raise();
  return handle;
}

// ---- the prompt ----

IncomingCallPrompt::IncomingCallPrompt(Inputs inputs, std::function<void()> onDecline, std::function<void()> onAccept,
                                       QWidget *parent)
    : QWidget(parent), in(std::move(inputs)), decline(std::move(onDecline)), accept(std::move(onAccept)) {
  setObjectName(u"IncomingCallPrompt"_s);
  setAttribute(Qt::WA_TranslucentBackground);
  forms = new QStackedLayout(this);
  forms->setContentsMargins(0, 0, 0, 0);
  forms->setSizeConstraint(QLayout::SetNoConstraint);  // the bar is much smaller than the card
  // setCompact selects the forms by index, so the card must stay at 0 and the bar at 1.
  forms->addWidget(buildFull());
  forms->addWidget(buildBar());
  ripple = new QVariantAnimation(this);
  ripple->setStartValue(0.0);
  ripple->setEndValue(1.0);
  ripple->setDuration(2200);
  // The loop has no visible jump, because the avatar wraps the phase and 1.0 draws the same rings
  // as 0.0.
  ripple->setLoopCount(-1);
  // Finds the card's avatar only, as the bar's has another name, and needs buildFull() to have
  // run. PromptAvatar has no Q_OBJECT, so the cast below is static and relies on this name
  // belonging to a PromptAvatar.
  auto *avatar = findChild<QWidget *>(u"promptAvatar"_s);
  connect(ripple, &QVariantAnimation::valueChanged, this, [avatar](const QVariant &v) {
    static_cast<PromptAvatar *>(avatar)->setPhase(v.toDouble());
  });
  ripple->start();
  // Detached, so the prompt can appear while the sound is still loading.
  kit::detach(startRingtone(), u"IncomingCallPrompt.startRingtone"_s);
}

// Defined here because the header only forward-declares AudioPlayer, and unique_ptr needs the
// complete type to delete it.
IncomingCallPrompt::~IncomingCallPrompt() = default;

QString IncomingCallPrompt::callType() const {
  if (in.isGroup) return in.isVideo ? u"Talvik group video call"_s : u"Talvik group voice call"_s;
  return in.isVideo ? u"Talvik video call"_s : u"Talvik voice call"_s;
}

QString IncomingCallPrompt::subtitle() const {
  return in.isGroup ? in.callerName + u" in "_s + in.title : callType();
}

QString IncomingCallPrompt::initial() const {
  const QString from = !in.title.trimmed().isEmpty() ? in.title.trimmed() : in.callerName.trimmed();
  // "T" is the last resort when both the title and the caller's name are blank.
  return from.isEmpty() ? u"T"_s : from.left(1).toUpper();
}

QWidget *IncomingCallPrompt::buildFull() {
  auto *card = new QWidget(this);
  card->setObjectName(u"promptCard"_s);
  auto *col = new QVBoxLayout(card);
  col->setContentsMargins(32, 24, 32, 40);
  col->setSpacing(0);
  auto *handleBar = new QWidget(card);
  handleBar->setFixedSize(44, 5);
  handleBar->setStyleSheet(u"background: rgba(255,255,255,61); border-radius: 2px;"_s);
  col->addWidget(handleBar, 0, Qt::AlignHCenter);
  col->addSpacing(16);
  col->addWidget(text(callType(), u"promptCallType"_s, 17, QFont::Bold, white(0.7), card), 0, Qt::AlignHCenter);
  col->addSpacing(12);
  auto *heading = text(in.title, u"promptTitle"_s, 34, QFont::Black, Qt::white, card);
  heading->setAlignment(Qt::AlignHCenter);
  heading->setWordWrap(true);
  col->addWidget(heading);
  col->addSpacing(8);
  auto *sub = text(subtitle(), u"promptSubtitle"_s, 16, QFont::DemiBold, white(0.6), card);
  sub->setAlignment(Qt::AlignHCenter);
  sub->setWordWrap(true);
  col->addWidget(sub);
  // This stretch and the one after the avatar share the spare height equally, which keeps the
  // avatar midway between the subtitle and the hint.
  col->addStretch(1);
  col->addWidget(new PromptAvatar(156, true, in.photoUrl, in.photoPreview, initial(), card), 0, Qt::AlignHCenter);
  col->addStretch(1);
  // Near the foot of the card's navy, where 45 % white falls a shade short of reading.
  col->addWidget(text(u"Swipe to keep using Talvik while it rings"_s, u"promptHint"_s, 13, QFont::Normal,
                      readableOn(white(0.45), QColor(0x07, 0x16, 0x23)), card),
                 0, Qt::AlignHCenter);
  col->addSpacing(24);
  auto *row = new QHBoxLayout;
  row->addWidget(actionButton(u"Decline"_s, u"promptDecline"_s, u"✆"_s, red, card, [this] { stopAndRun(decline); }));
  row->addStretch(1);
  row->addWidget(actionButton(u"Accept"_s, u"promptAccept"_s, in.isVideo ? u"🎥"_s : u"📞"_s, green, card,
                              [this] { stopAndRun(accept); }));
  col->addLayout(row);
  return card;
}

QWidget *IncomingCallPrompt::buildBar() {
  auto *strip = new QWidget(this);
  strip->setObjectName(u"promptBar"_s);
  strip->setAttribute(Qt::WA_StyledBackground);
  // The #promptBar selector keeps the background and border on the strip itself; a rule without a
  // selector would reach its child widgets too.
  strip->setStyleSheet(u"#promptBar { background: rgba(6,26,47,219); border: 1px solid rgba(255,255,255,31); "
                       "border-radius: 22px; }"_s);
  auto *row = new QHBoxLayout(strip);
  row->setContentsMargins(10, 10, 10, 10);
  row->setSpacing(0);
  row->addWidget(new PromptAvatar(44, false, in.photoUrl, in.photoPreview, initial(), strip));
  row->addSpacing(12);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(0);
  texts->addWidget(text(in.isVideo ? u"Talvik video"_s : u"Talvik audio"_s, u"promptBarKind"_s, 12.5, QFont::DemiBold,
                        white(0.6), strip));
  auto *title = text(in.title, u"promptBarTitle"_s, 17, QFont::ExtraBold, Qt::white, strip);
  title->setMinimumWidth(0);
  texts->addWidget(title);
  row->addLayout(texts, 1);
  row->addSpacing(8);
  row->addWidget(barButton(u"Decline"_s, u"promptBarDecline"_s, u"✆"_s, red, strip, [this] { stopAndRun(decline); }));
  row->addSpacing(8);
  row->addWidget(barButton(u"Accept"_s, u"promptBarAccept"_s, u"✓"_s, cyan, strip, [this] { stopAndRun(accept); }));
  return strip;
}

void IncomingCallPrompt::setCompact(bool value) {
  if (compact == value) return;
  compact = value;
  // The form must change before updateGeometry(), since both size hints are read from the form on
  // show.
  forms->setCurrentIndex(compact ? 1 : 0);
  updateGeometry();
  // The bar leaves the app below it usable; the card takes the whole window.
  if (auto *overlay = kit::Overlay::of(this)) {
    overlay->setPosition(this, compact ? kit::OverlayPosition{Qt::AlignTop | Qt::AlignHCenter, QMargins(10, 6, 10, 0), true, false}
                                       : kit::OverlayPosition{Qt::AlignTop | Qt::AlignHCenter, QMargins(), true, true});
  }
  // paintEvent draws the gradient for the card only, so a change of form needs a repaint.
  update();
}

QSize IncomingCallPrompt::sizeHint() const {
  // The form on show alone: the bar is one strip high.
  return forms->currentWidget() ? forms->currentWidget()->sizeHint() : QWidget::sizeHint();
}

QSize IncomingCallPrompt::minimumSizeHint() const {
  // Follows the same form as sizeHint(), or the card's larger minimum would hold for the bar as
  // well.
  return forms->currentWidget() ? forms->currentWidget()->minimumSizeHint() : QWidget::minimumSizeHint();
}

void IncomingCallPrompt::dragEnded(double pixelsPerSecond) {
  // Only shrinks, and needs more than swipeSpeed in either direction; the way back to the card is
  // a tap on the bar.
  if (!compact && std::abs(pixelsPerSecond) > swipeSpeed) setCompact(true);
}

void IncomingCallPrompt::mousePressEvent(QMouseEvent *event) {
  // Presses on labels and empty areas of either form arrive here because those children leave them
  // unhandled; the buttons take their own, so a click on one starts no drag.
  pressAt = event->position().toPoint();
  pressMs = QDateTime::currentMSecsSinceEpoch();
  event->accept();
}

void IncomingCallPrompt::mouseReleaseEvent(QMouseEvent *event) {
  event->accept();
  if (compact) {
    setCompact(false);  // a tap on the bar outside its buttons
    return;
  }
  // At least 1 ms, so a press and release within the same millisecond cannot divide by zero.
  const qint64 ms = std::max<qint64>(1, QDateTime::currentMSecsSinceEpoch() - pressMs);
  const int dy = event->position().toPoint().y() - pressAt.y();
  // Less than 8 pixels counts as a tap and is ignored on the card. The speed is the average over
  // the whole press: 60 pixels in 200 ms is 300 per second and shrinks the card, the same 60 in
  // 300 ms is 200 and does not.
  if (std::abs(dy) >= 8) dragEnded(dy * 1000.0 / double(ms));
}

void IncomingCallPrompt::paintEvent(QPaintEvent *) {
  // The bar's strip brings its own translucent background; a gradient here would show behind its
  // rounded corners.
  if (compact) return;
  QPainter p(this);
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, QColor(0x0E, 0x2A, 0x3F));
  g.setColorAt(0.5, QColor(0x06, 0x1A, 0x2F));
  g.setColorAt(1, QColor(0x07, 0x13, 0x1C));
  p.fillRect(rect(), g);
}

kit::Task<void> IncomingCallPrompt::startRingtone() {
  auto &facility = AppCloud::platform().audioPlayback;
  // Without an audio facility the prompt is simply silent.
  if (!facility) co_return;
  QPointer<IncomingCallPrompt> alive(this);
  try {
    if (!player) player = facility->createPlayer();
    auto load = player->setSource(QUrl::fromLocalFile(AppAssets::path(u"sounds/talvik_ringback.wav"_s)));
    co_await load;
    // The prompt may have been destroyed while the sound loaded, and player is a member of it, so
    // nothing of this object may be touched before this check.
    if (!alive) co_return;
    player->setLooping(true);
    player->setVolume(0.75);
    player->play();
  } catch (const std::exception &e) {
    // This one failure is left out of the error log; others are recorded. Either way the exception
    // ends here and the prompt stays up without sound.
    if (!QString::fromUtf8(e.what()).contains(u"Session activation failed"_s))
      ErrorHandler::recordError(std::current_exception(), {}, u"IncomingCallPrompt.startRingtone"_s);
  }
}

void IncomingCallPrompt::stopAndRun(const std::function<void()> &action) {
  // Paused before the action, which may close the prompt. There is no player when the platform has
  // no audio or creating one failed.
  if (player) player->pause();
  if (action) action();
}
