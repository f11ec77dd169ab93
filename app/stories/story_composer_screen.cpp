/*
 * Builds the page where a user composes a status, sees it on a card and posts it. Clicks and
 * typing change the screen's state (media bytes, font, alignment, background, repost choice), and
 * refresh() pushes that state into the widgets. Photo or video bytes put the page in media mode,
 * which swaps the large text field for the caption; both hold the same words, and the syncing flag
 * stops them answering each other. The preview paints from the screen's state and hands its
 * resizes back so the fields can be placed. Picking and posting are coroutines that check the
 * screen still exists after waiting.
 */
#include "app/stories/story_composer_screen.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

#include "app/common/adlam/script_direction.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/text/text_field_controller.h"
#include "app/shell/navigation/destinations.h"
#include "app/stories/story_page_layout.h"
#include "kit/platform.h"
#include "kit/text.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"

using namespace Qt::StringLiterals;

namespace {

// Both limits count UTF-16 units, as QString::size() does, so an emoji outside the basic plane
// uses two.
constexpr int storyTextMax = 1000;
constexpr int storyCaptionMax = 150;

QString storyAlignIcon(Qt::Alignment a) {
  if (a & Qt::AlignLeft) return u"format_align_left"_s;
  if (a & Qt::AlignRight) return u"format_align_right"_s;
  return u"format_align_center"_s;
}

// Keeps a field within `max` characters, as typing past the limit would.
void storyCapLength(QPlainTextEdit *field, int max) {
  const QString t = field->toPlainText();
  if (t.size() <= max) return;
  // setPlainText() sends the field's caret to the start, so a cursor is put at the end of the kept
  // text and set back. Pasting 10 characters into a full 1000-character text drops the last 10 and
  // leaves the caret at 1000. A change reported by setPlainText() itself comes back with exactly
  // max characters and returns above.
  QTextCursor c = field->textCursor();
  field->setPlainText(t.left(max));
  c.setPosition(max);
  field->setTextCursor(c);
}

// The other field shows the same words, with its caret after them.
void storyMirror(QPlainTextEdit *field, const QString &text) {
  // Equal text is left alone, which keeps the caret and undo history of that field and raises no
  // further change.
  if (field->toPlainText() == text) return;
  field->setPlainText(text);
  field->moveCursor(QTextCursor::End);
}

QToolButton *storyToolButton(const QString &icon, const QString &tip, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setIcon(kit::Icons::icon(icon, Qt::white, 22));
  b->setIconSize(QSize(22, 22));
  b->setFixedSize(40, 40);
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(u"QToolButton { background: rgba(0, 0, 0, 102); border: none; border-radius: 20px; }"_s);
  return b;
}

// The status text field: its hint follows the text's alignment (the plain field draws it at the left
// whatever the alignment), and it tells how tall its text is so that it can sit centred on the card.
class StoryComposerField : public QPlainTextEdit {
 public:
  // The hint is painted by paintEvent() and never set as a placeholder, so the description makes
  // it known to assistive tools. this->hint is needed because the parameter of the same name has
  // already been moved from.
  StoryComposerField(QString hint, QWidget *parent) : QPlainTextEdit(parent), hint(std::move(hint)) {
    setAccessibleDescription(this->hint);
  }
  // Adds the laid-out height of each block, so wrapped lines count, to the document margin and
  // frame on both sides. The result depends on the field's current width and font, and is rounded
  // up so that a fraction of a pixel does not cut the last line.
  int contentHeight() const {
    qreal h = 2 * document()->documentMargin() + 2 * frameWidth();
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) h += blockBoundingRect(b).height();
    return int(std::ceil(h));
  }

 protected:
  void paintEvent(QPaintEvent *event) override {
    QPlainTextEdit::paintEvent(event);
    if (!document()->isEmpty()) return;
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.setFont(font());
    const int m = int(document()->documentMargin());
    // Only the horizontal part of the alignment is kept, because it is combined with AlignTop
    // below; a vertical flag left in would conflict with it. The document margin used as inset
    // puts the hint where the first typed line will stand.
    const Qt::Alignment across = document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask;
    p.drawText(viewport()->rect().adjusted(m, m, -m, -m), int(across | Qt::AlignTop) | Qt::TextWordWrap, hint);
  }

