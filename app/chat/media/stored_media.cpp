/*
 * Shows the media of sent messages as a photo, a video or a voice note widget, plus a small note
 * for a message still on its way. The media widgets accept a storage path and a direct address; a
 * path becomes a download address in a detached coroutine. After its awaits such a coroutine tests
 * kit::Alive and a counter before it changes the widget. State fields are written first, and one
 * method then derives the visible parts from them. Videos share one playback focus, and voice
 * notes share a notifier and an order map through which one note starts the next.
 */
#include "app/chat/media/stored_media.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/common/app_cloud.h"
#include "app/chat/media/chat_audio_player_io.h"
#include "app/common/errors/error_handler.h"
#include "app/common/media/fitted_video.h"
#include "app/common/media/playable_media.h"
#include "app/common/media/video_playback_controls.h"
#include "app/common/media/video_playback_focus.h"
#include "app/common/media/app_network_image.h"
#include "cloud/storage/storage.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/media.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Throws when there is no store or the lookup fails, so callers decide what a missing file means.
// The path is taken by value: the coroutine keeps its own copy, whatever becomes of the caller's
// string.
kit::Task<QString> storedMediaUrl(QString storagePath) {
  cloud::Storage *store = AppCloud::storage();
  if (!store) throw std::runtime_error("No file store.");
  auto url = store->ref(storagePath).getDownloadURL();
  QString value = co_await url;
  co_return value;
}

// Cuts off partial seconds and treats negative input as zero: 125,900 gives 2:05 and -1 gives
// 0:00. Minutes are not carried into hours, so an hour reads 60:00.
QString formatAudioDuration(qint64 ms) {
  const qint64 seconds = std::max<qint64>(0, ms / 1000);
  return u"%1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
}

// Rounds to the nearest second, unlike formatAudioDuration: 59,600 gives 1:00 here and 0:59 there.
// An unknown or zero length gives an empty string, which tapLabel replaces with "Play".
QString videoDurationLabel(std::optional<qint64> durationMs) {
  const qint64 ms = durationMs.value_or(0);
  if (ms < 1) return {};
  const qint64 seconds = std::llround(double(ms) / 1000.0);
  return u"%1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
}

// ---------------------------------------------------------------------------------------------------
// Picture

StorageChatImage::StorageChatImage(QString storagePath, QString url, QString previewBase64, QString messageId,
                                   QWidget *parent)
    : QWidget(parent), message(std::move(messageId)) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  status = new QLabel(this);
  status->setObjectName(u"storedImageStatus"_s);
  status->setAlignment(Qt::AlignCenter);
  layout->addWidget(status);
  // The chip is left out of the layout so that it can float over the preview; setShown places it.
  retryChip = new QToolButton(this);
  retryChip->setObjectName(u"retryChip"_s);
  retryChip->setText(u"Retry"_s);
  retryChip->hide();
  connect(retryChip, &QToolButton::clicked, this, &StorageChatImage::retry);
  // Comes last, since loading reaches setShown, which uses the label and the chip.
  setMedia(std::move(storagePath), std::move(url), std::move(previewBase64));
}

void StorageChatImage::setMedia(QString storagePath, QString url, QString previewBase64) {
  // Being given the same media again must not restart a load or discard a finished picture.
  if (loadRequested && storagePath == path && url == address && previewBase64 == preview) return;
  path = std::move(storagePath);
  address = std::move(url);
  preview = std::move(previewBase64);
  previewImage = QImage();
  const QString trimmed = preview.trimmed();
  if (!trimmed.isEmpty()) {
    // A bad character aborts the decoding and leaves the preview null; the widget then goes
    // through the states without a preview.
    const auto decoded = QByteArray::fromBase64Encoding(trimmed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) previewImage = QImage::fromData(*decoded);
  }
  loadRequested = false;
  requestLoad();
}

QString StorageChatImage::imageKey() const {
  // The path names the picture if there is one, then the address, then the message id; the attempt
  // number at the end gives each retry a different name.
  const QString key = !path.trimmed().isEmpty() ? path : !address.trimmed().isEmpty() ? address : message;
  return u"chat-image-"_s + key + u"-"_s + QString::number(attempts);
}

