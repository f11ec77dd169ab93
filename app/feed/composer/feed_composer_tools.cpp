/*
 * Builds the composer's tool area once, then repaints it from the composer's state. Clicks and
 * pickers change shared fields such as pictures, video, chosenBusinessId, showFormatting and
 * errorText, then call refresh; refreshTools carries those fields into the widgets. buildTools has
 * to run after the first part, the body widget and its column exist, and before refreshTools,
 * which uses many of the widgets without a null check. Business memberships and picked files
 * arrive through coroutines, which check that the composer still exists after a wait before they
 * touch it.
 */
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeDatabase>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>

#include <qcoro/qcorofuture.h>

#include "app/common/app_cloud.h"
#include "app/business/business_directory_service.h"
#include "app/business/business_team_service.h"
#include "app/common/errors/error_handler.h"
#include "app/common/text/format_kobo.h"
#include "app/feed/feed_money_safety.h"
#include "app/feed/composer/feed_composer_parts.h"
#include "app/feed/composer/feed_composer_rules.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/platform.h"
#include "kit/ui/icons.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"
#include "kit/video_compressor.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Takes the theme as an argument so that it can be handed to showThemed as the colour function as
// well as called inside a style sheet.
QColor toolsMuted(const kit::ThemeData &t = kit::theme()) { return t.isDark() ? QColor(0xFF8B98A5) : QColor(0xFF65717E); }