 private:
  QString hint;
};

}  // namespace

// The card that shows the status as it will look.
class StoryComposerPreview : public QWidget {
 public:
  // The owner pointer is separate from the Qt parent: the screen later moves this widget into a
  // column, while paintEvent() and resizeEvent() still need the screen. The column sits inside the
  // screen, so the pointer does not outlive it.
  explicit StoryComposerPreview(StoryComposerScreen *owner) : QWidget(owner), owner(owner) {
    setObjectName(u"storyComposerPreview"_s);
  }
  // A null image clears the picture. The mode does not follow from it: paintEvent() asks the owner
  // whether there is a photo or video.
  void setPicture(QImage image) {
    picture = std::move(image);
    update();
  }

 protected:
  void resizeEvent(QResizeEvent *event) override {
    QWidget::resizeEvent(event);
    owner->placeOnCard();
  }
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the shadow, whose largest ring reaches 6 px sideways, 3 px up and
    // 9 px down. placeOnCard() uses the same four numbers, so change both together or the fields
    // slip off the card. A 400 by 500 widget gives a 388 by 486 card.
    const QRectF card = QRectF(rect()).adjusted(6, 4, -6, -10);
    QPainterPath shape;
    shape.addRoundedRect(card, 20, 20);
    // A soft drop shadow under the card.
    for (int i = 1; i <= 6; ++i) {
      // Six faint shapes lie on top of each other, each 1 px larger than the last and shifted 3 px
      // down. Near the card all of them overlap and the shadow is darkest; at the outer edge only
      // the last one remains.
      QPainterPath halo;
      halo.addRoundedRect(card.adjusted(-i, -i + 3, i, i + 3), 20 + i, 20 + i);
      p.fillPath(halo, QColor(0, 0, 0, 10));
    }
    // Clipping rounds the corners of everything painted from here on. It has to follow the shadow,
    // which lies outside the shape and would be cut away.
    p.setClipPath(shape);
    const auto &bg = storyBackgroundPresets().at(owner->backgroundIndex());
    QLinearGradient g(card.topLeft(), card.bottomRight());
    g.setColorAt(0, bg.first);
    g.setColorAt(1, bg.second);
    p.fillRect(card, g);
    const bool media = owner->photo() || owner->video();
    // Black covers the gradient in media mode and forms the bars around a photo that does not have
    // the card's proportions.
    if (media) p.fillRect(card, Qt::black);
    if (owner->photo() && !picture.isNull()) {
      // The whole photo is shown, never cropped: on a 388 by 486 card a 1600 by 1200 photo becomes
      // 388 by 291, centred between black bars of about 97 px.
      const QSizeF s = QSizeF(picture.size()).scaled(card.size(), Qt::KeepAspectRatio);
      p.drawImage(QRectF(card.center() - QPointF(s.width() / 2, s.height() / 2), s), picture);
    } else if (owner->video()) {
      p.setPen(Qt::white);
      p.setFont(kit::Icons::font(72));
      p.drawText(card, Qt::AlignCenter, kit::Icons::glyph(u"play_circle_filled"_s));
    }
    if (media) {
      QLinearGradient fade(card.topLeft(), card.bottomLeft());
      // The upper 60% stays clear and the rest darkens towards the bottom, where the white caption
      // sits.
      fade.setColorAt(0.6, QColor(0, 0, 0, 0));
      fade.setColorAt(1, QColor(0, 0, 0, 138));
      p.fillRect(card, fade);
    }
  }

 private:
  StoryComposerScreen *owner;
  QImage picture;
};