void StorageChatImage::requestLoad() {
  if (loadRequested) return;
  loadRequested = true;
  delete network;
  network = nullptr;
  // A direct address needs no lookup and wins over the path.
  if (!address.trimmed().isEmpty()) {
    showUrl(address.trimmed());
    return;
  }
  setShown(previewImage.isNull() ? Shown::loading : Shown::preview);
  kit::detach(resolve(attempts), u"StorageChatImage.resolve"_s);
}

kit::Task<void> StorageChatImage::resolve(int forAttempt) {
  // Must exist before the first await, so that it can tell afterwards whether the widget is still
  // there.
  kit::Alive alive(this);
  QString url;
  if (!path.trimmed().isEmpty()) {
    try {
      auto resolving = storedMediaUrl(path.trimmed());
      url = co_await resolving;
    } catch (...) {
      url.clear();  // an unresolvable path is a broken picture, not an error to record
    }
  }
  // A retry during the lookup has raised `attempts`, and this older answer is then dropped.
  if (!alive || forAttempt != attempts || !loadRequested) co_return;
  // Empty means that the lookup failed or that there was neither an address nor a path.
  if (url.trimmed().isEmpty())
    setShown(previewImage.isNull() ? Shown::failed : Shown::failedWithPreview);
  else
    showUrl(url.trimmed());
}

void StorageChatImage::showUrl(const QString &url) {
  // A new widget per attempt: a failed download is never cached, so a retry fetches afresh.
  AppNetworkImageOptions options;
  options.fit = ImageFit::contain;
  // QWIDGETSIZE_MAX is Qt's value for no limit, so a size is passed on only where one was set.
  options.width = maximumWidth() < QWIDGETSIZE_MAX ? std::optional<double>(maximumWidth()) : std::nullopt;
  options.height = maximumHeight() < QWIDGETSIZE_MAX ? std::optional<double>(maximumHeight()) : std::nullopt;
  // Blank widgets, because this class shows loading and failure itself with the label, the preview
  // and the chip.
  options.placeholder = [](QWidget *parent) { return new QWidget(parent); };
  options.errorBuilder = [](QWidget *parent) { return new QWidget(parent); };
  network = new AppNetworkImage(url, options, this);
  network->setObjectName(imageKey());
  layout()->addWidget(network);
  // The lambda remembers which picture it belongs to, so a signal from a replaced one changes
  // nothing.
  connect(network, &AppNetworkImage::stateChanged, this, [this, n = network] {
    if (n != network) return;
    if (n->state() == AppNetworkImage::State::loaded) setShown(Shown::picture);
    if (n->state() == AppNetworkImage::State::failed)
      setShown(previewImage.isNull() ? Shown::failed : Shown::failedWithPreview);
  });
  // The picture may have settled before the connection was made, and no signal would report that.
  if (network->state() == AppNetworkImage::State::loaded)
    setShown(Shown::picture);
  else if (network->state() == AppNetworkImage::State::failed)
    setShown(previewImage.isNull() ? Shown::failed : Shown::failedWithPreview);
  else
    setShown(previewImage.isNull() ? Shown::loading : Shown::preview);
}

// Maps a state onto the network picture, the label and the chip. The preview is drawn by
// paintEvent, hence the update at the end.
void StorageChatImage::setShown(Shown s) {
  state = s;
  const bool pictureShown = s == Shown::picture;
  if (network) network->setVisible(pictureShown);
  status->setVisible(s == Shown::loading || s == Shown::failed);
  if (s == Shown::loading) {
    status->setText(u"Loading photo"_s);
    status->setAccessibleName(u"Loading photo"_s);
  } else if (s == Shown::failed) {
    status->setText(u"🖼 Photo unavailable"_s);
    status->setAccessibleName(u"Photo could not be loaded"_s);
  }
  retryChip->setVisible(s == Shown::failedWithPreview);
  if (retryChip->isVisible()) {
    retryChip->adjustSize();
    // Six pixels in from the bottom right corner: a 50×24 chip in a 200×150 widget goes to 144,
    // 120.
    retryChip->move(width() - retryChip->width() - 6, height() - retryChip->height() - 6);
    retryChip->raise();
  }
  update();
}

