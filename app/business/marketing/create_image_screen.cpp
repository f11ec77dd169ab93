/*
 * Lets a business describe a picture or a video and has Kesu make it. The handlers change a few
 * fields (the allowance, the mode, the chosen preset, the finished picture, the video job) and
 * then call render, which sets the widgets from them. A picture arrives in one awaited call; a
 * video is started and then polled by a timer until its job stops rendering, with `working` held
 * true all that time. The coroutines test a kit::Alive guard after awaiting a service, since the
 * screen may have been destroyed meanwhile.
 */
#include "app/business/marketing/create_image_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <chrono>

#include "app/common/business_card.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/generated_files.h"
#include "app/common/page_header.h"
#include "app/common/platform_url.h"
#include "app/shell/navigation/destinations.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/ui/controls.h"
#include "kit/ui/icons.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Stands in when the allowance brings no message of its own about videos.
const QString videoReviewNotice =
    u"Video creation is still under review and will be available as soon as Talvik confirms readiness."_s;

QLabel *marketingIcon(const QString &name, int size, QWidget *parent) {
  auto *icon = new QLabel(parent);
  kit::Icons::showThemed(icon, name, &kit::ColorScheme::primary, size);
  return icon;
}

// Wraps the sentence in a UserError so that it takes the same route as an exception caught from a
// service.
void showMarketingError(QWidget *screen, const QString &sentence) {
  ErrorHandler::show(screen, std::make_exception_ptr(kit::UserError(sentence)));
}

}  // namespace

// Starts at height zero, so the view takes no room until it has a picture. The layout decides the
// width; fitHeight derives the height from it.
MarketingPictureView::MarketingPictureView(QWidget *parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMinimumWidth(0);
  setFixedHeight(0);
}

// A null image is allowed and folds the view back to height zero.
void MarketingPictureView::setImage(const QImage &image) {
  shown = image;
  fitHeight();
  update();
}

void MarketingPictureView::fitHeight() {
  // The picture shrinks to fit but is never enlarged. A 1000 by 500 image in a view 400 wide gets
  // w = 400 and h = 400 * 500 / 1000 = 200; in a view 1200 wide it stays 1000 by 500.
  const int w = std::min(width(), shown.width());
  // The tests come before the division, because a null image has width 0.
  const int h = shown.isNull() || w <= 0 ? 0 : w * shown.height() / shown.width();
  // Setting the height causes another resize, which calls back here; doing it only on a change
  // lets that settle.
  if (height() != h) setFixedHeight(h);
}

void MarketingPictureView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  fitHeight();
}

void MarketingPictureView::paintEvent(QPaintEvent *) {
  if (shown.isNull()) return;
  const int w = std::min(width(), shown.width());
  // Centres the picture: 1000 wide in a view of 1200 starts at x = 100. The height is worked out
  // in floating point, keeping the fraction that fitHeight cuts off.
  const QRectF box((width() - w) / 2.0, 0, w, qreal(w) * shown.height() / shown.width());
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(box, 16, 16);
  // The clip has to be set before the image is drawn, or the corners would stay square.
  p.setClipPath(clip);
  p.drawImage(box, shown);
}

// The position in this list is the identity of a preset: `chosen` and the chips both index into
// it. The lead-ins end in a space because requestText joins them directly to the typed text.
const QList<CreateImageScreen::Preset> &CreateImageScreen::presets() {
  static const QList<Preset> list{
      {u"Product photo"_s, u"inventory_2"_s, u"A clean product photograph of "_s, u"product listing and social post"_s},
      {u"Price list"_s, u"sell"_s, u"A clear, readable price list graphic for "_s, u"WhatsApp Status and forwarding"_s},
      {u"Market day flyer"_s, u"campaign"_s, u"An eye-catching promotional flyer announcing "_s, u"WhatsApp Status, vertical"_s},
      {u"Shop sign"_s, u"storefront"_s, u"A shop signboard design for "_s, u"printed signage"_s},
      {u"Social post"_s, u"photo_camera"_s, u"A social media post image about "_s, u"Instagram and Facebook post"_s},
  };
  return list;
}