// Builds the page from top to bottom: a fixed bar, then a scrolling column with the card, chips,
// swatches and repost choice. Resize events may arrive while this runs, which is why resizeEvent()
// and placeOnCard() test for parts that do not exist yet.
StoryComposerScreen::StoryComposerScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(u"StoryComposerScreen"_s);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);

  auto *page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  // The app bar: back, the title and the Post pill.
  auto *bar = new QWidget(this);
  bar->setFixedHeight(56);
  auto *barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(4, 0, 12, 0);
  auto *back = new QToolButton(bar);
  back->setObjectName(u"composerBack"_s);
  back->setIcon(kit::Icons::icon(u"arrow_back"_s, Qt::white, 24));
  back->setAutoRaise(true);
  back->setAccessibleName(u"Back"_s);
  // Leaves without a result, whereas a finished post closes the route with true. Outside a route
  // the click does nothing.
  connect(back, &QToolButton::clicked, this, [this] {
    if (kit::Route *route = kit::Route::of(this)) route->close();
  });
  barRow->addWidget(back);
  auto *title = new QLabel(u"Post status"_s, bar);
  QFont titleFont = title->font();
  titleFont.setPixelSize(20);
  titleFont.setWeight(QFont::Bold);
  title->setFont(titleFont);
  title->setStyleSheet(u"color: white;"_s);
  barRow->addWidget(title, 1);
  post = new QPushButton(bar);
  post->setObjectName(u"composerPost"_s);
  post->setCursor(Qt::PointingHandCursor);
  post->setMinimumHeight(36);
  post->setStyleSheet(u"QPushButton { background: #006D9C; color: white; border: none; border-radius: 18px;"
                      " padding: 0 18px; font-weight: 700; } QPushButton:disabled { background: #3a6f86; }"_s);
  // The ring and the word are child widgets laid out inside the button. Its own text stays empty,
  // so refreshPostButton() has to supply the accessible name.
  auto *postRow = new QHBoxLayout(post);
  postRow->setContentsMargins(16, 0, 16, 0);
  postRow->setSpacing(8);
  postRing = new kit::ProgressRing(post);
  postRing->setDiameter(16);
  postRing->setStrokeWidth(2);
  postRing->setColor(kit::ThemeColor(QColor(Qt::white)));
  postRing->hide();
  postText = new QLabel(u"Post"_s, post);
  postText->setStyleSheet(u"color: white; font-weight: 700; background: transparent;"_s);
  // Clicks on the word go through to the button beneath it.
  postText->setAttribute(Qt::WA_TransparentForMouseEvents);
  postRow->addWidget(postRing);
  postRow->addWidget(postText);
  connect(post, &QPushButton::clicked, this, [this] { kit::detach(postStatus(), u"StoryComposerScreen.post"_s); });
  barRow->addWidget(post);
  page->addWidget(bar);

  auto *scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(u"QScrollArea { background: black; } QScrollArea > QWidget > QWidget { background: black; }"_s);
  auto *holder = new QWidget;
  auto *centre = new QHBoxLayout(holder);
  centre->setContentsMargins(16, 8, 16, 24);
  auto *column = new QWidget(holder);
  column->setMaximumWidth(520);
  auto *col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(16);
  centre->addStretch(1);
  // With a stretch of 100 against 1 on each side, the column takes nearly the full width until it
  // reaches its 520 px maximum; after that the side stretches share the rest and keep it centred.
  centre->addWidget(column, 100);
  centre->addStretch(1);

  // 1. The preview card with its tools and its text or caption field.
  preview = new StoryComposerPreview(this);
  preview->setParent(column);
  col->addWidget(preview);
  // The tip is empty here because it names the current font; refresh() fills it in, along with the
  // accessible name.
  fontTool = storyToolButton(u"text_fields"_s, {}, preview);
  fontTool->setObjectName(u"composerFont"_s);
  connect(fontTool, &QToolButton::clicked, this, &StoryComposerScreen::nextFont);
  alignTool = storyToolButton(storyAlignIcon(align), u"Text alignment"_s, preview);
  alignTool->setObjectName(u"composerAlign"_s);
  connect(alignTool, &QToolButton::clicked, this, &StoryComposerScreen::nextAlignment);

  textEdit = new StoryComposerField(u"Start typing"_s, preview);
  textEdit->setObjectName(u"composerText"_s);
  textEdit->setFrameShape(QFrame::NoFrame);
  textEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  textEdit->setStyleSheet(u"QPlainTextEdit { background: transparent; color: white; border: none; }"_s);
  QPalette tp = textEdit->palette();
  // StoryComposerField::paintEvent() takes the colour of its hint from this palette role.
  tp.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 153));
  tp.setColor(QPalette::Text, Qt::white);
  textEdit->setPalette(tp);
  textController = new app::TextFieldController(textEdit, this);
  // The holder wraps the field, so placing and hiding are done on the holder, not on the field
  // itself.
  textHolder = new app::AutoDirection(textController, textEdit, preview);

  captionEdit = new QPlainTextEdit(preview);
  captionEdit->setObjectName(u"composerCaption"_s);
  captionEdit->setPlaceholderText(u"Add a caption"_s);
  captionEdit->setFrameShape(QFrame::NoFrame);
  captionEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  captionEdit->setStyleSheet(u"QPlainTextEdit { background: rgba(0, 0, 0, 102); color: white;"
                             " border: 1px solid rgba(255, 255, 255, 46); border-radius: 20px; padding: 6px 10px; }"_s);
  QPalette cp = captionEdit->palette();
  cp.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 179));
  cp.setColor(QPalette::Text, Qt::white);
  captionEdit->setPalette(cp);
  captionController = new app::TextFieldController(captionEdit, this);
  captionHolder = new app::AutoDirection(captionController, captionEdit, preview);
  captionHolder->hide();

  // While syncing is set the change comes from the other field's mirror and is ignored; without
  // that test the two fields would keep calling each other. The text is read again from the field,
  // not taken from t, because the cap may just have shortened it.
  connect(textController, &app::TextFieldController::valueChanged, this, [this](const QString &t) {
    if (syncing) return;
    storyCapLength(textEdit, storyTextMax);
    onTextChanged(textEdit->toPlainText());
    placeOnCard();  // the text grows from the card's middle
    Q_UNUSED(t)
  });
  connect(captionController, &app::TextFieldController::valueChanged, this, [this](const QString &t) {
    if (syncing) return;
    storyCapLength(captionEdit, storyCaptionMax);
    onTextChanged(captionEdit->toPlainText());
    Q_UNUSED(t)
  });

  // 2. The media chips.
  auto *chipRow = new QHBoxLayout;
  chipRow->setSpacing(8);
  chipRow->addStretch(1);
  // The order matters: the connections below reach the chips by index, from 0 for Photo to 3 for
  // Text only.
  const std::pair<QString, QString> chipSpecs[] = {{u"photo_library"_s, u"Photo"_s},
                                                  {u"videocam"_s, u"Record"_s},
                                                  {u"video_library"_s, u"Gallery video"_s},
                                                  {u"text_fields"_s, u"Text only"_s}};
  for (const auto &[icon, label] : chipSpecs) {
    auto *c = new QPushButton(kit::Icons::icon(icon, Qt::white, 18), label, column);
    c->setObjectName(u"composerChip"_s);
    c->setCursor(Qt::PointingHandCursor);
    c->setStyleSheet(u"QPushButton { background: rgba(255, 255, 255, 30); color: white; font-weight: 700;"
                     " border: 1px solid rgba(255, 255, 255, 40); border-radius: 16px; padding: 7px 12px; }"_s);
    chipRow->addWidget(c);
    chips << c;
  }
  chipRow->addStretch(1);
  col->addLayout(chipRow);
  connect(chips[0], &QAbstractButton::clicked, this, [this] { kit::detach(pickImage(), u"StoryComposerScreen.pickImage"_s); });
  // The desktop has no camera capture: recording picks a video as the gallery does.
  connect(chips[1], &QAbstractButton::clicked, this, [this] { kit::detach(pickVideo(), u"StoryComposerScreen.recordVideo"_s); });
  connect(chips[2], &QAbstractButton::clicked, this, [this] { kit::detach(pickVideo(), u"StoryComposerScreen.pickVideo"_s); });
  connect(chips[3], &QAbstractButton::clicked, this, &StoryComposerScreen::textOnly);

  // 3. The backgrounds.
  auto *heading = new QLabel(u"Background"_s, column);
  heading->setStyleSheet(u"color: white; font-weight: 700;"_s);
  col->addWidget(heading);
  auto *swatchScroll = new QScrollArea(column);
  swatchScroll->setFrameShape(QFrame::NoFrame);
  swatchScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  swatchScroll->setFixedHeight(62);
  swatchScroll->setWidgetResizable(true);
  auto *swatchHolder = new QWidget;
  auto *swatchRow = new QHBoxLayout(swatchHolder);
  swatchRow->setContentsMargins(4, 4, 4, 4);
  swatchRow->setSpacing(10);
  const auto &presets = storyBackgroundPresets();
  for (int i = 0; i < presets.size(); ++i) {
    auto *s = new QToolButton(swatchHolder);
    s->setObjectName(u"composerSwatch"_s);
    s->setCheckable(true);
    s->setFixedSize(44, 44);
    s->setCursor(Qt::PointingHandCursor);
    s->setAccessibleName(u"Status background option %1"_s.arg(i + 1));
    // The index is captured by value, since i changes with the loop. A click also toggles the
    // button's own check mark, and the refresh() behind selectBackground() sets it right again, so
    // clicking the chosen swatch leaves it chosen.
    connect(s, &QToolButton::clicked, this, [this, i] { selectBackground(i); });
    swatchRow->addWidget(s);
    swatchButtons << s;
  }
  swatchRow->addStretch(1);
  swatchScroll->setWidget(swatchHolder);
  col->addWidget(swatchScroll);

  // 4. Reposting.
  repostToggle = new QCheckBox(u"Let others repost this"_s, column);
  repostToggle->setObjectName(u"composerAllowRepost"_s);
  // The initial state is set before the signal is connected. The other way round, it could run
  // refresh() while repostNote does not exist yet.
  repostToggle->setChecked(repostAllowed);
  repostToggle->setStyleSheet(u"QCheckBox { color: white; font-weight: 700; }"_s);
  connect(repostToggle, &QCheckBox::toggled, this, [this](bool on) {
    repostAllowed = on;
    refresh();
  });
  col->addWidget(repostToggle);
  repostNote = new QLabel(column);
  repostNote->setWordWrap(true);
  repostNote->setStyleSheet(u"color: rgba(255, 255, 255, 179);"_s);
  col->addWidget(repostNote);
  col->addStretch(1);

  scroll->setWidget(holder);
  page->addWidget(scroll, 1);
  // Must stay last, as refresh() reaches into the tools, fields, swatches, note and Post button
  // without testing for them.
  refresh();
}