void StorageChatImage::retry() {
  // Without clearing the flag requestLoad would return at once. The raised counter also cuts off a
  // lookup still running.
  loadRequested = false;
  ++attempts;
  requestLoad();
}

void StorageChatImage::mousePressEvent(QMouseEvent *event) {
  // After a failure the whole area serves as the retry button; otherwise the press gets Qt's
  // default handling, which passes it on to the parent.
  if (state == Shown::failed || state == Shown::failedWithPreview) {
    retry();
    return;
  }
  QWidget::mousePressEvent(event);
}

void StorageChatImage::paintEvent(QPaintEvent *) {
  if (previewImage.isNull() || (state != Shown::preview && state != Shown::failedWithPreview)) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Fitted inside while the picture loads; filling the area once the picture has failed.
  const QSize target = previewImage.size().scaled(size(), state == Shown::preview ? Qt::KeepAspectRatio
                                                                                    : Qt::KeepAspectRatioByExpanding);
  // A 40×20 preview in a 200×200 widget is drawn at 200×100 from y = 50 while loading, and at
  // 400×200 from x = -100 after a failure, with the clip cutting the sides.
  const QRect r(QPoint((width() - target.width()) / 2, (height() - target.height()) / 2), target);
  p.setClipRect(rect());
  p.drawImage(r, previewImage);
}

// ---------------------------------------------------------------------------------------------------
// Video

namespace {

// Over a paused video: 22 % black and a round play button in the middle.
class ChatVideoPausedLayer : public QWidget {
 public:
  explicit ChatVideoPausedLayer(QWidget *parent) : QWidget(parent) {
    setObjectName(u"storedVideoPaused"_s);
    // The button is only painted, so presses go through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.22)));
    const QPointF centre = QRectF(rect()).center();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawEllipse(centre, 28, 28);
    const QPixmap icon = kit::Icons::pixmap(u"play_arrow"_s, Qt::white, 34);
    p.drawPixmap(QRectF(centre.x() - 17, centre.y() - 17, 34, 34), icon, QRectF(icon.rect()));
  }
};

// The compact controls along the bottom, over a shade from clear to 45 % black.
class ChatVideoControlsStrip : public QWidget {
 public:
  explicit ChatVideoControlsStrip(QWidget *parent) : QWidget(parent) {
    setObjectName(u"storedVideoControls"_s);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(8, 0, 8, 4);
    // Starts without a player; StorageChatVideo::load supplies one once the video is initialised.
    controls = new VideoPlaybackControls(nullptr, true, this);
    box->addWidget(controls);
  }
  VideoPlaybackControls *controls = nullptr;

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, int(255 * 0.45)));
    p.fillRect(rect(), shade);
  }
  // Presses between the buttons do not reach the video underneath.
  void mousePressEvent(QMouseEvent *event) override { event->accept(); }
};

}  // namespace

// Fetches no video: before the first tap there is just the optional thumbnail and the label.
StorageChatVideo::StorageChatVideo(QString storagePath, QString url, QString thumbUrl, std::optional<qint64> durationMs,
                                   QWidget *parent)
    : QWidget(parent), path(std::move(storagePath)), address(std::move(url)), thumb(std::move(thumbUrl)), length(durationMs) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (!thumb.trimmed().isEmpty()) {
    AppNetworkImageOptions options;
    options.fit = ImageFit::cover;
    auto *background = new AppNetworkImage(thumb.trimmed(), options, this);
    background->setObjectName(u"videoThumbnail"_s);
    layout->addWidget(background);
    overlay = background;
  }
  label = new QLabel(this);
  label->setObjectName(u"storedVideoStatus"_s);
  label->setAlignment(Qt::AlignCenter);
  if (overlay) label->setParent(overlay), label->show();
  else layout->addWidget(label);
  // The playing video: its picture, the paused layer with its play button, the compact controls.
  picture = new VideoPicture(nullptr, this);
  picture->setObjectName(u"storedVideoPicture"_s);
  pausedLayer = new ChatVideoPausedLayer(this);
  strip = new ChatVideoControlsStrip(this);
  controls = static_cast<ChatVideoControlsStrip *>(strip)->controls;
  // The controls can start playback without going through togglePlayback, so they claim the focus
  // through this hook.
  controls->setBeforePlay([this] { claimFocus(); });
  picture->hide();
  pausedLayer->hide();
  strip->hide();
  refresh();
}

