/*
 * Lets a user pick a video, dress it with a filter, title and colour, optionally sell through a
 * business, and hand it to the upload manager. The choices live in members; handlers store a
 * choice and call rebuild(), which brings the widgets in line with them. A pick passes through
 * pickVideo(), applyPickedVideo() and loadPreview(), coroutines that check whether the page still
 * exists after waiting. Each preview load takes a number from loads, so a slow one cannot replace
 * a newer one. post() copies the choices into a request, starts the upload detached and closes the
 * page.
 */
#include "app/flows/composer/explore_composer_screen.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/calls/audio_routing_service.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/media/fitted_video.h"
#include "app/common/media/video_playback_focus.h"
#include "app/common/text/format_kobo.h"
#include "app/flows/composer/flow_composer_views.h"
#include "app/flows/explore_video_record.h"
#include "app/shell/navigation/destinations.h"
#include "app/flows/explore_upload_manager.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/media.h"
#include "kit/platform.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/video_compressor.h"

using namespace Qt::StringLiterals;

namespace explore_composer {

// Keeps only ASCII letters and digits of the part after the last dot, in their own case:
// "clip.MP4" gives "MP4" and "a.b.m-4v" gives "m4v". A name without a dot, or with nothing usable
// after it, such as "clip.", falls back to "mp4".
QString extensionOf(const QString &fileName) {
  const QStringList parts = fileName.split(u'.');
  if (parts.size() < 2) return u"mp4"_s;
  QString last;
  for (QChar c : parts.last())
    if (c.unicode() < 0x80 && c.isLetterOrNumber()) last += c;
  return last.isEmpty() ? u"mp4"_s : last;
}

// Commas count as thousands marks and are dropped: "1,250.50" becomes 1250.50 and then 125050
// kobo. Anything unreadable, zero or empty gives 0, which the page treats as not for sale.
qint64 priceKoboOf(const QString &text) {
  const QString cleaned = text.trimmed().remove(u',');
  if (cleaned.isEmpty()) return 0;
  static const QRegularExpression decimal(u"^[+]?(\\d+\\.?\\d*|\\.\\d+)$"_s);
  if (!decimal.match(cleaned).hasMatch()) return 0;
  bool ok = false;
  const double naira = cleaned.toDouble(&ok);
  if (!ok || !(naira > 0)) return 0;
  // std::round takes halves away from zero; the tiny nudge keeps 0.125 from reading as 12.4999…
  return qint64(std::round(naira * 100 * (1 + 1e-12)));
}

QString priceTextOf(qint64 kobo) { return QString::number(kobo / 100); }

}  // namespace explore_composer