// Alpha is written as a whole number from 0 to 255, a form Qt style sheets accept: 0.2 becomes 51.
QString toolsRgba(QColor c, qreal alpha) {
  c.setAlphaF(float(alpha));
  return u"rgba(%1,%2,%3,%4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// A composer style sheet made from the feed accent of the theme in force, again on every switch.
void toolsSheet(QWidget *widget, std::function<QString(const QColor &accent, const kit::ThemeData &t)> make) {
  kit::setThemedStyleSheet(widget, [make = std::move(make)](const kit::ThemeData &t) {
    return make(FeedMarkup::accent(t.isDark()), t);
  });
}

// Small muted text: the composer's hints, counts and status.
void toolsMutedText(QWidget *widget, const QString &rest = u" font-size: 12px;"_s) {
  toolsSheet(widget, [rest](const QColor &, const kit::ThemeData &t) { return u"color: %1;"_s.arg(toolsMuted(t).name()) + rest; });
}

// Passes the colour function and not a colour, so the icon can be tinted again when the theme
// changes.
void composerSetToolIcon(QToolButton *b, const QString &icon) {
  kit::Icons::showThemed(b, {icon, feedComposerAccent, 22});
}

// A tool never takes the focus, so the caret stays in the text.
QToolButton *composerToolButton(QWidget *parent, const QString &name, const QString &icon, const QString &tip) {
  auto *b = new QToolButton(parent);
  b->setObjectName(name);
  b->setFocusPolicy(Qt::NoFocus);
  b->setAutoRaise(true);
  b->setToolTip(tip);
  // The button shows an icon without text, so a screen reader has just this name to announce.
  b->setAccessibleName(tip);
  composerSetToolIcon(b, icon);
  b->setIconSize(QSize(22, 22));
  b->setProperty("toolIcon", icon);
  return b;
}

// A small square of a picture, or the broken-picture square when it does not decode.
QWidget *composerThumbnail(const QByteArray &bytes, std::function<void()> onRemove, QWidget *parent) {
  auto *tile = new QLabel(parent);
  tile->setObjectName(u"composerThumbnail"_s);
  tile->setFixedSize(72, 72);
  tile->setAlignment(Qt::AlignCenter);
  QImage image = QImage::fromData(bytes);
  // Undecodable bytes still get a tile, so the person can see which picture failed and remove it.
  if (image.isNull()) {
    tile->setProperty("broken", true);
    toolsSheet(tile, [](const QColor &, const kit::ThemeData &t) {
      return u"background: %1; border-radius: 10px;"_s.arg(toolsRgba(toolsMuted(t), 0.2));
    });
    kit::Icons::showThemed(tile, u"broken_image"_s, toolsMuted, 28);
  } else {
    // Scaled to cover 144 by 144, then cropped around the centre: a 400x300 picture becomes
    // 192x144 and loses 24 pixels on either side. The pixel ratio of 2 below shows the result at
    // 72 by 72, sharp on dense screens.
    image = image.scaled(144, 144, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap pm = QPixmap::fromImage(image.copy((image.width() - 144) / 2, (image.height() - 144) / 2, 144, 144));
    pm.setDevicePixelRatio(2);
    tile->setPixmap(pm);
  }
  auto *remove = new QToolButton(tile);
  remove->setObjectName(u"composerRemoveMedia"_s);
  remove->setToolTip(u"Remove"_s);
  remove->setAccessibleName(u"Remove"_s);
  remove->setIcon(kit::Icons::icon(u"close"_s, Qt::white, 14));
  remove->setStyleSheet(u"background: rgba(0,0,0,140); border-radius: 10px;"_s);
  remove->setGeometry(50, 2, 20, 20);
  // An empty callback means removal is not allowed now; refreshTools passes one while a post is
  // being sent.
  remove->setEnabled(bool(onRemove));
  QObject::connect(remove, &QToolButton::clicked, remove, [onRemove] {
    if (onRemove) onRemove();
  });
  return tile;
}

}  // namespace

// ---- building ----

void FeedComposer::buildTools() {
  // The price, shown with a chosen business.
  priceBox = new QWidget(more);
  auto *pc = new QVBoxLayout(priceBox);
  pc->setContentsMargins(0, 0, 0, 0);
  pc->setSpacing(4);
  auto *pill = new QWidget(priceBox);
  pill->setObjectName(u"composerPricePill"_s);
  pill->setAttribute(Qt::WA_StyledBackground);
  toolsSheet(pill, [](const QColor &accent, const kit::ThemeData &t) {
    return u"#composerPricePill { border: 1px solid %1; border-radius: 18px; background: %2; }"_s.arg(
        toolsRgba(accent, t.isDark() ? 0.26 : 0.16), toolsRgba(t.colors.surface, t.isDark() ? 0.35 : 0.75));
  });
  auto *pr = new QHBoxLayout(pill);
  pr->setContentsMargins(12, 2, 6, 2);
  auto *tag = new QLabel(pill);
  kit::Icons::showThemed(tag, u"sell"_s, feedComposerAccent, 18);
  pr->addWidget(tag);
  auto *naira = new QLabel(u"₦"_s, pill);
  QFont bold = naira->font();
  bold.setBold(true);
  naira->setFont(bold);
  pr->addWidget(naira);
  price = new QLineEdit(pill);
  price->setObjectName(u"composerPrice"_s);
  price->setFrame(false);
  price->setPlaceholderText(u"Price (optional)"_s);
  price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  // Limits the characters, not the shape: "1.2.3" can still be typed, and priceKoboOf then reads
  // it as 0.
  price->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9.,]*"_s), price));
  // Every change of the text comes through here, so the clear button needs no refresh of its own:
  // clearing a filled field emits textChanged as well.
  connect(price, &QLineEdit::textChanged, this, &FeedComposer::refresh);
  pr->addWidget(price, 1);
  priceClear = new QToolButton(pill);
  priceClear->setObjectName(u"composerPriceClear"_s);
  priceClear->setToolTip(u"Remove price"_s);
  priceClear->setAccessibleName(u"Remove price"_s);
  priceClear->setAutoRaise(true);
  kit::Icons::showThemed(priceClear, {u"close"_s, toolsMuted, 16});
  connect(priceClear, &QToolButton::clicked, this, [this] { price->clear(); });
  pr->addWidget(priceClear);
  pc->addWidget(pill);
  priceHint = new QLabel(priceBox);
  priceHint->setObjectName(u"composerPriceHint"_s);
  priceHint->setWordWrap(true);
  toolsMutedText(priceHint);
  pc->addWidget(priceHint);
  moreColumn->addWidget(priceBox);

  progress = new QProgressBar(more);
  progress->setObjectName(u"composerUploadProgress"_s);
  // Thousandths of the upload, since the bar counts in whole numbers: refreshTools turns a
  // fraction of 0.345 into 345.
  progress->setRange(0, 1000);
  progress->setTextVisible(false);
  progress->setFixedHeight(5);
  toolsSheet(progress, [](const QColor &accent, const kit::ThemeData &) {
    return u"QProgressBar { background: %1; border: none; border-radius: 2px; }"
           u" QProgressBar::chunk { background: %2; border-radius: 2px; }"_s.arg(toolsRgba(accent, 0.16), accent.name());
  });
  moreColumn->addWidget(progress);

  refusal = new QLabel(more);
  refusal->setObjectName(u"composerRefusal"_s);
  refusal->setWordWrap(true);
  // Uses the theme's error colour instead of the feed accent, so it goes to setThemedStyleSheet
  // directly and not through toolsSheet.
  kit::setThemedStyleSheet(refusal, [](const kit::ThemeData &t) {
    return u"QLabel { color: %1; background: %2; border-radius: 12px; padding: 8px 10px; }"_s.arg(
        t.colors.error.name(), toolsRgba(t.colors.error, 0.1));
  });
  moreColumn->addWidget(refusal);

  auto *later = new QWidget(more);
  laterParts = new QVBoxLayout(later);
  laterParts->setContentsMargins(0, 0, 0, 0);
  laterParts->setSpacing(8);
  moreColumn->addWidget(later);

  thread = new FeedThreadButton(more);
  moreColumn->addWidget(thread, 0, Qt::AlignLeft);

  // The tools at the foot of the body.
  tools = new QWidget(more);
  auto *tc = new QVBoxLayout(tools);
  tc->setContentsMargins(0, 0, 0, 0);
  tc->setSpacing(6);
  media = new QWidget(tools);
  mediaRow = new QHBoxLayout(media);
  mediaRow->setContentsMargins(0, 0, 0, 0);
  mediaRow->setSpacing(8);
  tc->addWidget(media);
  notice = new QWidget(tools);
  notice->setObjectName(u"composerNotice"_s);
  notice->setAttribute(Qt::WA_StyledBackground);
  // The amber is the same in light and dark, so a plain style sheet is enough here; the text
  // inside still follows the theme.
  notice->setStyleSheet(u"#composerNotice { background: %1; border-radius: 12px; }"_s.arg(
      toolsRgba(QColor(0xFFF59E0B), 0.12)));
  auto *nr = new QHBoxLayout(notice);
  auto *shield = new QLabel(notice);
  kit::Icons::show(shield, u"shield"_s, QColor(0xFFF59E0B), 18);
  nr->addWidget(shield, 0, Qt::AlignTop);
  auto *nt = new QLabel(
      u"Asking to be paid by bank transfer? Readers will see a warning on this post. Payments made through Talvik "
      "come with a receipt for both sides - and buyers trust them more."_s,
      notice);
  nt->setObjectName(u"composerNoticeText"_s);
  nt->setWordWrap(true);
  // The empty second argument drops the 12px default, so the warning keeps the label's normal
  // size.
  toolsMutedText(nt, {});
  nr->addWidget(nt, 1);
  tc->addWidget(notice);
  auto *divider = new QFrame(tools);
  divider->setFixedHeight(1);
  toolsSheet(divider, [](const QColor &accent, const kit::ThemeData &t) {
    return u"background: %1;"_s.arg(toolsRgba(accent, t.isDark() ? 0.26 : 0.16));
  });
  tc->addWidget(divider);
  // The page layout puts its format row in the keyboard bar further down. One of the two rows is
  // built per composer, which is why refreshTools tests both for null.
  if (presentation != FeedComposerMode::page) {
    formatRow = new FeedFormatRow(parts.front()->field, [this](FeedFormat f) { format(int(f)); }, false, true, tools);
    tc->addWidget(formatRow);
  }

  auto *row = new QHBoxLayout;
  row->setSpacing(2);
  // The picture, video and formatting buttons are made either here or in the page branch below, so
  // they exist in both layouts and the connections at the end need no check. The picture count
  // belongs to this layout alone.
  if (presentation != FeedComposerMode::page) {
    picturesButton = composerToolButton(tools, u"composerPictures"_s, u"image"_s, u"Add pictures"_s);
    videoButton = composerToolButton(tools, u"composerVideo"_s, u"videocam"_s, u"Add a video"_s);
    formattingButton = composerToolButton(tools, u"composerFormatting"_s, u"text_format"_s, u"Formatting"_s);
    row->addWidget(picturesButton);
    row->addWidget(videoButton);
    row->addWidget(formattingButton);
    pictureCount = new QLabel(tools);
    pictureCount->setObjectName(u"composerPictureCount"_s);
    toolsMutedText(pictureCount);
    row->addWidget(pictureCount);
  }
  postAsButton = new QToolButton(tools);
  postAsButton->setObjectName(u"composerPostAs"_s);
  postAsButton->setToolTip(u"Post as"_s);
  postAsButton->setAccessibleName(u"Post as"_s);
  postAsButton->setFocusPolicy(Qt::NoFocus);
  postAsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toolsSheet(postAsButton, [](const QColor &accent, const kit::ThemeData &) {
    return u"QToolButton { border-radius: 14px; padding: 3px 10px; background: %1; }"_s.arg(toolsRgba(accent, 0.1));
  });
  connect(postAsButton, &QToolButton::clicked, this, [this] {
    // Made anew on each click so that it lists the businesses known at that moment, and deleted
    // when it closes.
    auto *menu = new QMenu(this);
    menu->setObjectName(u"composerPostAsMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QColor brand = FeedMarkup::accent(kit::theme().isDark());
    QAction *you = menu->addAction(kit::Icons::icon(u"person"_s, brand, 20), u"You"_s);
    // An empty id stands for posting as oneself.
    connect(you, &QAction::triggered, this, [this] { selectBusiness({}); });
    for (const FeedPostableBusiness &b : businesses) {
      QAction *a = menu->addAction(kit::Icons::icon(u"storefront"_s, brand, 20), b.name + u"  ✓"_s);
      // The id is copied because popup returns at once: applyMemberships may replace the list
      // while the menu is open, and a reference into it would dangle.
      const QString id = b.id;
      connect(a, &QAction::triggered, this, [this, id] { selectBusiness(id); });
    }
    menu->popup(postAsButton->mapToGlobal(QPoint(0, postAsButton->height())));
  });
  row->addWidget(postAsButton);
  row->addStretch(1);
  statusLabel = new QLabel(tools);
  statusLabel->setObjectName(u"composerStatus"_s);
  toolsMutedText(statusLabel);
  row->addWidget(statusLabel);
  if (presentation == FeedComposerMode::inlined) {
    cancelButton = new QPushButton(u"Cancel"_s, tools);
    cancelButton->setObjectName(u"composerCancel"_s);
    cancelButton->setFlat(true);
    // cancel is a coroutine and a slot cannot await it, so it is started detached, with a label
    // naming the task. Post and the two pickers are started the same way.
    connect(cancelButton, &QPushButton::clicked, this, [this] { kit::detach(cancel(), u"FeedComposer.cancel"_s); });
    row->addWidget(cancelButton);
  }
  // The page layout has its Post button elsewhere, as pagePost; refreshTools gives both the same
  // text and state.
  if (presentation != FeedComposerMode::page) {
    postPill = new QPushButton(tools);
    postPill->setObjectName(u"composerPost"_s);
    toolsSheet(postPill, [](const QColor &accent, const kit::ThemeData &) {
      return u"QPushButton { background: %1; color: white; border-radius: 16px; padding: 6px 18px; "
             "font-weight: 600; } QPushButton:disabled { background: %2; }"_s.arg(accent.name(), toolsRgba(accent, 0.35));
    });
    connect(postPill, &QPushButton::clicked, this, [this] { kit::detach(post(), u"FeedComposer.post"_s); });
    row->addWidget(postPill);
  }
  tc->addLayout(row);
  moreColumn->addWidget(tools);

  if (presentation == FeedComposerMode::page) {
    keyboardBar = new QWidget(this);
    keyboardBar->setObjectName(u"composerKeyboardBar"_s);
    auto *kc = new QVBoxLayout(keyboardBar);
    kc->setContentsMargins(8, 4, 8, 4);
    keyboardFormatRow =
        new FeedFormatRow(parts.front()->field, [this](FeedFormat f) { format(int(f)); }, false, true, keyboardBar);
    kc->addWidget(keyboardFormatRow);
    auto *kr = new QHBoxLayout;
    picturesButton = composerToolButton(keyboardBar, u"composerPictures"_s, u"image"_s, u"Add pictures"_s);
    videoButton = composerToolButton(keyboardBar, u"composerVideo"_s, u"videocam"_s, u"Add a video"_s);
    mentionButton = composerToolButton(keyboardBar, u"composerMention"_s, u"alternate_email"_s, u"Mention someone"_s);
    formattingButton = composerToolButton(keyboardBar, u"composerFormatting"_s, u"text_format"_s, u"Formatting"_s);
    for (QToolButton *b : {picturesButton, videoButton, mentionButton, formattingButton}) kr->addWidget(b);
    kr->addStretch(1);
    addPartButton = composerToolButton(keyboardBar, u"composerAddPart"_s, u"add"_s, u"Add another post to make a thread"_s);
    // Replaces the accent icon that composerToolButton has just set: the button's background is
    // the accent itself, and the icon would hardly show on it.
    addPartButton->setIcon(kit::Icons::icon(u"add"_s, Qt::white, 22));
    toolsSheet(addPartButton, [](const QColor &accent, const kit::ThemeData &) {
      return u"QToolButton { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, "
             "stop:1 %2); border-radius: 18px; } QToolButton:disabled { background: %3; }"_s.arg(
                 accent.lighter(130).name(), accent.darker(115).name(), toolsRgba(accent, 0.35));
    });
    addPartButton->setFixedSize(36, 36);
    kr->addWidget(addPartButton);
    kc->addLayout(kr);
    connect(addPartButton, &QToolButton::clicked, this, &FeedComposer::addPart);
    connect(mentionButton, &QToolButton::clicked, this, &FeedComposer::insertMention);
  }
  connect(picturesButton, &QToolButton::clicked, this, [this] { kit::detach(pickImages(), u"FeedComposer.pickImages"_s); });
  connect(videoButton, &QToolButton::clicked, this, [this] { kit::detach(pickVideo(), u"FeedComposer.pickVideo"_s); });
  connect(formattingButton, &QToolButton::clicked, this, &FeedComposer::toggleFormatting);
}

// Derives what the tools show from the current state and does not change the draft, so it can run
// after any change and in any number. Apart from the media tiles, which are kept while their key
// is unchanged, the widgets are simply set again.
void FeedComposer::refreshTools() {
  const std::optional<FeedPostableBusiness> business = chosenBusiness();
  const bool page = presentation == FeedComposerMode::page;
  const int n = int(parts.size());
  // A quote or an edit takes no new media, so both media buttons are hidden then, whichever layout
  // is in use.
  const bool offersMedia = !quoting() && !editing();

  // The price field.
  priceBox->setVisible(business.has_value());
  priceClear->setVisible(!price->text().isEmpty());
  const qint64 kobo = priceKobo();
  // An empty or unreadable price counts as 0 and keeps the invitation. The test for a business
  // also guards the name read in the other branch.
  priceHint->setText(kobo < 1 || !business ? u"Add a price and readers get a Buy button."_s
                                           : u"Buyers pay %1 from their wallet straight to %2."_s.arg(
                                                 formatKobo(kobo), business->name));
  // No fraction means no upload is running, which differs from a fraction of 0: that shows an
  // empty bar.
  progress->setVisible(uploadFraction.has_value());
  progress->setValue(qRound(uploadFraction.value_or(0) * 1000));
  refusal->setText(errorText);
  refusal->setVisible(!errorText.isEmpty());

  // The media previews, made again only when they change (decoding pictures on every keystroke would
  // slow typing down).
  QString mediaKey = isPosting ? u"posting"_s : u"idle"_s;
  // The key starts with the posting state because the remove buttons depend on it: when sending
  // starts or ends, the tiles must be rebuilt even though the media are the same.
  if (video) mediaKey += u"|v:"_s + video->path + QString::number(video->durationMs);
  // A picture is identified by the address of its bytes, which costs nothing to compare, whereas
  // hashing megabytes on each keystroke would. Order counts too, as the tiles carry their index.
  for (const QByteArray &p : pictures) mediaKey += u"|p:"_s + QString::number(quintptr(p.constData()));
  const bool sameMedia = mediaKey == shownMedia;
  shownMedia = mediaKey;
  // takeAt hands the item over, so it is deleted here, and its widget separately. The widget is
  // hidden first because deleteLater acts only once control is back in the event loop, and the old
  // tile would stay visible until then. The closing stretch is an item without a widget.
  while (!sameMedia && mediaRow->count() > 0) {
    QLayoutItem *item = mediaRow->takeAt(0);
    if (QWidget *w = item->widget()) {
      w->hide();
      w->deleteLater();  // a remove button may be the sender
    }
    delete item;
  }
  if (video && !sameMedia) {
    auto *tile = new QLabel(this->media);
    tile->setObjectName(u"composerVideoTile"_s);
    tile->setFixedSize(132, 84);
    tile->setStyleSheet(u"background: #1b232a; border-radius: 10px; color: white; font-weight: 700;"_s);
    tile->setAlignment(Qt::AlignBottom | Qt::AlignLeft);
    const QString label = video->durationLabel();
    // A length that could not be read gives an empty label, and the tile then says just "Video".
    tile->setText(label.isEmpty() ? u"  ▶ Video"_s : u"  ▶ Video · "_s + label);
    tile->setProperty("label", label.isEmpty() ? u"Video"_s : u"Video · "_s + label);
    auto *remove = new QToolButton(tile);
    remove->setObjectName(u"composerRemoveMedia"_s);
    remove->setToolTip(u"Remove"_s);
    remove->setIcon(kit::Icons::icon(u"close"_s, Qt::white, 14));
    remove->setGeometry(110, 2, 20, 20);
    remove->setEnabled(!isPosting);
    connect(remove, &QToolButton::clicked, this, &FeedComposer::removeVideo);
    mediaRow->addWidget(tile);
  }
  for (int i = 0; i < pictures.size() && !sameMedia; ++i) {
    std::function<void()> onRemove;
    // The captured index stays right because removing a picture changes the key: after the first
    // of three goes, the other two get new tiles numbered 0 and 1.
    if (!isPosting) onRemove = [this, i] { removePicture(i); };
    mediaRow->addWidget(composerThumbnail(pictures[i], onRemove, this->media));
  }
  // Takes up the spare width so that the tiles stay together at the left. It goes with the old
  // tiles on the next rebuild, so stretches do not pile up.
  if (!sameMedia) mediaRow->addStretch(1);
  this->media->setVisible(video.has_value() || !pictures.isEmpty());
  notice->setVisible(offPlatformNoticeShown());

  // The buttons.
  if (page) {
    // On the page a button that cannot be used disappears, for example at four pictures.
    picturesButton->setVisible(offersMedia && !video && pictures.size() < 4);
    picturesButton->setEnabled(!isPosting);
    videoButton->setVisible(offersMedia && pictures.isEmpty() && n == 1 && !isPosting);
  } else {
    // Beside the text the picture button stays in place and is disabled instead, with the count
    // next to it showing why, as in "4/4".
    picturesButton->setVisible(offersMedia);
    picturesButton->setEnabled(!isPosting && !video && pictures.size() < 4);
    // A video excludes pictures and threads: the button is offered while there are no pictures and
    // just one part.
    videoButton->setVisible(offersMedia && pictures.isEmpty() && n == 1);
    videoButton->setEnabled(!isPosting);
    pictureCount->setVisible(!pictures.isEmpty());
    pictureCount->setText(u"%1/4"_s.arg(pictures.size()));
  }
  const QString picturesTip = n >= 2 ? u"Pictures go on the first post"_s : u"Add pictures"_s;
  picturesButton->setToolTip(page ? u"Add pictures"_s : picturesTip);
  formattingButton->setToolTip(showFormatting ? u"Hide formatting"_s : u"Formatting"_s);
  formattingButton->setAccessibleName(formattingButton->toolTip());
  composerSetToolIcon(formattingButton, showFormatting ? u"format_color_text"_s : u"text_format"_s);
  formattingButton->setEnabled(!isPosting);
  if (mentionButton) mentionButton->setEnabled(!isPosting);
  // The format rows are built for the first part's field. Pointing them at the active part on each
  // refresh makes a tap act on the post being written.
  QPlainTextEdit *active = parts[activePart()]->field;
  for (FeedFormatRow *r : {formatRow, keyboardFormatRow}) {
    if (!r) continue;
    r->setField(active);
    r->setTapsEnabled(!isPosting);
    r->setVisible(showFormatting);
  }
  // Measured on the whole window, not on the composer, which may be a narrow column in a wide
  // window.
  if (formatRow) formatRow->setCompact(window()->width() < 600);

  postAsButton->setVisible(postAsOffered());
  postAsButton->setText(business ? business->name : u"As you"_s);
  kit::Icons::showThemed(postAsButton, {business ? u"storefront"_s : u"person"_s, feedComposerAccent, 18});
  statusLabel->setText(uploadText);
  statusLabel->setVisible(!uploadText.isEmpty());
  if (cancelButton) cancelButton->setEnabled(!isPosting);
  // Editing is tested first, so an edit says "Save" whatever the number of parts.
  const QString postText = editing() ? u"Save"_s : (n > 1 ? u"Post all"_s : u"Post"_s);
  // Whichever of the two buttons this layout lacks is null and skipped.
  for (QPushButton *b : {postPill, pagePost}) {
    if (!b) continue;
    b->setText(isPosting ? u"…"_s : postText);
    b->setAccessibleName(isPosting ? u"Posting"_s : postText);
    b->setEnabled(canPost());
  }
  if (closeButton) closeButton->setEnabled(!isPosting);
  if (addPartButton) {
    addPartButton->setVisible(canAddPart());
    addPartButton->setEnabled(!isPosting);
  }
}

void FeedComposer::toggleFormatting() {
  showFormatting = !showFormatting;
  refresh();
}

// ---- posting as a business ----

qint64 FeedComposer::priceKobo() const { return price ? feedcomposer::priceKoboOf(price->text()) : 0; }

// Starts the watch that fills the list of businesses a person can post as. An earlier watch is
// cancelled first, even when a quote or an edit then stops here, so that two never report at once.
void FeedComposer::loadBusinesses() {
  memberships.cancel();
  if (quoting() || editing()) return;
  BusinessTeamService team;
  auto ids = [](const QList<BusinessMember> &list) {
    QList<QString> out;
    for (const BusinessMember &m : list) out << m.businessId;
    return out;
  };
  // The cached memberships are applied before the live ones arrive, so the choice can appear
  // without waiting for the network.
  const QList<BusinessMember> cached = team.cachedActiveMemberships();
  if (!cached.isEmpty()) kit::detach(applyMemberships(ids(cached)), u"FeedComposer.memberships"_s);
  // Each report replaces the previous set. An error in the stream is ignored, which leaves the
  // businesses already listed in place.
  memberships = team.watchActiveMemberships().listen(
      this, [this, ids](const QList<BusinessMember> &list) {
        kit::detach(applyMemberships(ids(list)), u"FeedComposer.memberships"_s);
      },
      [](std::exception_ptr) {});
}

// Turns membership ids into the businesses offered in the menu, keeping those that are also in the
// verified list. The result is built apart and assigned at the end, so the menu never sees a
// half-filled list.
kit::Task<void> FeedComposer::applyMemberships(QList<QString> businessIds) {
  kit::Alive alive(this);
  // Calls can overlap while the directory loads. If the cached call is round 1 and the live one
  // round 2, round 1 finds the counter at 2 when it resumes and drops its result, even if it
  // finishes last.
  const int round = ++membershipRound;
  // No memberships needs no directory. The round was counted before this, so an older load still
  // under way cannot bring the businesses back.
  if (businessIds.isEmpty()) {
    if (!businesses.isEmpty()) {
      businesses.clear();
      refresh();
    }
    co_return;
  }
  QList<FeedPostableBusiness> found;
  try {
    BusinessDirectoryService directory;
    auto reading = directory.loadVerifiedBusinesses();
    const QList<PayableBusiness> verified = co_await reading;
    // Matched by id: a business's name proves nothing.
    for (const QString &id : businessIds)
      for (const PayableBusiness &b : verified)
        if (b.id == id) found << FeedPostableBusiness{b.id, b.businessName};
  } catch (...) {
    co_return;  // what was known stays
  }
  // The alive test has to come first: membershipRound is a member and may not be read once the
  // composer is gone.
  if (!alive || round != membershipRound) co_return;
  businesses = found;
  refresh();
}

// Switches between posting as oneself, with an empty id, and as a business. Going back to oneself
// clears the price, which belongs to a business post; choosing a business folds a thread into one
// part.
void FeedComposer::selectBusiness(const QString &id) {
  chosenBusinessId = id;
  if (id.isEmpty()) {
    price->clear();
  } else if (parts.size() >= 2) {
    // The texts are merged before parts are removed, as their fields go with them. Removal runs
    // from the last part down, so the first keeps its place and receives the result: "Hello " and
    // "World" become "Hello", a blank line and "World".
    const QString merged = feedcomposer::mergedForBusiness(texts());
    while (parts.size() > 1) removePart(int(parts.size()) - 1);
    parts.front()->field->setPlainText(merged);
  }
  refresh();
}

// ---- media ----

void FeedComposer::removePicture(int i) {
  // The index was fixed when the tile was made, so it is checked against the list as it is now.
  if (i < 0 || i >= pictures.size()) return;
  pictures.removeAt(i);
  refresh();
}

void FeedComposer::removeVideo() {
  video.reset();
  refresh();
}

// Adds chosen pictures up to a total of four. Files are read whole into memory, and the list
// changes only after the reading has succeeded, so a failure leaves the earlier pictures as they
// were.
kit::Task<void> FeedComposer::pickImages() {
  if (pictures.size() >= 4) co_return;
  kit::Alive alive(this);
  try {
    const auto &dialogs = AppCloud::platform().fileDialogs;
    // Thrown to reach the handler at the end, so a platform without a file dialog is reported in
    // the same way as a file that fails to open.
    if (!dialogs) throw kit::UserError(u"Could not open your pictures."_s);
    kit::OpenFileOptions options;
    options.title = u"Add pictures"_s;
    options.multiple = true;
    options.filters = {kit::FileFilter{u"Pictures"_s, {u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s, u"gif"_s, u"heic"_s}}};
    const QStringList chosen = dialogs->openFiles(options);
    // The composer may have been closed while the dialog was open, so this comes before any member
    // is used.
    if (!alive) co_return;
    if (chosen.isEmpty()) {
      refocusLast();
      co_return;
    }
    // With three pictures attached and four chosen, room is 1: the first is added and the message
    // says "Added 1 of 4".
    const int room = 4 - int(pictures.size());
    const QStringList kept = chosen.mid(0, room);
    // Runs on a worker thread so that large files do not freeze typing. The paths are captured by
    // value and no member is touched there. One file that does not open gives up the whole batch.
    QFuture<std::optional<QList<QByteArray>>> reading = QtConcurrent::run([kept] {
      QList<QByteArray> out;
      for (const QString &path : kept) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return std::optional<QList<QByteArray>>();
        out << f.readAll();
      }
      return std::optional<QList<QByteArray>>(out);
    });
    co_await qCoro(reading).waitForFinished();
    const std::optional<QList<QByteArray>> bytes = reading.result();
    // The result is held in a local, so it can be fetched before this check; pictures and the
    // widgets cannot.
    if (!alive) co_return;
    if (!bytes) throw kit::UserError(u"Could not open your pictures."_s);
    pictures.append(*bytes);
    refresh();
    refocusLast();
    if (chosen.size() > room)
      if (kit::SnackBars *bars = kit::SnackBars::of(this))
        bars->show(kit::SnackBarData{
            .text = u"Added %1 of %2. A post takes up to 4 pictures."_s.arg(room).arg(chosen.size())});
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (!alive) co_return;
    ErrorHandler::show(this, error, ShowOptions{.message = u"Could not open your pictures."_s});
  }
}