// Runs while the child widgets still exist, as dropPlayer needs: QWidget deletes them only after
// this body.
StorageChatVideo::~StorageChatVideo() { dropPlayer(); }

void StorageChatVideo::setMedia(QString storagePath, QString url) {
  if (storagePath == path && url == address) return;
  path = std::move(storagePath);
  address = std::move(url);
  dropPlayer();
  // Makes a load already under way give up at its next check.
  ++generation;
  // A video the user has already asked for goes straight on to the new media, while an untouched
  // one keeps waiting for its tap.
  busy = requested;
  broken = false;
  refresh();
  if (requested) kit::detach(load(), u"StorageChatVideo.load"_s);
}

QString StorageChatVideo::tapLabel() const {
  const QString label = videoDurationLabel(length);
  return label.isEmpty() ? u"Play"_s : label;
}

QString StorageChatVideo::statusText() const { return label->text(); }

// The first tap loads, a tap after a failure loads again, and a tap on a ready video switches
// between play and pause. While a load runs there is no controller yet, so a tap does nothing.
void StorageChatVideo::tap() {
  if (!requested) {
    requested = true;
    busy = true;
    refresh();
    kit::detach(load(), u"StorageChatVideo.load"_s);
  } else if (broken) {
    busy = true;
    broken = false;
    refresh();
    kit::detach(load(), u"StorageChatVideo.load"_s);
  } else if (controller && controller->isInitialized()) {
    togglePlayback();
  }
}

// Prepares a player and starts it. The player stays in a local until it is initialised, so the
// widget never holds a half-ready one. `generation` is compared after each await, so only the
// newest load may touch the widget.
kit::Task<void> StorageChatVideo::load() {
  kit::Alive alive(this);
  const int mine = ++generation;
  try {
    QString url = address.trimmed();
    if (url.isEmpty() && !path.trimmed().isEmpty()) {
      auto resolving = storedMediaUrl(path.trimmed());
      url = co_await resolving;
    }
    if (!alive || mine != generation) co_return;
    kit::VideoPlaybackFacility *facility = AppCloud::platform().videoPlayback.get();
    // Thrown to reach the catch below, so a missing address or a platform without playback ends in
    // the same state as a failed download.
    if (url.trimmed().isEmpty() || !facility) throw std::runtime_error("No video to play.");
    std::unique_ptr<kit::VideoPlayer> made = facility->createPlayer();
    kit::VideoPlayer *raw = made.get();
    auto copying = PlayableMedia::url(url);
    const QUrl playable = co_await copying;
    if (!alive || mine != generation) co_return;
    auto init = raw->initialize(playable);
    co_await init;
    if (!alive || mine != generation) co_return;  // `made` goes with this frame
    raw->setLooping(false);
    controller = std::move(made);
    connect(&controller->changes(), &kit::ChangeNotifier::changed, this, &StorageChatVideo::refresh);
    picture->setPlayer(controller.get());
    controls->setController(controller.get());
    busy = false;
    broken = false;
    // Claimed before play, so that another video is paused before this one starts.
    claimFocus();
    controller->play();
    refresh();
  } catch (...) {
    // The failure of an outdated load must not mark the newer one as broken.
    if (!alive || mine != generation) co_return;
    busy = false;
    broken = true;
    refresh();
  }
}