namespace {

// The background rule matches on the object name, so it applies only as long as the constructor
// sets that same name.
const QString composerPageStyle = u"QWidget#ExploreComposerScreen { background: black; } QLabel { color: white; }"_s;
const QString composerMutedStyle = u"QLabel { color: rgba(255, 255, 255, 0.6); }"_s;

QToolButton *composerBarAction(const QString &icon, const QString &tip, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setToolTip(tip);
  // The button shows an icon alone, so the tip also serves as the name screen readers announce.
  b->setAccessibleName(tip);
  b->setIcon(kit::Icons::icon(icon, Qt::white, 24));
  b->setIconSize({24, 24});
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

QCheckBox *composerToggle(const QString &text, QWidget *parent) {
  auto *c = new QCheckBox(text, parent);
  c->setStyleSheet(u"QCheckBox { color: white; font-weight: 600; }"_s);
  c->setCursor(Qt::PointingHandCursor);
  return c;
}

}  // namespace

ExploreComposerScreen::ExploreComposerScreen(std::optional<ExploreComposerProduct> given, QWidget *parent)
    : QWidget(parent), product(std::move(given)) {
  setObjectName(u"ExploreComposerScreen"_s);
  // A QWidget subclass does not paint a style sheet background without this attribute.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(composerPageStyle);
  // Must come before anything that sets a text: the title and price fields call rebuild() on each
  // change, and rebuild() uses nearly all the widgets created here.
  build();
  if (product) {
    title->setText(product->name);
    // The price is filled in before a business is known. priceKobo() reports 0 until then, and the
    // text starts to count once applyMemberships() finds the product's business.
    if (product->priceKobo > 0) price->setText(explore_composer::priceTextOf(product->priceKobo));
  }
  connect(qApp, &QGuiApplication::applicationStateChanged, this, &ExploreComposerScreen::onApplicationState);
  // An error is ignored and leaves the last member list standing; with no list at all the business
  // picker stays hidden and the video can still be posted.
  membershipSubscription = team.watchActiveMemberships().listen(
      this, [this](const QList<BusinessMember> &list) { applyMemberships(list); }, [](std::exception_ptr) {});
  rebuild();
}

ExploreComposerScreen::~ExploreComposerScreen() {
  ++loads;  // a preview still loading is disposed when it is ready
  VideoPlaybackFocus::release(&focusToken);
  // The picture widget is a child and outlives this destructor body, so it must let go of the
  // player before the player is destroyed.
  previewPicture->setPlayer(nullptr);
  preview.reset();
  kit::detach(AudioRoutingService::restoreForPlayback(), u"ExploreComposerScreen.restoreAudio"_s);
}

// Creates and connects the widgets without deciding what is visible; that is left to rebuild().
// The top bar and the post bar sit outside the scroll area and so stay in place while the form
// scrolls.
void ExploreComposerScreen::build() {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto *bar = new QWidget(this);
  auto *barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(8, 6, 8, 6);
  auto *back = composerBarAction(u"arrow_back"_s, u"Back"_s, bar);
  connect(back, &QToolButton::clicked, this, [this] {
    // Closes without a result, unlike post(), which passes true. Outside a route the button does
    // nothing.
    if (kit::Route *route = kit::Route::of(this)) route->close();
  });
  auto *heading = new QLabel(u"Post to Flow"_s, bar);
  heading->setObjectName(u"exploreComposerTitle"_s);
  heading->setStyleSheet(u"QLabel { color: white; font-size: 18px; font-weight: 700; }"_s);
  chooseAnother = composerBarAction(u"photo_library"_s, u"Choose another"_s, bar);
  reRecord = composerBarAction(u"replay"_s, u"Re-record"_s, bar);
  connect(chooseAnother, &QToolButton::clicked, this, [this] { kit::detach(pickVideo(), u"ExploreComposer.pick"_s); });
  connect(reRecord, &QToolButton::clicked, this, [this] { kit::detach(pickVideo(), u"ExploreComposer.record"_s); });
  barRow->addWidget(back);
  barRow->addWidget(heading, 1);
  barRow->addWidget(chooseAnother);
  barRow->addWidget(reRecord);
  column->addWidget(bar);

  scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(u"QScrollArea { background: black; } QScrollArea > QWidget > QWidget { background: black; }"_s);
  auto *body = new QWidget(scroll);
  auto *form = new QVBoxLayout(body);
  form->setContentsMargins(16, 8, 16, 16);
  form->setSpacing(12);

  previewBox = new QWidget(body);
  auto *boxLayout = new QVBoxLayout(previewBox);
  boxLayout->setContentsMargins(0, 0, 0, 0);
  empty = new QWidget(previewBox);
  empty->setObjectName(u"emptyComposerState"_s);
  auto *emptyColumn = new QVBoxLayout(empty);
  emptyColumn->setAlignment(Qt::AlignCenter);
  auto *badge = new QLabel(empty);
  badge->setPixmap(kit::Icons::icon(u"video_library"_s, Qt::white, 36).pixmap(36, 36));
  badge->setFixedSize(72, 72);
  badge->setAlignment(Qt::AlignCenter);
  badge->setStyleSheet(u"QLabel { background: rgba(0, 166, 214, 0.25); border-radius: 36px; }"_s);
  auto *emptyHeading = new QLabel(u"Share a video with everyone on Talvik"_s, empty);
  emptyHeading->setStyleSheet(u"QLabel { color: white; font-size: 17px; font-weight: 700; }"_s);
  auto *emptyLine = new QLabel(u"Visible to everyone on Talvik"_s, empty);
  emptyLine->setStyleSheet(composerMutedStyle);
  auto *record = new QPushButton(kit::Icons::icon(u"videocam"_s, Qt::white, 20), u"Record video"_s, empty);
  record->setStyleSheet(u"QPushButton { color: white; background: #00A6D6; border: none; border-radius: 20px; padding: 9px 18px; font-weight: 600; }"_s);
  auto *gallery = new QPushButton(kit::Icons::icon(u"photo_library"_s, Qt::white, 20), u"Choose from gallery"_s, empty);
  gallery->setStyleSheet(u"QPushButton { color: white; background: transparent; border: 1px solid rgba(255,255,255,0.5); border-radius: 20px; padding: 9px 18px; font-weight: 600; }"_s);
  connect(record, &QPushButton::clicked, this, [this] { kit::detach(pickVideo(), u"ExploreComposer.record"_s); });
  connect(gallery, &QPushButton::clicked, this, [this] { kit::detach(pickVideo(), u"ExploreComposer.pick"_s); });
  emptyColumn->addWidget(badge, 0, Qt::AlignHCenter);
  emptyColumn->addWidget(emptyHeading, 0, Qt::AlignHCenter);
  emptyColumn->addWidget(emptyLine, 0, Qt::AlignHCenter);
  emptyColumn->addWidget(record, 0, Qt::AlignHCenter);
  emptyColumn->addWidget(gallery, 0, Qt::AlignHCenter);
  previewArea = new FlowComposerPreview(previewBox);
  // Starts without a player; loadPreview() attaches one when the file is ready and
  // disposePreview() takes it away.
  previewPicture = new VideoPicture(nullptr, previewArea);
  previewPicture->hide();
  // The overlay belongs to the preview area but to no layout, so rebuild() has to place it over
  // the picture and raise it.
  overlay = new DraggableTitleOverlay(previewArea);
  connect(overlay, &DraggableTitleOverlay::positionChanged, this, &ExploreComposerScreen::setTitlePosition);
  boxLayout->addWidget(empty);
  boxLayout->addWidget(previewArea);
  form->addWidget(previewBox);

  filters = new FlowFilterFilmstrip(body);
  connect(filters, &FlowFilterFilmstrip::filterChosen, this, &ExploreComposerScreen::chooseFilter);
  form->addWidget(filters);

  lowRes = new QLabel(body);
  lowRes->setObjectName(u"lowResolutionNotice"_s);
  lowRes->setWordWrap(true);
  lowRes->setStyleSheet(u"QLabel { color: #FFC107; background: rgba(255, 193, 7, 0.14); border-radius: 12px; padding: 8px 12px; }"_s);
  form->addWidget(lowRes);

  title = new QLineEdit(body);
  title->setObjectName(u"flowComposerTitleField"_s);
  title->setPlaceholderText(u"Add a short title (optional)"_s);
  // The same limit appears in the counter text in rebuild(); change both together.
  title->setMaxLength(80);
  titleCounter = new QLabel(body);
  titleCounter->setAlignment(Qt::AlignRight);
  titleCounter->setStyleSheet(composerMutedStyle);
  connect(title, &QLineEdit::textChanged, this, [this] { rebuild(); });
  form->addWidget(title);
  form->addWidget(titleCounter);

  colors = new TitleColorPicker(body);
  connect(colors, &TitleColorPicker::colorChosen, this, &ExploreComposerScreen::chooseColor);
  form->addWidget(colors);

  postAs = new PostAsBusinessPicker(body);
  connect(postAs, &PostAsBusinessPicker::businessChosen, this, &ExploreComposerScreen::chooseBusiness);
  form->addWidget(postAs);

  priceBox = new QWidget(body);
  auto *priceColumn = new QVBoxLayout(priceBox);
  priceColumn->setContentsMargins(0, 0, 0, 0);
  auto *priceLabel = new QLabel(u"Price (optional)"_s, priceBox);
  auto *priceRow = new QHBoxLayout;
  auto *naira = new QLabel(u"₦ "_s, priceBox);
  price = new QLineEdit(priceBox);
  price->setObjectName(u"flowComposerPriceField"_s);
  price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  // Restricts the characters, not the form: "1.2.3" can be typed, and priceKoboOf() then reads it
  // as 0.
  price->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9.]*"_s), price));
  connect(price, &QLineEdit::textChanged, this, [this] { rebuild(); });
  priceRow->addWidget(naira);
  priceRow->addWidget(price, 1);
  priceLine = new QLabel(priceBox);
  priceLine->setWordWrap(true);
  priceLine->setStyleSheet(composerMutedStyle);
  priceColumn->addWidget(priceLabel);
  priceColumn->addLayout(priceRow);
  priceColumn->addWidget(priceLine);
  form->addWidget(priceBox);