// Changes the first letter only: "pro" becomes "Pro", and an empty plan reads as "Free".
QString CreateImageScreen::planLabel(const QString &plan) {
  if (plan.isEmpty()) return u"Free"_s;
  return plan.left(1).toUpper() + plan.mid(1);
}

CreateImageScreen::CreateImageScreen(QString id, QWidget *parent) : QWidget(parent), businessId(std::move(id)) {
  setObjectName(u"CreateImageScreen"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  header = new PageHeader(u"Create an image"_s, this);
  layout->addWidget(header);
  // The pages must be added in the order loading, locked, creation, since render selects them by
  // index 0, 1 and 2.
  stack = new QStackedWidget(this);
  layout->addWidget(stack, 1);

  // Loading: only a ring.
  auto *loadingPage = new QWidget(stack);
  auto *loadingLayout = new QVBoxLayout(loadingPage);
  auto *ring = new kit::ProgressRing(loadingPage);
  ring->setObjectName(u"createImageLoading"_s);
  loadingLayout->addWidget(ring, 0, Qt::AlignCenter);
  stack->addWidget(loadingPage);

  // Locked: the plan has no pictures.
  auto *lockedPage = new QWidget(stack);
  lockedPage->setObjectName(u"createImageLocked"_s);
  auto *lockedLayout = new QVBoxLayout(lockedPage);
  lockedLayout->setContentsMargins(32, 32, 32, 32);
  lockedLayout->addStretch(1);
  lockedLayout->addWidget(marketingIcon(u"auto_awesome"_s, 48, lockedPage), 0, Qt::AlignHCenter);
  auto *lockedHeading = businessText(u"Image creation is on the paid business plans"_s, 18, true, lockedPage, u"createImageLockedHeading"_s);
  lockedHeading->setAlignment(Qt::AlignCenter);
  lockedLayout->addWidget(lockedHeading);
  // Left empty because the plan's name is known only once the allowance has arrived; render fills
  // it in.
  lockedLine = businessText({}, 14, false, lockedPage, u"createImageLockedLine"_s);
  lockedLine->setAlignment(Qt::AlignCenter);
  lockedLayout->addWidget(lockedLine);
  lockedLayout->addStretch(1);
  stack->addWidget(lockedPage);

  // Creation.
  const BusinessColumn page = businessScrollColumn(stack, 12);
  page.scroll->setObjectName(u"createImageCreation"_s);
  QWidget *holder = page.holder;
  QVBoxLayout *column = page.column;

  videoNotice = new QWidget(holder);
  videoNotice->setObjectName(u"createImageVideoNotice"_s);
  auto *noticeRow = new QHBoxLayout(videoNotice);
  noticeRow->setContentsMargins(0, 0, 0, 0);
  noticeRow->addWidget(marketingIcon(u"videocam_off"_s, 22, videoNotice), 0, Qt::AlignTop);
  videoNoticeText = businessText({}, 13, false, videoNotice, u"createImageVideoNoticeText"_s);
  noticeRow->addWidget(videoNoticeText, 1);
  column->addWidget(videoNotice);

  modeSwitch = new kit::SegmentedButton({u"Image"_s, u"Video"_s}, holder);
  modeSwitch->setObjectName(u"createImageMode"_s);
  modeSwitch->setSelected(0);
  connect(modeSwitch, &kit::SegmentedButton::selectionChanged, this, [this] {
    const Mode wanted = modeSwitch->selected() == 1 ? Mode::video : Mode::picture;
    // Acts only on a real change. render can move the switch itself, and a signal from that finds
    // the mode already matching and goes no further.
    if (wanted != shownMode) setMode(wanted);
  });
  column->addWidget(modeSwitch, 0, Qt::AlignLeft);

  allowanceLine = businessText({}, 14, false, holder, u"createImageAllowance"_s);
  column->addWidget(allowanceLine);
  column->addWidget(businessText(u"What kind of picture?"_s, 15, true, holder, u"createImageKindHeading"_s));

  auto *chipRows = new QGridLayout;
  chipRows->setSpacing(8);
  // Chips are added in preset order, two to a row, so index 3 lands in row 1, column 1. The click
  // handler captures `i` by value because the loop variable is gone by then.
  for (int i = 0; i < presets().size(); ++i) {
    auto *chip = new QPushButton(presets()[i].label, holder);
    chip->setObjectName(u"createImagePreset"_s);
    chip->setCheckable(true);
    connect(chip, &QPushButton::clicked, this, [this, i] { choosePreset(i); });
    chipRows->addWidget(chip, i / 2, i % 2);
    chips << chip;
  }
  column->addLayout(chipRows);

  promptLabel = businessText({}, 13, true, holder, u"createImagePromptLabel"_s);
  column->addWidget(promptLabel);
  prompt = new QPlainTextEdit(holder);
  prompt->setObjectName(u"createImagePrompt"_s);
  prompt->setTabChangesFocus(true);
  const int lineHeight = prompt->fontMetrics().lineSpacing();
  prompt->setFixedHeight(lineHeight * 3 + 18);  // three lines, then it scrolls
  column->addWidget(prompt);
  column->addWidget(businessText(u"Kesu uses your business name, trade and brand colour, and keeps the setting Nigerian."_s, 13, false,
                                 holder, u"createImageBrandLine"_s));

  createButton = new QPushButton(u"Create"_s, holder);
  createButton->setObjectName(u"createImageCreate"_s);
  createButton->setMinimumHeight(48);
  kit::Icons::showThemed(createButton, kit::ThemedIcon(u"auto_awesome"_s, &kit::ColorScheme::onPrimary, 20));
  auto *inButton = new QHBoxLayout(createButton);
  inButton->setContentsMargins(16, 0, 16, 0);
  createRing = new kit::ProgressRing(createButton);
  createRing->setDiameter(18);
  createRing->setStrokeWidth(2);
  createRing->hide();
  inButton->addWidget(createRing, 0, Qt::AlignLeft | Qt::AlignVCenter);
  inButton->addStretch(1);
  // The click goes to create, which picks picture or video by the mode at that moment.
  connect(createButton, &QPushButton::clicked, this, [this] { kit::detach(create(), "CreateImageScreen.create"); });
  column->addWidget(createButton);

  hint = businessText({}, 13, false, holder, u"createImageHint"_s);
  hint->setAlignment(Qt::AlignCenter);
  column->addWidget(hint);

  // The finished video.
  auto *ready = new QWidget;
  auto *readyRow = new QHBoxLayout(ready);
  readyRow->setContentsMargins(0, 0, 0, 0);
  readyRow->addWidget(marketingIcon(u"movie"_s, 28, ready));
  readyRow->addWidget(businessText(u"Your video is ready"_s, 15, true, ready, u"createImageVideoReady"_s), 1);
  auto *watch = new QPushButton(u"Watch or download"_s, ready);
  watch->setObjectName(u"createImageWatch"_s);
  connect(watch, &QPushButton::clicked, this, [this] {
    // Reads the job at the time of the click. An empty address is refused before anything is
    // opened, with the same message as a failed opening.
    if (job.videoUrl.isEmpty() || !openPlatformUrl(job.videoUrl))
      showMarketingError(this, u"Could not open the video."_s);
  });
  readyRow->addWidget(watch);
  readyPanel = new BusinessCard(ready, 16, false, holder);
  readyPanel->setObjectName(u"createImageReadyPanel"_s);
  column->addWidget(readyPanel);

  // The finished picture.
  picturePanel = new QWidget(holder);
  picturePanel->setObjectName(u"createImagePicturePanel"_s);
  auto *pictureColumn = new QVBoxLayout(picturePanel);
  pictureColumn->setContentsMargins(0, 0, 0, 0);
  pictureView = new MarketingPictureView(picturePanel);
  pictureView->setObjectName(u"createImagePicture"_s);
  pictureColumn->addWidget(pictureView);
  auto *actions = new QHBoxLayout;
  auto *saveButton = new QPushButton(u"Save"_s, picturePanel);
  saveButton->setObjectName(u"createImageSave"_s);
  connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
  auto *shareButton = new QPushButton(u"Share"_s, picturePanel);
  shareButton->setObjectName(u"createImageShare"_s);
  connect(shareButton, &QPushButton::clicked, this, [this] { share(); });
  actions->addWidget(saveButton, 1);
  actions->addWidget(shareButton, 1);
  pictureColumn->addLayout(actions);
  tryAgain = new QPushButton(u"Try again"_s, picturePanel);
  tryAgain->setObjectName(u"createImageTryAgain"_s);
  tryAgain->setFlat(true);
  // Goes straight to makePicture, as this button sits in the picture panel. It uses the prompt and
  // preset as they are now, so edits made since the last picture count.
  connect(tryAgain, &QPushButton::clicked, this, [this] { kit::detach(makePicture(), "CreateImageScreen.tryAgain"); });
  pictureColumn->addWidget(tryAgain, 0, Qt::AlignHCenter);
  column->addWidget(picturePanel);
  column->addStretch(1);
  stack->addWidget(page.scroll);

  // Called once the widgets exist, because render touches nearly all of them. The allowance is
  // requested last, as its answer calls render again.
  render();
  kit::detach(loadAllowance(), "CreateImageScreen._loadAllowance");
}

// Ends the polling with the screen; stopTimer does nothing when no timer exists.
CreateImageScreen::~CreateImageScreen() { stopTimer(); }

// A finished picture keeps the page open. When the last one of the month comes back with 0
// remaining, makePicture sets imagesAllowed to false, and without the second test the locked page
// would hide the picture before it could be saved.
bool CreateImageScreen::isLocked() const { return !media.imagesAllowed && !finished; }

// With "Shop sign" chosen and " a tailor " typed, this gives "A shop signboard design for a
// tailor"; with no preset it is the trimmed text alone.
QString CreateImageScreen::requestText() const {
  const QString lead = chosen ? presets()[*chosen].leadIn : QString();
  return lead + prompt->toPlainText().trimmed();
}

kit::Task<void> CreateImageScreen::loadAllowance() {
  kit::Alive alive(this);
  auto asking = kesu.fetchMediaAllowance(businessId);
  const KesuMediaAllowance answer = co_await asking;
  // Must come before any member is touched: if the screen closed during the request, `this` is no
  // longer valid.
  if (!alive) co_return;
  media = answer;
  // Cleared only after `media` is stored, so the creation page never appears with counts that have
  // not arrived.
  loading = false;
  render();
}

void CreateImageScreen::choosePreset(int index) {
  // The range check matters beyond this method, because presets()[*chosen] is used elsewhere
  // without one.
  if (working || index < 0 || index >= presets().size()) return;
  // Clicking the chosen preset again clears it. An empty `chosen` never equals an index, so a
  // first click always selects.
  if (chosen == index) chosen.reset();
  else chosen = index;
  render();
}

void CreateImageScreen::setMode(Mode mode) {
  // By now the switch has already moved under the finger, so render is needed to put it back to
  // the mode still in force.
  if (working) {
    render();
    return;
  }
  shownMode = mode;
  finished.reset();
  job = KesuVideoJob{};
  // With the id cleared, a poll still on its way no longer matches in checkVideo and its answer is
  // dropped.
  jobId.clear();
  stopTimer();
  render();
}

// Leaves `working` for the called method to set. Setting it here would make makePicture and
// startVideo return at once, as both test it first.
kit::Task<void> CreateImageScreen::create() {
  if (working) co_return;
  if (shownMode == Mode::video) {
    auto starting = startVideo();
    co_await starting;
  } else {
    auto making = makePicture();
    co_await making;
  }
}

kit::Task<void> CreateImageScreen::makePicture() {
  if (working) co_return;
  // Tests the typed text without the lead-in, so a chosen preset alone is not enough to start.
  if (prompt->toPlainText().trimmed().isEmpty()) {
    showMarketingError(this, u"Say what the picture should show."_s);
    co_return;
  }
  kit::Alive alive(this);
  working = true;
  // Removed before the render, so the earlier picture disappears while the new one is drawn; if
  // the request fails, it does not come back.
  finished.reset();
  render();
  const QString purpose = chosen ? presets()[*chosen].purpose : QString();
  try {
    auto making = kesu.generateImage(businessId, requestText(), purpose);
    KesuGeneratedImage image = co_await making;
    if (!alive) co_return;
    finished = image;
    // The reply carries the new counts, so the allowance line is updated without a second request.
    media.imagesRemaining = image.remaining;
    media.imagesMonthlyLimit = image.monthlyLimit;
    media.imagesAllowed = image.remaining > 0;
  } catch (...) {
    if (!alive) co_return;
    ErrorHandler::show(this, std::current_exception());
  }
  // Success and failure both end here, which gives the controls back while the screen is alive.
  working = false;
  render();
}

// Unlike makePicture, a successful start returns with `working` still true: checkVideo clears it
// when the job ends. Only an empty id or an exception releases the controls here.
kit::Task<void> CreateImageScreen::startVideo() {
  if (working) co_return;
  if (prompt->toPlainText().trimmed().isEmpty()) {
    showMarketingError(this, u"Say what the video should show."_s);
    co_return;
  }
  kit::Alive alive(this);
  working = true;
  finished.reset();
  // The fresh job has to count as rendering, because checkVideo ignores answers once the current
  // job does not.
  job = KesuVideoJob{};
  render();
  // A video without a preset falls back to videoPurpose, where a picture would send an empty
  // purpose.
  const QString purpose = chosen ? presets()[*chosen].purpose : videoPurpose;
  try {
    auto starting = kesu.startVideo(businessId, requestText(), purpose);
    const QString id = co_await starting;
    if (!alive) co_return;
    jobId = id;
    if (jobId.isEmpty()) {
      // Nothing to follow: say so rather than film for ever.
      working = false;
      render();
      showMarketingError(this, AiService::couldNotStartVideo);
      co_return;
    }
    // Removes any earlier timer first, so no two of them poll at once.
    stopTimer();
    statusTimer = new kit::Timer(this);
    connect(statusTimer, &kit::Timer::timeout, this, [this] { kit::detach(checkVideo(), "CreateImageScreen._checkVideo"); });
    statusTimer->start(10s, true);
    render();
    // Asks once straight away, without waiting for the first ten-second tick.
    kit::detach(checkVideo(), "CreateImageScreen._checkVideo");
  } catch (...) {
    if (!alive) co_return;
    working = false;
    render();
    ErrorHandler::show(this, std::current_exception());
  }
}

kit::Task<void> CreateImageScreen::checkVideo() {
  if (jobId.isEmpty()) co_return;
  kit::Alive alive(this);
  // Keeps the id that was asked about, since jobId may be cleared or replaced during the await.
  const QString asked = jobId;
  auto polling = kesu.pollVideo(asked);
  const KesuVideoJob answer = co_await polling;
  // An answer for an earlier job, or one that comes after the job has already ended, changes nothing.
  if (!alive || asked != jobId || !job.isRendering()) co_return;
  // While the job is still rendering, only the stored state changes and the timer goes on; the
  // first answer that says otherwise frees the controls and ends the polling.
  job = answer;
  if (!job.isRendering()) {
    working = false;
    stopTimer();
  }
  render();
  // Speaks after the render, when the controls are usable again, and prefers the job's own message
  // to the general one.
  if (job.state == u"failed")
    showMarketingError(this, job.message.isEmpty() ? u"Kesu could not finish that video."_s : job.message);
}

void CreateImageScreen::save() {
  if (!finished) return;
  try {
    saveGeneratedFileBytes(finished->bytes, finished->filename);
    ErrorHandler::saved(this, u"Saved to your gallery"_s);
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"CreateImageScreen._save"_s);
    // The message's action calls save again, which works because the bytes are still held in
    // `finished`.
    ErrorHandler::show(this, std::current_exception(), {.onAction = [this] { save(); }});
  }
}