void StorageChatVideo::togglePlayback() {
  if (!controller || !controller->isInitialized()) return;
  if (controller->playing()) {
    controller->pause();
  } else {
    // Another video may have taken the focus since the last play, so it is claimed on each resume.
    claimFocus();
    controller->play();
  }
  refresh();
}

// Asks relative to this widget, so the answer does not depend on whether the chat itself is on
// screen.
bool StorageChatVideo::showsPausedLayer() const { return pausedLayer->isVisibleTo(this); }

// The token's address identifies this widget. The callback captures `this`, which is why
// dropPlayer, also run by the destructor, releases the claim.
void StorageChatVideo::claimFocus() {
  // Whatever other video plays in the app pauses.
  VideoPlaybackFocus::claim(&focusToken, [this] {
    if (controller) controller->pause();
  });
}

// The picture and the controls hold the bare player pointer, so both let go of it before the
// player is destroyed.
void StorageChatVideo::dropPlayer() {
  VideoPlaybackFocus::release(&focusToken);
  picture->setPlayer(nullptr);
  controls->setController(nullptr);
  controller.reset();
}

void StorageChatVideo::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The three layers overlap and are not in the layout, so their geometry has to be set by hand.
  picture->setGeometry(rect());
  pausedLayer->setGeometry(rect());
  const int h = strip->sizeHint().height();
  strip->setGeometry(0, height() - h, width(), h);
}

// Derives the visible parts from `requested`, `busy`, `broken` and the controller, and has to run
// after one of them changes. Changes reported by the player call it as well.
void StorageChatVideo::refresh() {
  const bool ready = controller && controller->isInitialized() && !broken;
  if (overlay) overlay->setVisible(!requested);
  picture->setVisible(ready);
  pausedLayer->setVisible(ready && !controller->playing());
  strip->setVisible(ready);
  // Raised from bottom to top, so the controls stay above the paused layer and get their presses.
  if (ready) {
    picture->raise();
    pausedLayer->raise();
    strip->raise();
  }
  if (!requested) {
    label->setText(u"▶ "_s + tapLabel());
    setAccessibleName(tapLabel());
  } else if (busy) {
    label->setText(u"Loading video"_s);
    setAccessibleName(u"Loading video"_s);
  } else if (ready) {
    label->setText(QString());
    setAccessibleName(controller->playing() ? u"Pause video"_s : u"Play video"_s);
  } else {
    label->setText(u"Video unavailable"_s);
    setAccessibleName(u"Video could not be loaded"_s);
  }
  if (!overlay || !requested) {
    if (label->parent() != this) {
      label->setParent(this);
      static_cast<QVBoxLayout *>(layout())->insertWidget(0, label);
    }
    label->setVisible(!label->text().isEmpty());
  }
}

// ---------------------------------------------------------------------------------------------------
// Voice note

kit::ValueNotifier<QString> &StorageChatAudio::voiceNotePlayNext() {
  // One notifier for all rows, created on first use. Its value is the id of the note that should
  // start next, or empty.
  static kit::ValueNotifier<QString> next;
  return next;
}

// Maps a voice note's id to that of the voice note directly after it.
QHash<QString, QString> &StorageChatAudio::nextVoiceNoteAfter() {
  static QHash<QString, QString> map;
  return map;
}

// Links a note to its newer neighbour: for c, b, a with the newest first, b leads to c and a to b.
// A message of another type in between breaks the chain.
void StorageChatAudio::rememberVoiceNoteOrder(const QList<MessageModel> &newestFirst) {
  for (qsizetype i = 1; i < newestFirst.size(); ++i) {
    const MessageModel &note = newestFirst[i];
    const MessageModel &after = newestFirst[i - 1];
    if (note.type == MessageType::audio && after.type == MessageType::audio) nextVoiceNoteAfter().insert(note.id, after.id);
  }
}