StoryComposerScreen::~StoryComposerScreen() = default;

void StoryComposerScreen::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Focus goes to the text only on the first show; when the page is shown again it stays where the
  // user left it.
  if (focusedOnce) return;
  focusedOnce = true;
  textEdit->setFocus();
}

// The card's height follows the screen's within fixed bounds: a height of 800 gives 542, 500 would
// give 242 and is raised to 260, and 1000 would give 742 and is lowered to 620.
int StoryComposerScreen::previewHeightFor(int screenHeight) { return std::clamp(screenHeight - 56 - 202, 260, 620); }

// Reads the field that belongs to the current mode, which is the one on show.
QString StoryComposerScreen::text() const {
  return (photoBytes || videoBytes ? captionEdit : textEdit)->toPlainText();
}

// Finds a chip by its exact label; null when none matches.
QAbstractButton *StoryComposerScreen::chip(const QString &label) const {
  for (QAbstractButton *c : chips)
    if (c->text() == label) return c;
  return nullptr;
}

QString StoryComposerScreen::postLabel() const { return postText->text(); }

void StoryComposerScreen::onTextChanged(const QString &typed) {
  // One text behind both fields: the caption is the text, and back.
  syncing = true;
  // The target is the hidden field. syncing is held only around this write, so the change it
  // causes is dropped by the handlers in the constructor.
  storyMirror((photoBytes || videoBytes) ? textEdit : captionEdit, typed);
  syncing = false;
  refresh();
}