void CreateImageScreen::share() {
  if (!finished) return;
  try {
    shareGeneratedFileBytes(finished->bytes, finished->filename);
  } catch (const std::exception &e) {
    ErrorHandler::recordError(std::current_exception(), {}, u"CreateImageScreen._share"_s);
    // Puts the reason in brackets and points to Save, which the message also offers as its action,
    // so a failed share does not cost the picture.
    const QString sentence = u"The image is ready, but Talvik could not open the share sheet ("_s + QString::fromUtf8(e.what()) +
                             u"). Tap Save to keep it instead."_s;
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(sentence)),
                       {.message = sentence, .actionLabel = u"Save"_s, .onAction = [this] { save(); }});
  }
}

void CreateImageScreen::stopTimer() {
  if (!statusTimer) return;
  statusTimer->stop();
  // deleteLater is needed because checkVideo can reach this from the timer's own timeout signal,
  // where deleting the sender at once could crash. Clearing the pointer makes a second call
  // harmless.
  statusTimer->deleteLater();
  statusTimer = nullptr;
}

// Works from the fields alone, so any change to them shows only after a call to this.
void CreateImageScreen::render() {
  const bool video = shownMode == Mode::video;
  header->setTitle(video ? u"Create a video"_s : u"Create an image"_s);
  // Returns early, so the creation page is not updated until the allowance is known.
  if (loading) {
    stack->setCurrentIndex(0);
    return;
  }
  // Does not return, unlike the loading case: the creation page is kept current even while the
  // locked page covers it.
  if (isLocked()) {
    lockedLine->setText(u"Your plan is "_s + planLabel(media.plan) + u". Upgrade in Business to create product photos, price lists and flyers."_s);
    stack->setCurrentIndex(1);
  } else {
    stack->setCurrentIndex(2);
  }

  // Shown when the plan counts videos but they can't be made at present; a plan with a monthly
  // limit of 0 sees no notice.
  videoNotice->setVisible(!media.videosAvailable && media.videosMonthlyLimit > 0);
  videoNoticeText->setText(media.videosUnavailableMessage.isEmpty() ? videoReviewNotice : media.videosUnavailableMessage);
  modeSwitch->setVisible(media.videosAllowed);
  modeSwitch->setEnabled(!working);
  if (modeSwitch->selected() != (video ? 1 : 0)) modeSwitch->setSelected(video ? 1 : 0);
  allowanceLine->setText(video ? u"%1 of %2 videos left this month"_s.arg(media.videosRemaining).arg(media.videosMonthlyLimit)
                               : u"%1 of %2 images left this month"_s.arg(media.imagesRemaining).arg(media.imagesMonthlyLimit));
  for (int i = 0; i < chips.size(); ++i) {
    QPushButton *chip = chips[i];
    const bool on = chosen == i;
    chip->setChecked(on);
    chip->setEnabled(!working);
    // The chosen kind is filled; the others are outlined.
    if (chip->property("variant").toString() != (on ? QString() : u"outlined"_s)) {
      // An invalid QVariant removes the property, which is the filled look. A style sheet does not
      // notice a changed dynamic property by itself, so the chip is unpolished and polished again,
      // and only when its look really changes.
      chip->setProperty("variant", on ? QVariant() : QVariant(u"outlined"_s));
      chip->style()->unpolish(chip);
      chip->style()->polish(chip);
    }
    kit::Icons::showThemed(chip, kit::ThemedIcon(presets()[i].icon, on ? &kit::ColorScheme::onPrimary : &kit::ColorScheme::primary, 18));
  }
  promptLabel->setText(chosen ? u"Finish the sentence"_s : u"Describe the picture"_s);
  // With a preset, its lead-in becomes the placeholder, so the person types only the rest of the
  // sentence.
  prompt->setPlaceholderText(chosen ? presets()[*chosen].leadIn.trimmed() : u"e.g. rolls of ankara fabric on a market stall"_s);
  prompt->setReadOnly(working);
  prompt->setEnabled(!working);

  createButton->setText(working ? (video ? u"Filming..."_s : u"Drawing..."_s) : u"Create"_s);
  createButton->setEnabled(!working);
  createRing->setVisible(working);
  hint->setText(video ? u"Videos take a minute or two. You can leave this screen — Talvik will tell you when it is ready."_s
                      : u"This takes about 15 seconds."_s);
  hint->setVisible(working);
  // Depends on the job alone, so the resets in setMode and startVideo are what hide an earlier
  // video.
  readyPanel->setVisible(job.isReady());

  picturePanel->setVisible(finished.has_value());
  // Decodes the stored bytes on each render; with no picture, the null image folds the view to
  // nothing.
  pictureView->setImage(finished ? QImage::fromData(finished->bytes) : QImage());
  tryAgain->setEnabled(!working);
}

namespace {
// Registers the screen while static objects are initialised; the constant exists only to make that
// call happen.
[[maybe_unused]] const bool createImageDestination = Destinations::add<destination::CreateImagePage>(
    destination::createImage, [](const destination::CreateImagePage &p) { return new CreateImageScreen(p.businessId); });
}  // namespace