// Attaches one video by its path, without reading it into memory, and replaces any pictures. The
// draft's media stay untouched until the new video is fully described.
kit::Task<void> FeedComposer::pickVideo() {
  if (isPosting) co_return;
  kit::Alive alive(this);
  try {
    const auto &dialogs = AppCloud::platform().fileDialogs;
    if (!dialogs) co_return;
    kit::OpenFileOptions options;
    options.title = u"Add a video"_s;
    options.filters = {kit::FileFilter{u"Videos"_s, {u"mp4"_s, u"mov"_s, u"m4v"_s, u"webm"_s, u"mkv"_s}}};
    const QStringList chosen = dialogs->openFiles(options);
    if (!alive || chosen.isEmpty()) co_return;
    const QString path = chosen.front();
    qint64 ms = 0;
    // The length is only for the label, so a failure or a wait beyond 8 seconds is caught here and
    // becomes 0. Without this inner block an unreadable length would stop the video from being
    // attached.
    try {
      auto reading = kit::videoCompressor().durationMs(path);
      auto measuring = kit::withTimeout(std::move(reading), 8s);
      const std::optional<qint64> d = co_await measuring;
      ms = d.value_or(0);
    } catch (...) {
      ms = 0;
    }
    if (!alive) co_return;
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    FeedPendingVideo picked;
    picked.path = path;
    // A file that is not recognised as video still gets a video type, so the content type of a
    // pending video begins with "video/".
    picked.contentType = type.startsWith(u"video/"_s) ? type : u"video/mp4"_s;
    picked.extension = feedcomposer::videoExtensionOf(QFileInfo(path).fileName());
    picked.durationMs = ms;
    video = picked;
    // Pictures and a video cannot share a post, so the newer choice wins. An earlier refusal is
    // cleared too, as it may concern media that are now gone.
    pictures.clear();
    errorText.clear();
    refresh();
  } catch (const std::exception &e) {
    if (!alive) co_return;
    // The message goes to the refusal label under the text, where it stays until errorText
    // changes. The "Exception: " prefix is taken out because people read this line.
    errorText = QString::fromUtf8(e.what()).replace(u"Exception: "_s, QString());
    refresh();
  }
}