void StoryComposerScreen::nextFont() {
  fontIndex = (fontIndex + 1) % int(storyFontPresets().size());
  refresh();
}

void StoryComposerScreen::nextAlignment() {
  // The cycle is centre, right, left and back to centre.
  if (align & Qt::AlignHCenter) align = Qt::AlignRight;
  else if (align & Qt::AlignRight) align = Qt::AlignLeft;
  else align = Qt::AlignHCenter;
  refresh();
}

void StoryComposerScreen::selectBackground(int index) {
  // An index out of range changes nothing. This check keeps background valid for the
  // unguarded-looking lookups by index in the preview and in postStatus().
  if (index < 0 || index >= storyBackgroundPresets().size()) return;
  background = index;
  refresh();
}

void StoryComposerScreen::textOnly() {
  // The bytes go first, because showMediaMode() reads them to decide which field to show.
  photoBytes.reset();
  videoBytes.reset();
  preview->setPicture({});
  showMediaMode();
  refresh();
  textEdit->setFocus();
}

void StoryComposerScreen::showMediaMode() {
  const bool media = photoBytes || videoBytes;
  // The text goes with the mode: the caption field shows the same words.
  syncing = true;
  // The words come from the field of the mode being left. When one photo or video replaces
  // another, both fields already hold the same words and the copy has no effect.
  const QString words = (media ? textEdit : captionEdit)->toPlainText();
  storyMirror(media ? captionEdit : textEdit, words);
  syncing = false;
  textHolder->setVisible(!media);
  captionHolder->setVisible(media);
  // No real resize happened; the null event asks for the height and placement to be worked out
  // again.
  resizeEvent(nullptr);
}