  feedToggle = composerToggle(u"Also post to the feed"_s, body);
  feedLine = new QLabel(body);
  feedLine->setWordWrap(true);
  feedLine->setStyleSheet(composerMutedStyle);
  connect(feedToggle, &QCheckBox::toggled, this, &ExploreComposerScreen::setAlsoPostToFeed);
  repostToggle = composerToggle(u"Let others repost this"_s, body);
  repostLine = new QLabel(body);
  repostLine->setWordWrap(true);
  repostLine->setStyleSheet(composerMutedStyle);
  connect(repostToggle, &QCheckBox::toggled, this, &ExploreComposerScreen::setAllowRepost);
  form->addWidget(feedToggle);
  form->addWidget(feedLine);
  form->addWidget(repostToggle);
  form->addWidget(repostLine);
  form->addStretch();
  scroll->setWidget(body);
  column->addWidget(scroll, 1);

  postBar = new QWidget(this);
  postBar->setObjectName(u"flowComposerPostBar"_s);
  postBar->setAttribute(Qt::WA_StyledBackground);
  postBar->setStyleSheet(u"QWidget#flowComposerPostBar { background: rgba(10, 14, 18, 0.92); }"_s);
  auto *barColumn = new QVBoxLayout(postBar);
  barColumn->setContentsMargins(16, 10, 16, 12);
  postNow = new QPushButton(kit::Icons::icon(u"send"_s, Qt::white, 20), u"Post to Flow"_s, postBar);
  postNow->setStyleSheet(u"QPushButton { color: white; background: #00A6D6; border: none; border-radius: 22px; padding: 11px; font-weight: 700; }"_s);
  postNow->setCursor(Qt::PointingHandCursor);
  connect(postNow, &QPushButton::clicked, this, &ExploreComposerScreen::post);
  auto *barLine = new QLabel(u"Visible to everyone on Talvik. Posting continues in the background."_s, postBar);
  barLine->setStyleSheet(composerMutedStyle);
  barLine->setAlignment(Qt::AlignCenter);
  barColumn->addWidget(postNow);
  barColumn->addWidget(barLine);
  column->addWidget(postBar);
}