StorageChatAudio::StorageChatAudio(QString storagePath, QString url, bool isMine, QString label, QString id,
                                   QWidget *parent)
    : QWidget(parent),
      path(std::move(storagePath)),
      address(std::move(url)),
      name(label.trimmed().isEmpty() ? u"Voice note"_s : label.trimmed()),
      messageId(std::move(id)),
      mine(isMine),
      player(std::make_unique<ChatAudioPlayerImpl>()) {
  setObjectName(u"storedAudio"_s);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 4, 4);
  button = new QToolButton(this);
  button->setObjectName(u"voiceNoteButton"_s);
  button->setFixedSize(36, 36);
  connect(button, &QToolButton::clicked, this, &StorageChatAudio::pressButton);
  row->addWidget(button);
  auto *column = new QVBoxLayout;
  column->setSpacing(0);
  titleLabel = new QLabel(this);
  titleLabel->setObjectName(u"voiceNoteTitle"_s);
  column->addWidget(titleLabel);
  bar = new QSlider(Qt::Horizontal, this);
  bar->setObjectName(u"voiceNoteSlider"_s);
  // Thousandths of the length, matching the division in the slider's handler and the factor in
  // refresh.
  bar->setRange(0, 1000);
  // sliderMoved comes only from the user dragging, so the setValue in refresh cannot set off a
  // seek.
  connect(bar, &QSlider::sliderMoved, this, [this](int v) { seekFraction(v / 1000.0); });
  column->addWidget(bar);
  row->addLayout(column, 1);
  timeLabel = new QLabel(this);
  timeLabel->setObjectName(u"voiceNoteTime"_s);
  row->addWidget(timeLabel);
  kit::setThemedStyleSheet(this, [isMine](const kit::ThemeData &t) {
    const QColor accent = isMine ? t.colors.onPrimaryContainer : t.colors.primary;
    QColor faded = accent;
    faded.setAlphaF(0.78);
    QColor light = accent;
    light.setAlphaF(0.14);
    QColor track = accent;
    track.setAlphaF(0.16);
    return u"#voiceNoteTitle { color: %1; font-weight: 800; } #voiceNoteTime { color: %2; }"
           "#voiceNoteButton { background: %3; border-radius: 18px; color: %1; }"
           "#voiceNoteSlider::groove:horizontal { height: 3px; background: %4; }"
           "#voiceNoteSlider::sub-page:horizontal { background: %1; }"
           "#voiceNoteSlider::handle:horizontal { background: %1; width: 12px; margin: -5px 0; border-radius: 6px; }"_s.arg(
               accent.name(QColor::HexArgb), faded.name(QColor::HexArgb), light.name(QColor::HexArgb),
               track.name(QColor::HexArgb));
  });

  // Position, length and playing state come back through these streams; toggle and seekFraction
  // send the commands.
  positionSub = player->positionStream().listen(this, [this](qint64 ms) { pos = ms; refresh(); }, nullptr, nullptr);
  durationSub = player->durationStream().listen(this, [this](qint64 ms) { length = ms; refresh(); }, nullptr, nullptr);
  playingSub = player->playingStream().listen(this, [this](bool p) { onPlaying(p); }, nullptr, nullptr);
  connect(&voiceNotePlayNext(), &kit::ChangeNotifier::changed, this, [this] {
    const QString next = voiceNotePlayNext().value();
    if (next.isEmpty() || next != messageId) return;
    // Only the row whose id matches gets here. It takes the request back first, and the other rows
    // ignore the empty value. A row that is still loading or has failed drops the request.
    voiceNotePlayNext().setValue(QString());
    if (!isLoading && !isFailed && !isPlaying) toggle();
  });
  // Unlike a video, a voice note loads its source straight away, without waiting for a press.
  kit::detach(load(), u"StorageChatAudio.load"_s);
}

StorageChatAudio::~StorageChatAudio() {
  // The subscriptions go first, so that disposing of the player cannot call back into a widget
  // being destroyed.
  positionSub = {};
  durationSub = {};
  playingSub = {};
  player->dispose();
}

void StorageChatAudio::setMedia(QString storagePath, QString url) {
  if (storagePath == path && url == address) return;
  path = std::move(storagePath);
  address = std::move(url);
  kit::detach(load(), u"StorageChatAudio.load"_s);
}