// Brings the widgets in line with the state. It can be called at any time after construction and
// as often as needed, so a method that changes state ends by calling it instead of updating
// widgets one by one.
void StoryComposerScreen::refresh() {
  const QString fontId = storyFontPresets().at(fontIndex).id;
  fontTool->setToolTip(storyFontPresetById(fontId).label + u" font"_s);
  fontTool->setAccessibleName(fontTool->toolTip());
  alignTool->setIcon(kit::Icons::icon(storyAlignIcon(align), Qt::white, 22));

  const QString words = textEdit->toPlainText();
  // The style is asked for with the words themselves, so the font may change as the text does;
  // this is why typing also leads here. Setting a font lays the text out again, hence the
  // comparison first.
  const QFont big = statusTextStyle(fontId, words, 32, Qt::white).font();
  if (textEdit->font() != big) textEdit->setFont(big);
  // The caption keeps its size whatever its length.
  const QFont small = statusTextStyle(fontId, QString(), 18, Qt::white).font();
  if (captionEdit->font() != small) captionEdit->setFont(small);
  for (QPlainTextEdit *field : {textEdit, captionEdit}) {
    // The alignment goes into the document's default option, so it applies to the whole text,
    // including what is typed later.
    QTextOption option = field->document()->defaultTextOption();
    if (option.alignment() != align) {
      option.setAlignment(align);
      field->document()->setDefaultTextOption(option);
    }
  }
  for (int i = 0; i < swatchButtons.size(); ++i) {
    // Swatches were created in preset order, so the same index serves both lists.
    const auto &bg = storyBackgroundPresets().at(i);
    const bool chosen = i == background;
    swatchButtons[i]->setChecked(chosen);
    swatchButtons[i]->setText(chosen ? u"✓"_s : QString());
    swatchButtons[i]->setStyleSheet(
        u"QToolButton { border-radius: 22px; color: white; font-weight: 900; font-size: 18px;"
        " background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2); border: %3; }"_s
            .arg(bg.first.name(), bg.second.name(),
                 chosen ? u"3px solid "_s + kit::theme().colors.primary.name() : u"1px solid rgba(255,255,255,60)"_s));
  }
  repostNote->setText(repostAllowed
                          ? u"Anyone can share this to their own status. You stay credited, and you will see the count here."_s
                          : u"Only you can post this. Nobody can republish it under their own name."_s);
  refreshPostButton();
  placeOnCard();  // the text's size may have changed with the font
  preview->update();
}

void StoryComposerScreen::refreshPostButton() {
  // Idle, the button reads Post. While posting it is disabled and shows the ring, alone when there
  // is no progress sentence and beside the sentence when there is one.
  post->setEnabled(!isPosting);
  postRing->setVisible(isPosting);
  postText->setText(isPosting ? progress.value_or(QString()) : u"Post"_s);
  postText->setVisible(!isPosting || progress.has_value());
  post->setAccessibleName(isPosting ? u"Posting"_s : u"Post"_s);
}