// Without a business there is nobody to pay, so a text left in the price field does not count.
qint64 ExploreComposerScreen::priceKobo() const {
  if (!business) return 0;
  return explore_composer::priceKoboOf(price->text());
}

bool ExploreComposerScreen::lowResolution() const {
  if (!preview || !preview->isInitialized()) return false;
  const QSize frame = preview->size();
  const int shorter = std::min(frame.width(), frame.height());
  // Judges by the shorter side, so turning a video makes no difference: 480×320 is low, 640×360 is
  // not. A size of zero means the size is not known yet and raises no notice.
  return shorter > 0 && shorter < 360;
}

// The one place that maps state to widgets. It may run at any time after build(), with or without
// a file, player or business, so each of these is tested before use. Code that changes one of
// those members should end by calling it.
void ExploreComposerScreen::rebuild() {
  const bool chosen = file.has_value();
  chooseAnother->setVisible(chosen);
  reRecord->setVisible(chosen);
  empty->setVisible(!chosen);
  previewArea->setVisible(chosen);
  const int available = std::max(0, height() - 120);
  // The preview takes 42 percent of the height left after 120 pixels, held between 220 and 520. A
  // page 1000 high leaves 880 and gives 369; one 600 high would give 201 and is raised to 220. The
  // empty state has a fixed 300.
  previewBox->setFixedHeight(chosen ? std::clamp(int(available * 0.42), 220, 520) : 300);
  const bool playing = preview && preview->isInitialized();
  const QSize videoSize = playing ? preview->size() : QSize();
  // No picture is passed until the player is ready; the failed flag lets the area tell a failed
  // load from one still running.
  previewArea->setState(playing ? previewPicture : nullptr, failed, videoSize, filter);
  const QString shownTitle = title->text().trimmed();
  // The trimmed title is what post() sends, so a title of spaces shows no overlay either.
  overlay->setVisible(chosen && !shownTitle.isEmpty());
  overlay->setGeometry(previewArea->pictureRect());
  overlay->setState(shownTitle, color, position);
  overlay->raise();
  filters->setVisible(chosen);
  filters->setState(playing ? preview.get() : nullptr, filter);
  const bool low = chosen && lowResolution();
  lowRes->setVisible(low);
  if (low)
    lowRes->setText(u"Low resolution video (%1×%2). It will look soft on Flow; a higher quality copy would look sharper."_s
                        .arg(videoSize.width())
                        .arg(videoSize.height()));
  title->setVisible(chosen);
  titleCounter->setVisible(chosen);
  // Counts the raw text, spaces at the ends included, because that is what the field's length
  // limit applies to.
  titleCounter->setText(u"%1/80"_s.arg(title->text().size()));
  // A colour that cannot be parsed falls back to white in the field, while the stored text stays
  // as it is.
  const QColor titleColour = parseHexColor(color).value_or(QColor(Qt::white));
  title->setStyleSheet(u"QLineEdit { color: %1; background: rgba(255,255,255,0.07); border: 1px solid rgba(255,255,255,0.12); border-radius: 14px; padding: 9px 12px; }"_s
                           .arg(titleColour.name()));
  colors->setVisible(chosen);
  colors->setChosen(color);
  postAs->setVisible(!members.isEmpty());
  postAs->setState(members, business);
  priceBox->setVisible(business.has_value());
  const qint64 kobo = priceKobo();
  // One line covers both cases: 0 kobo, whether empty, unreadable or without a business, reads as
  // not selling.
  priceLine->setText(kobo < 1 ? u"Leave empty to post without selling."_s
                              : u"Buyers pay "_s + formatKobo(kobo) + u" straight to "_s +
                                    (business ? business->businessName : QString()) + u"."_s);
  {
    // Setting a checkbox to a new value emits toggled, which would call the setter and enter
    // rebuild() again from inside itself. The blockers end with this scope, so the user's own
    // clicks still get through.
    const QSignalBlocker a(feedToggle), b(repostToggle);
    feedToggle->setChecked(toFeed);
    repostToggle->setChecked(repostAllowed);
  }
  feedLine->setText(toFeed ? u"A post with this video goes on the feed too. Tapping it plays here in Flow."_s : u"Flow only."_s);
  repostLine->setText(repostAllowed
                          ? u"Anyone can share this to their own profile. You stay credited, and you will see the count here."_s
                          : u"Only you can post this. Nobody can republish it under their own name."_s);
  postBar->setVisible(chosen);
}

void ExploreComposerScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The preview height and the overlay position depend on the page size, so a resize needs the
  // full pass.
  rebuild();
}

void ExploreComposerScreen::applyMemberships(const QList<BusinessMember> &list) {
  members = list;
  // Preselects the business of the product the page was opened for, if the user is a member of it.
  // A business already chosen is left alone when a later member list comes in.
  if (product && !business) {
    for (const BusinessMember &m : members)
      if (m.businessId == product->businessId) {
        business = m;
        break;
      }
  }
  rebuild();
}

kit::Task<void> ExploreComposerScreen::pickVideo() {
  // Tells after a wait whether the page still exists; no member may be touched once it reports
  // false.
  kit::Alive alive(this);
  // Keeps the old preview from playing on behind the file dialog.
  if (preview) preview->pause();
  try {
    const auto &dialogs = AppCloud::platform().fileDialogs;
    if (!dialogs) throw kit::UserError(u"Could not open your videos."_s);
    kit::OpenFileOptions options;
    options.title = u"Choose a video"_s;
    options.filters = {kit::FileFilter{u"Videos"_s, {u"mp4"_s, u"mov"_s, u"m4v"_s, u"webm"_s, u"mkv"_s, u"3gp"_s, u"avi"_s}}};
    const QStringList picked = dialogs->openFiles(options);
    // A cancelled dialog returns an empty list and leaves the current video and its settings as
    // they were.
    if (!alive || picked.isEmpty()) co_return;
    // The type is judged by the file name alone, without reading the file. A name that does not
    // map to a video type is passed on as empty, which applyPickedVideo() turns into "video/mp4".
    const QString type = QMimeDatabase().mimeTypeForFile(picked.front(), QMimeDatabase::MatchExtension).name();
    auto applying = applyPickedVideo(picked.front(), type.startsWith(u"video/"_s) ? type : QString());
    co_await applying;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (alive) ErrorHandler::show(this, error);
  }
}