// Tries the address resolved from the path first and the given address second, and keeps the first
// one the player accepts. A photo or video does it the other way round and skips the path if it
// has an address.
kit::Task<void> StorageChatAudio::load() {
  kit::Alive alive(this);
  // Outdates a load still waiting, which then stops at its next check.
  const int mine = ++generation;
  isLoading = true;
  isFailed = false;
  isPlaying = false;
  pos = 0;
  length = 0;
  refresh();
  QStringList candidates;
  if (!path.trimmed().isEmpty()) {
    try {
      auto resolving = storedMediaUrl(path.trimmed());
      const QString url = (co_await resolving).trimmed();
      if (!url.isEmpty()) candidates << url;
    } catch (...) {
      // Recorded but not final: the given address may still work.
      ErrorHandler::recordError(std::current_exception(), QString(), u"StorageChatAudio.downloadUrl"_s);
    }
    if (!alive || mine != generation) co_return;
  }
  // Left out if the path led to the same address, so that one source is not tried twice.
  if (!address.trimmed().isEmpty() && !candidates.contains(address.trimmed())) candidates << address.trimmed();
  bool accepted = false;
  if (!candidates.isEmpty()) {
    std::exception_ptr last;
    for (const QString &candidate : candidates) {
      try {
        auto setting = player->setSource(candidate);
        co_await setting;
        accepted = true;
        break;
      } catch (...) {
        // Overwrites an earlier failure, so a single error is recorded once all candidates have
        // failed.
        last = std::current_exception();
      }
      if (!alive || mine != generation) co_return;
    }
    if (!accepted) ErrorHandler::recordError(last, QString(), u"StorageChatAudio.setUrl"_s);
  }
  // No candidate at all is the "Missing audio URL." failure: the row shows it as its failed state.
  if (!alive || mine != generation) co_return;
  isLoading = false;
  isFailed = !accepted;
  // Zero when the player does not know the length yet; the duration stream can fill it in later.
  if (accepted) length = player->duration().value_or(0);
  refresh();
  // The wish is used up before playback starts. After a failed load it stays set, so a later
  // successful retry starts the note.
  if (accepted && startOnReady) {
    startOnReady = false;
    toggle();
  }
}

// Starts at once if the source is loaded, and otherwise leaves a flag that load picks up. A note
// already playing is left alone, since toggle would pause it.
void StorageChatAudio::startWhenReady() {
  if (!isLoading && !isFailed) {
    if (!isPlaying) toggle();
    return;
  }
  startOnReady = true;
}

void StorageChatAudio::onPlaying(bool now) {
  const bool was = isPlaying;
  isPlaying = now;
  // A stop within 400 ms of the end counts as having finished: with a length of 5,000 that is from
  // 4,600 on, while a pause at 3,000 starts nothing. The old value is needed because only the
  // change from playing to stopped counts.
  if (was && !now && length > 0 && pos >= length - 400) {
    const QString next = nextVoiceNoteAfter().value(messageId);
    if (!next.isEmpty()) voiceNotePlayNext().setValue(next);
  }
  refresh();
}

void StorageChatAudio::pressButton() {
  if (isLoading) return;
  if (isFailed) {
    kit::detach(load(), u"StorageChatAudio.load"_s);
    return;
  }
  toggle();
}

// Leaves `isPlaying` to the player's stream and changes it here only when the command throws; the
// button then offers a reload.
void StorageChatAudio::toggle() {
  if (isLoading || isFailed) return;
  try {
    if (player->playing())
      player->pause();
    else
      player->play();
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), QString(), u"StorageChatAudio.togglePlayback"_s);
    isFailed = true;
    isPlaying = false;
    refresh();
  }
}