void StoryComposerScreen::resizeEvent(QResizeEvent *event) {
  // showMediaMode() passes null, which must not reach the base class.
  if (event) QWidget::resizeEvent(event);
  if (!preview) return;
  const QWidget *top = window();
  // The height comes from the window, not from this widget. A new height makes the preview resize
  // and place its fields, but an unchanged one does not, so placeOnCard() is also called directly.
  preview->setFixedHeight(previewHeightFor(top ? top->height() : height()));
  placeOnCard();
}

// The card gets its width from the screen's layout after the screen's own resize: placed on the card's.
void StoryComposerScreen::placeOnCard() {
  // captionHolder is the last part of the card to be built, so once it exists the tools and the
  // text holder do too.
  if (!preview || !captionHolder) return;  // not built yet
  const QRect card = preview->rect().adjusted(6, 4, -6, -10);
  // Both tools stand 12 px from the top. The alignment tool keeps 12 px from the right edge, and
  // the font tool is 48 px further left: one 40 px button and a gap of 8.
  fontTool->move(card.right() - 40 - 12 - 48, card.top() + 12);
  alignTool->move(card.right() - 40 - 12, card.top() + 12);
  const int side = 20;
  // The text area starts 64 px down, which clears the tools: they end at 12 + 40 = 52.
  const QRect room(card.left() + side, card.top() + 64, card.width() - 2 * side, card.height() - 64 - side);
  // Text taller than the area is held to its height and scrolls inside the field. The cast relies
  // on the constructor having made textEdit a StoryComposerField.
  const int tall = std::min(room.height(), static_cast<StoryComposerField *>(textEdit)->contentHeight());
  // Centres the text on the card, then keeps it inside the area. On a 486 px card starting at 4,
  // the centre is 246 and the area runs from 68 for 402 px: text 100 tall starts at 196, while
  // text 402 tall would start at 45 and is moved to 68. The + 1 is there because QRect::bottom()
  // is the last row inside. As tall never exceeds the area, the upper bound cannot fall below the
  // lower one, which std::clamp requires.
  const int top = std::clamp(card.center().y() - tall / 2, room.top(), room.bottom() + 1 - tall);
  textHolder->setGeometry(room.left(), top, room.width(), tall);
  // Room for three lines plus 20 px: with a line spacing of 24 the caption is 92 px high, 12 px
  // above the card's bottom edge.
  const int captionHeight = 3 * QFontMetrics(captionEdit->font()).lineSpacing() + 20;
  captionHolder->setGeometry(card.left() + 12, card.bottom() - 12 - captionHeight, card.width() - 24, captionHeight);
}

// Gives the path and contents of the chosen file. An empty result means there is no file dialog or
// nothing was chosen, which callers treat as no change; a file that cannot be opened throws
// instead.
kit::Task<std::optional<std::pair<QString, QByteArray>>> StoryComposerScreen::pickFile(bool video) {
  const auto &dialogs = AppCloud::platform().fileDialogs;
  if (!dialogs) co_return std::nullopt;
  kit::OpenFileOptions options;
  options.title = video ? u"Choose a video"_s : u"Choose a photo"_s;
  options.filters = {video ? kit::FileFilter{u"Videos"_s, {u"mp4"_s, u"mov"_s, u"m4v"_s, u"webm"_s, u"mkv"_s, u"3gp"_s}}
                           : kit::FileFilter{u"Pictures"_s, {u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s, u"gif"_s, u"heic"_s}}};
  const QStringList chosen = dialogs->openFiles(options);
  if (chosen.isEmpty()) co_return std::nullopt;
  const QString path = chosen.front();
  // The file is read on a worker thread, so a large video does not freeze the window. The lambda
  // owns a copy of the path and touches nothing of the screen.
  QFuture<std::optional<QByteArray>> reading = QtConcurrent::run([path] {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::optional<QByteArray>();
    return std::optional<QByteArray>(f.readAll());
  });
  co_await qCoro(reading).waitForFinished();
  // The reading has finished by now, so result() returns without blocking.
  const std::optional<QByteArray> bytes = reading.result();
  if (!bytes) throw kit::UserError(u"Could not open that file."_s);
  co_return std::make_pair(path, *bytes);
}