// Takes its texts by value so that they live in the coroutine's frame across the wait. The size
// check comes before any member changes, so a refused file leaves the earlier choice whole.
kit::Task<void> ExploreComposerScreen::applyPickedVideo(QString path, QString type) {
  kit::Alive alive(this);
  const QFileInfo info(path);
  // A length that cannot be read lets the file through; the upload finds out more.
  if (info.exists() && info.size() > explore_composer::maxSourceBytes) {
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(
                                 u"That video file is too large to post. Try a shorter clip, or one recorded at a lower quality."_s)));
    co_return;
  }
  file = path;
  mime = type.isEmpty() ? u"video/mp4"_s : type;
  ext = explore_composer::extensionOf(info.fileName());
  // The filter starts afresh with each video, while title, colour, business and price carry over.
  filter = u"none"_s;
  // Shows the form for the new file at once, before the preview has loaded.
  rebuild();
  auto loading = loadPreview(path);
  co_await loading;
}

// The order matters: first give up the playback focus, then detach the picture, then destroy the
// player, so that neither still refers to it when it goes.
kit::Task<void> ExploreComposerScreen::disposePreview() {
  VideoPlaybackFocus::release(&focusToken);
  previewPicture->setPlayer(nullptr);
  std::unique_ptr<kit::VideoPlayer> old = std::move(preview);
  old.reset();
  co_return;
}

kit::Task<void> ExploreComposerScreen::loadPreview(QString path) {
  kit::Alive alive(this);
  // Makes this load the latest. If A takes number 1 and B takes 2 while A is initializing, A then
  // finds 1 against 2 and stops, and its local player is destroyed with it.
  const int mine = ++loads;
  auto disposing = disposePreview();
  co_await disposing;
  // The alive test must stand first: loads is a member and may not be read once the page is gone.
  if (!alive || mine != loads) co_return;
  failed = false;
  rebuild();
  // The one player decodes the file for the page: the preview, the filmstrip's tiles and the size.
  std::unique_ptr<kit::VideoPlayer> player;
  try {
    kit::VideoPlaybackFacility *facility = AppCloud::platform().videoPlayback.get();
    if (!facility) throw std::runtime_error("No video player.");
    // The player stays local until it is ready, so preview never holds one that is half loaded.
    player = facility->createPlayer();
    auto initializing = player->initialize(QUrl::fromLocalFile(path));
    co_await initializing;
    // Gone, or a later pick took over meanwhile: this player is not the preview.
    if (!alive || mine != loads) co_return;
    player->setLooping(true);
    preview = std::move(player);
    kit::VideoPlayer *raw = preview.get();
    previewPicture->setPlayer(raw);
    VideoPlaybackFocus::claim(&focusToken, [raw, this] {
      // The callback keeps a bare pointer that does not own the player; comparing it with the
      // current preview first avoids pausing one that has been replaced.
      if (preview.get() == raw) raw->pause();
    });
    // A player may learn the picture's size after it is ready: the page follows it.
    connect(&raw->changes(), &kit::ChangeNotifier::changed, this, [this, raw, known = std::make_shared<QSize>(raw->size())] {
      // The player's change signal can fire for other reasons than size, so the last size is
      // remembered and only a new one leads to a rebuild. The shared pointer lets the handler
      // update it between calls.
      if (preview.get() != raw || raw->size() == *known) return;
      *known = raw->size();
      rebuild();
    });
    raw->play();
    rebuild();
  } catch (...) {
    // An error from a load that has been overtaken is dropped, so it cannot mark the newer video
    // as failed.
    if (!alive || mine != loads) co_return;
    previewPicture->setPlayer(nullptr);
    preview.reset();
    // The file stays chosen, so the video can still be posted without a preview; post() then sends
    // a duration of 0.
    failed = true;
    rebuild();
  }
}