void StorageChatAudio::seekFraction(double fraction) {
  // With the length unknown, the position reached serves as the total. With 8,000 and a fraction
  // of 0.25 the target is 2,000.
  const qint64 total = length != 0 ? length : pos;
  const qint64 target = qint64(double(total) * std::clamp(fraction, 0.0, 1.0));
  // Moved before the player answers, so the time shown follows the drag at once.
  pos = target;
  refresh();
  try {
    player->seek(target);
  } catch (...) {
    // A failed seek is recorded but does not put the row into its failed state.
    ErrorHandler::recordError(std::current_exception(), QString(), u"StorageChatAudio.seek"_s);
  }
}

QString StorageChatAudio::title() const { return isFailed ? u"Tap to retry"_s : name; }

QString StorageChatAudio::timeText() const {
  const qint64 total = length != 0 ? length : pos;
  // At the start the length stands alone, such as 0:08; later it reads 0:02 / 0:08.
  if (pos < 1) return formatAudioDuration(total);
  return formatAudioDuration(pos) + u" / "_s + formatAudioDuration(total);
}

QString StorageChatAudio::buttonTooltip() const {
  if (isLoading) return {};
  if (isFailed) return u"Retry loading voice note"_s;
  return isPlaying ? u"Pause voice note"_s : u"Play voice note"_s;
}

void StorageChatAudio::refresh() {
  const qint64 total = length != 0 ? length : pos;
  button->setText(isLoading ? u"◌"_s : isFailed ? u"↻"_s : isPlaying ? u"❚❚"_s : u"▶"_s);
  button->setToolTip(buttonTooltip());
  button->setEnabled(!isLoading);
  titleLabel->setText(titleLabel->fontMetrics().elidedText(title(), Qt::ElideRight, std::max(40, titleLabel->width())));
  bar->setEnabled(total >= 1);
  // The handle is left alone while the user holds it. Position 2,000 of 8,000 gives 250.
  if (!bar->isSliderDown()) bar->setValue(total >= 1 ? int(std::clamp(double(pos) / double(total), 0.0, 1.0) * 1000) : 0);
  timeLabel->setText(timeText());
  setAccessibleName(isFailed ? u"Voice note unavailable. Tap to retry."_s
                             : isPlaying ? u"Pause voice note"_s : u"Play voice note"_s);
}

// ---------------------------------------------------------------------------------------------------
// Pending note

PendingNote::PendingNote(std::optional<QDateTime> sentAt, QColor color, QWidget *parent)
    : QWidget(parent), sent(std::move(sentAt)), colour(color), timer(std::make_unique<kit::Timer>()) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  line = new QLabel(this);
  line->setObjectName(u"pendingNote"_s);
  row->addWidget(line);
  connect(timer.get(), &kit::Timer::timeout, this, &PendingNote::refresh);
  schedule();
  refresh();
}

PendingNote::~PendingNote() { timer->stop(); }

void PendingNote::setSentAt(std::optional<QDateTime> sentAt) {
  // An unchanged time leaves the running timer as it is.
  if (sentAt == sent) return;
  sent = std::move(sentAt);
  schedule();
  refresh();
}

// Exactly ten seconds already counts. Without a sent time a note is never stuck.
bool PendingNote::stuck() const { return sent && sent->msecsTo(kit::Clock::now()) >= 10000; }

QString PendingNote::text() const { return line->text(); }

void PendingNote::schedule() {
  timer->stop();
  if (!sent || stuck()) return;
  // Sent three seconds ago leaves 7,000 ms. The clock is read again after stuck(), so the rest
  // could have slipped below zero, hence the floor.
  const qint64 left = std::max<qint64>(0, 10000 - sent->msecsTo(kit::Clock::now()));
  timer->start(std::chrono::milliseconds(left));
}

// The wording follows the clock at the moment of the call, so the timer only has to call this
// again once the ten seconds are over.
void PendingNote::refresh() {
  if (stuck()) {
    line->setText(u"⚠ Waiting for connection"_s);
    line->setStyleSheet(u"color: #FFB300; font-weight: 600;"_s);
  } else {
    line->setText(u"🕓 Sending…"_s);
    line->setStyleSheet(u"color: %1;"_s.arg(colour.name(QColor::HexArgb)));
  }
}