kit::Task<void> StoryComposerScreen::pickImage() {
  kit::Alive alive(this);
  try {
    auto picking = pickFile(false);
    const std::optional<std::pair<QString, QByteArray>> picked = co_await picking;
    // The screen may have been closed during the wait, so alive is tested before any member is
    // touched. A cancelled dialog leaves the current media as it was.
    if (!alive || !picked) co_return;
    photoBytes = picked->second;
    // Photo and video exclude each other: setting one clears the other.
    videoBytes.reset();
    // A picture Qt cannot decode gives a null image, and the card then stays black although the
    // bytes are kept.
    preview->setPicture(QImage::fromData(picked->second));
    showMediaMode();
    refresh();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (alive) ErrorHandler::show(this, error);
  }
}

kit::Task<void> StoryComposerScreen::pickVideo() {
  kit::Alive alive(this);
  try {
    auto picking = pickFile(true);
    const std::optional<std::pair<QString, QByteArray>> picked = co_await picking;
    if (!alive || !picked) co_return;
    videoBytes = picked->second;
    photoBytes.reset();
    preview->setPicture({});
    const QMimeType type = QMimeDatabase().mimeTypeForFile(picked->first);
    // A file whose type is unknown gets the database's default type, which says nothing about
    // video, so video/mp4 is used instead. A recognised WebM file keeps video/webm.
    videoMime = type.isValid() && !type.isDefault() ? type.name() : u"video/mp4"_s;
    videoExt = story::extensionFromName(QFileInfo(picked->first).fileName());
    showMediaMode();
    refresh();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (alive) ErrorHandler::show(this, error);
  }
}

kit::Task<void> StoryComposerScreen::postStatus() {
  // One post at a time: isPosting is set before the first wait, so a second call returns here.
  if (isPosting) co_return;
  kit::Alive alive(this);
  isPosting = true;
  // Only a video starts with a sentence; otherwise the ring stands alone until onProgress delivers
  // one.
  progress = videoBytes ? std::optional<QString>(u"Preparing video…"_s) : std::nullopt;
  refreshPostButton();
  // The post keeps the values it started with, whatever is picked meanwhile.
  const auto &bg = storyBackgroundPresets().at(background);
  StoryDraft draft;
  draft.allowRepost = repostAllowed;
  draft.backgroundColor = storyColorKey(bg.first);
  draft.backgroundColor2 = storyColorKey(bg.second);
  draft.fontStyle = storyFontPresets().at(fontIndex).id;
  draft.imageBytes = photoBytes;
  // The service holds this callback and may call it after the screen has gone; the guarded pointer
  // is then null and the sentence is dropped.
  QPointer<StoryComposerScreen> self(this);
  draft.onProgress = [self](const QString &sentence) {
    if (!self) return;
    self->progress = sentence;
    self->refreshPostButton();
  };
  draft.text = text();
  // Whatever is neither left nor right is stored as center, matching the fallback in
  // storyAlignIcon().
  draft.textAlign = align & Qt::AlignLeft ? u"left"_s : align & Qt::AlignRight ? u"right"_s : u"center"_s;
  draft.videoBytes = videoBytes;
  draft.videoContentType = videoMime;
  draft.videoExtension = videoExt;
  std::exception_ptr error;
  try {
    auto posting = service.createStory(std::move(draft));
    co_await posting;
  } catch (...) {
    // The error is kept and handled after the block, so success and failure share the one alive
    // test below.
    error = std::current_exception();
  }
  if (!alive) co_return;
  if (!error) {
    if (kit::Route *route = kit::Route::of(this)) {
      // The result true tells the opener that a status was posted. isPosting stays set, so the
      // closing page cannot start another post.
      route->close(kit::Value(true));
      co_return;
    }
  } else {
    ErrorHandler::show(this, error);
  }
  // Reached after a failure, or after success outside a route. The words and media are untouched,
  // so the user can press Post again.
  isPosting = false;
  progress.reset();
  refreshPostButton();
}

namespace {
// The constant exists for its initialiser, which registers the page during static initialisation.
// The factory makes a new screen without a parent on each call.
[[maybe_unused]] const bool storyComposerDestination =
    Destinations::add(destination::storyComposer, [] { return new StoryComposerScreen; });
}  // namespace