// Any state other than active pauses the preview, and coming back to active starts it again.
void ExploreComposerScreen::onApplicationState(Qt::ApplicationState state) {
  if (!preview) return;
  if (state == Qt::ApplicationActive) {
    if (preview->isInitialized()) preview->play();
  } else {
    preview->pause();
  }
}

void ExploreComposerScreen::post() {
  if (!file) return;
  ExploreUploadManager &uploads = ExploreUploadManager::instance();
  // Checked before anything is collected, so on refusal the page stays open with the user's
  // entries and can be tried again later.
  if (uploads.busy()) {
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(
                                 u"Another Flow video is still uploading - wait for it to finish before posting another."_s)));
    return;
  }
  ExploreUploadRequest request;
  request.video.filePath = *file;
  request.video.contentType = mime;
  request.video.extension = ext;
  request.video.filter = filter;
  request.video.title = title->text().trimmed();
  request.video.titleColor = color;
  request.video.titleY = position;
  request.video.businessId = business ? business->businessId : QString();
  request.video.businessName = business ? business->businessName : QString();
  request.video.priceKobo = priceKobo();
  request.video.menuItemId = business && product ? product->itemId : QString();
  request.video.allowRepost = repostAllowed;
  // A duration of 0 stands for unknown: no preview, or one that is not ready.
  request.durationMs = preview && preview->isInitialized() ? preview->duration() : 0;
  // The title doubles as the text of the feed post; with the toggle off the field is left
  // untouched.
  if (toFeed) request.feedText = title->text().trimmed();
  // The request is moved into the manager's task and holds no reference to this page, which closes
  // on the next line while the upload runs on.
  kit::detach(uploads.startUpload(std::move(request)), u"ExploreComposer.post"_s);
  if (kit::Route *route = kit::Route::of(this)) route->close(true);
}

// Like the setters below, it stores the value and lets rebuild() pass it to the widgets, so
// preview, filmstrip and request all work from the same filter.
void ExploreComposerScreen::chooseFilter(const QString &id) {
  filter = id;
  rebuild();
}

void ExploreComposerScreen::chooseColor(const QString &colorText) {
  color = colorText;
  rebuild();
}

// Closes the loop of a drag: the overlay reports a fraction, and rebuild() hands it back. The same
// value goes into the request as titleY.
void ExploreComposerScreen::setTitlePosition(double fraction) {
  position = fraction;
  rebuild();
}

void ExploreComposerScreen::chooseBusiness(const std::optional<BusinessMember> &member) {
  business = member;
  // Clearing the field emits textChanged and so runs rebuild() at once; business has to be set
  // before this for that pass to see the new state.
  if (!member) price->clear();
  rebuild();
}

void ExploreComposerScreen::setAlsoPostToFeed(bool on) {
  toFeed = on;
  rebuild();
}

void ExploreComposerScreen::setAllowRepost(bool on) {
  repostAllowed = on;
  rebuild();
}

namespace {
// The constant exists for its initializer, which registers the page and its factory when the
// program starts. The product carried by the destination may be absent, and the composer then
// opens blank.
[[maybe_unused]] const bool exploreComposerDestination = Destinations::add<destination::ExploreComposerPage>(
    destination::exploreComposer,
    [](const destination::ExploreComposerPage &p) { return new ExploreComposerScreen(p.product); });
}  // namespace
