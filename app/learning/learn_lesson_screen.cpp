/*
 * Shows one lesson of a list as a scrolling page with its video, screen pictures and article, and
 * a "your turn" card and a bar of buttons that follow the learner's state. Markdown, video
 * address, pictures and action all come from the lesson at page.position, and moving to a
 * neighbour replaces the whole route instead of refilling this one. Flags such as read, opening
 * and checking are set first, and then refreshLook() redraws the card and the main button from
 * them. Work with the service runs in detached coroutines, which watch the screen through a
 * QPointer because it can close while they wait.
 */
#include "app/learning/learn_lesson_screen.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QVBoxLayout>

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/media/app_network_image.h"
#include "app/common/media/fitted_video.h"
#include "app/common/media/video_playback_controls.h"
#include "app/common/page_header.h"
#include "app/learning/learn_ui.h"
#include "kit/clock.h"
#include "kit/media.h"
#include "kit/platform.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// The bool exists only so that its initialiser runs at start-up and registers the page under
// learnLesson; nothing reads the value.
[[maybe_unused]] const bool learnLessonScreenDestination = Destinations::add<destination::LearnLessonPage>(
    destination::learnLesson, [](const destination::LearnLessonPage &p) { return new LearnLessonScreen(p); });

// Sets the alpha outright instead of scaling the one the colour already has, so a half-transparent
// colour passed with 0.22 comes back at 0.22. The colour is taken by value, so the caller's own is
// untouched.
QColor learnLessonFaded(QColor c, double a) {
  c.setAlphaF(float(a));
  return c;
}

// The label is made without a parent; the layout it is added to adopts it. The colour is written
// as HexArgb because the plain form of name() would drop the alpha of a faded colour.
QLabel *learnLessonText(const QString &text, int px, int weight, const QColor &colour) {
  auto *label = new QLabel(text);
  QFont f = label->font();
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  label->setFont(f);
  label->setWordWrap(true);
  label->setStyleSheet(u"color: %1; background: transparent; border: none;"_s.arg(colour.name(QColor::HexArgb)));
  return label;
}

// One bar per lesson: bright up to the one shown, faint after it.
class LearnLessonDots : public QWidget {
 public:
  LearnLessonDots(int count, int position, const QColor &colour) : count(count), position(position), colour(colour) {
    setFixedHeight(4);
    setObjectName(u"learnLessonDots"_s);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    // Guards the division below, which would otherwise divide by zero for an empty lesson list.
    if (count <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal gap = 4;
    // The gaps are taken off first and the rest is shared equally. Five lessons across 316 pixels
    // leave 300 after four gaps of 4, so each bar is 60 wide, the bars start at 0, 64, 128, 192
    // and 256, and the last one ends exactly at the edge.
    const qreal w = (width() - gap * (count - 1)) / count;
    for (int i = 0; i < count; ++i) {
      p.setPen(Qt::NoPen);
      p.setBrush(i <= position ? colour : learnLessonFaded(colour, 0.22));
      p.drawRoundedRect(QRectF(i * (w + gap), 0, w, height()), 2, 2);
    }
  }

 private:
  int count;
  int position;
  QColor colour;
};

// The written article: markdown, selectable, links not followed, in the lesson's colour.
class LearnLessonArticle : public QTextEdit {
 public:
  // The markdown is parsed once, then the finished document is walked block by block to restyle
  // it. The styling has to come after setMarkdown(), which replaces the whole content and its
  // formats. Both scroll bars are off because the widget grows to its full text in resizeEvent()
  // and the page around it does the scrolling.
  LearnLessonArticle(const QString &markdown, const QColor &colour) {
    setObjectName(u"learnArticle"_s);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(u"QTextEdit { background: transparent; }"_s);
    const kit::ColorScheme &c = kit::theme().colors;
    QTextDocument *doc = document();
    doc->setMarkdown(markdown);
    QTextCursor cursor(doc);
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
      cursor.setPosition(block.position());
      // This is a copy: the line height, quote fill and margin set on it reach the document only
      // through setBlockFormat() further down.
      QTextBlockFormat format = block.blockFormat();
      format.setLineHeight(160, QTextBlockFormat::ProportionalHeight);
      if (format.headingLevel() == 2 || format.headingLevel() == 3) {
        cursor.select(QTextCursor::BlockUnderCursor);
        QTextCharFormat heading;
        heading.setFontWeight(QFont::Bold);
        cursor.mergeCharFormat(heading);
        // BlockUnderCursor also takes in the separator before the block, so the selection touches
        // the previous paragraph. It must be dropped before setBlockFormat(), which applies to
        // every block in the selection and would give that paragraph the heading's format.
        cursor.clearSelection();
      }
      if (format.hasProperty(QTextFormat::BlockQuoteLevel) && format.intProperty(QTextFormat::BlockQuoteLevel) > 0) {
        // A quoted block is a callout: a light fill of the colour, set in from the edge.
        format.setBackground(learnLessonFaded(colour, 0.08));
        format.setLeftMargin(12);
      }
      cursor.setBlockFormat(format);
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        // Text of DemiBold weight or heavier gets the primary colour. Level 2 and 3 headings were
        // made bold just above, so they are tinted along with the bold words inside paragraphs.
        if (!fragment.isValid() || fragment.charFormat().fontWeight() < QFont::DemiBold) continue;
        QTextCursor bold(doc);
        bold.setPosition(fragment.position());
        bold.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
        // Only the foreground is set here, and merging leaves the other properties alone, so the
        // words keep their weight and size.
        QTextCharFormat tint;
        tint.setForeground(c.primary);
        bold.mergeCharFormat(tint);
      }
      if (QTextList *list = block.textList()) {
        QTextListFormat lf = list->format();
        // The colour sits on the list's format, which its items share, so every further item of
        // the same list just sets the same value again.
        lf.setProperty(QTextFormat::ForegroundBrush, QBrush(colour));
        list->setFormat(lf);
      }
    }
    // Links stay words: nothing here opens an address.
    QTextCursor all(doc);
    all.select(QTextCursor::Document);
    QTextCharFormat plain;
    plain.setAnchor(false);
    plain.setAnchorHref(QString());
    all.mergeCharFormat(plain);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QString plainText() const { return toPlainText(); }

 protected:
  // Wraps the text to the current width and then fixes the height to what it needs, plus 8 pixels
  // to spare. Fixing the height causes another resize event; the comparison with height() ends
  // that loop once the two agree.
  void resizeEvent(QResizeEvent *event) override {
    QTextEdit::resizeEvent(event);
    document()->setTextWidth(viewport()->width());
    const int h = int(document()->size().height()) + 8;
    if (height() != h) setFixedHeight(h);
  }
};

// The lesson's video: nothing plays until the learner taps; a video that cannot play says so.
class LearnLessonVideo : public QFrame {
 public:
  // A small state machine: invite, then preparing, then ready or failed, with a retry leading from
  // failed back to preparing. Each state empties the one column and fills it with its own widgets.
  explicit LearnLessonVideo(QString url) : address(std::move(url)) {
    setObjectName(u"learnLessonVideo"_s);
    setStyleSheet(u"QFrame#learnLessonVideo { border-radius: 16px; background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
                  u" stop:0 #007AAE, stop:1 #004A6E); } QFrame#learnLessonVideo QLabel { color: white; background: transparent; }"_s);
    column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    showInvite();
  }
  // Uses 16:9 until the player reports a real picture size, then that size's proportions: 640 wide
  // gives 360 at first, while a 1080 by 1920 video at 400 wide gives 711. Multiplying before
  // dividing keeps the integer result from collapsing, and isEmpty() also rules out a zero width
  // as divisor.
  int heightForWidth(int w) const override {
    const QSize s = player ? player->size() : QSize();
    return s.isEmpty() ? w * 9 / 16 : w * s.height() / s.width();
  }
  bool hasHeightForWidth() const override { return true; }

 protected:
  // A tap starts loading from the invitation and toggles play and pause once ready. While
  // preparing or failed it does nothing, so a second tap cannot start a second load; after a
  // failure only the retry button starts again.
  void mouseReleaseEvent(QMouseEvent *event) override {
    QFrame::mouseReleaseEvent(event);
    if (state == Shown::invite) {
      start();
    } else if (state == Shown::ready && player) {
      player->playing() ? player->pause() : player->play();
    }
  }
  // The minimum height is set from the new width each time, so the box keeps its proportions even
  // where the layout would squeeze it.
  void resizeEvent(QResizeEvent *event) override {
    QFrame::resizeEvent(event);
    setMinimumHeight(heightForWidth(width()));
  }

 private:
  enum class Shown { invite, preparing, ready, failed };

  void clear() {
    while (QLayoutItem *item = column->takeAt(0)) {
      // Deletion has to be deferred: the retry button's own click leads through start() to here,
      // and deleting the button at once would destroy it while its signal is still being
      // delivered.
      if (QWidget *w = item->widget()) w->deleteLater();
      delete item;
    }
  }
  void centred(QWidget *w) { column->addWidget(w, 0, Qt::AlignCenter); }
  void showInvite() {
    state = Shown::invite;
    clear();
    column->addStretch(1);
    auto *play = new QLabel;
    play->setFixedSize(64, 64);
    play->setAlignment(Qt::AlignCenter);
    play->setStyleSheet(u"background: white; border-radius: 32px;"_s);
    kit::Icons::show(play, u"play_arrow"_s, QColor(0xFF006D9C), 40);
    centred(play);
    centred(learnLessonText(u"Watch the lesson"_s, 14, QFont::DemiBold, Qt::white));
    column->addStretch(1);
    setCursor(Qt::PointingHandCursor);
  }
  void showFailure() {
    state = Shown::failed;
    player.reset();
    clear();
    column->addStretch(1);
    auto *words = learnLessonText(u"The video could not play here. The steps are written below."_s, 13, QFont::Normal, Qt::white);
    words->setObjectName(u"learnVideoFailed"_s);
    words->setAlignment(Qt::AlignCenter);
    centred(words);
    auto *again = new QPushButton(u"Try again"_s);
    again->setObjectName(u"learnVideoRetry"_s);
    QObject::connect(again, &QPushButton::clicked, this, [this] { start(); });
    centred(again);
    column->addStretch(1);
  }
  void start() {
    state = Shown::preparing;
    clear();
    auto *spinner = learnLessonText(u"Loading\u2026"_s, 13, QFont::Normal, Qt::white);
    centred(spinner);
    // The lambda captures nothing and takes its values as parameters, because parameters are kept
    // in the coroutine's own frame, while captures would vanish with the temporary lambda at the
    // first suspension. The QPointer tells after the wait whether self may still be used.
    kit::detach([](QPointer<QFrame> frame, LearnLessonVideo *self) -> kit::Task<void> {
      kit::VideoPlaybackFacility *facility = AppCloud::platform().videoPlayback.get();
      if (!facility) {
        self->showFailure();
        co_return;
      }
      std::unique_ptr<kit::VideoPlayer> made = facility->createPlayer();
      kit::VideoPlayer *raw = made.get();
      try {
        auto initializing = raw->initialize(QUrl(self->address));
        co_await initializing;
      } catch (...) {
        if (frame) self->showFailure();
        co_return;
      }
      // Until this point the coroutine owns the player. If the widget closed during loading,
      // returning here destroys the player along with the local pointer; otherwise ownership moves
      // to the widget, which must have it before showReady() reads it.
      if (!frame) co_return;
      self->player = std::move(made);
      self->showReady();
    }(this, this), u"LearnLessonVideo.start"_s);
  }
  void showReady() {
    state = Shown::ready;
    clear();
    auto *picture = new VideoPicture(player.get(), this);
    column->addWidget(picture, 1);
    auto *bar = new VideoProgressBar(this);
    bar->setPlayer(player.get());
    column->addWidget(bar);
    // An error is looked at first, because showFailure() drops the player and clears the picture
    // and bar, so nothing after it may touch them. updateGeometry() makes the layout ask for the
    // height again, as the picture size may have become known with this change.
    QObject::connect(&player->changes(), &kit::ChangeNotifier::changed, this, [this, picture, bar] {
      if (!player->errorText().isEmpty()) return showFailure();
      picture->update();
      bar->update();
      updateGeometry();
    });
    // Frames only repaint the picture, leaving the bar and layout alone. With the picture as
    // context, the connection ends when the picture is deleted.
    QObject::connect(&player->frames(), &kit::ChangeNotifier::changed, picture, [picture] { picture->update(); });
    player->play();
  }

  QString address;
  QVBoxLayout *column;
  Shown state = Shown::invite;
  // Null until a load has succeeded, and null again after a failure.
  std::unique_ptr<kit::VideoPlayer> player;
};

// The pictures of the app's screens, whole, one page each, zoomable.
class LearnScreenViewer : public QWidget {
 public:
  LearnScreenViewer(QList<LearnScreenShot> shots, int start) : shots(std::move(shots)), at(start) {
    setObjectName(u"learnScreenViewer"_s);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    header = new PageHeader(QString(), this);
    column->addWidget(header);
    auto *row = new QHBoxLayout;
    auto *back = new QPushButton;
    back->setObjectName(u"learnViewerPrevious"_s);
    kit::Icons::showThemed(back, {u"chevron_left"_s, &kit::ColorScheme::onPrimary, 28});
    auto *forward = new QPushButton;
    forward->setObjectName(u"learnViewerNext"_s);
    kit::Icons::showThemed(forward, {u"chevron_right"_s, &kit::ColorScheme::onPrimary, 28});
    pictureBox = new QVBoxLayout;
    row->addWidget(back);
    row->addLayout(pictureBox, 1);
    row->addWidget(forward);
    column->addLayout(row, 1);
    caption = learnLessonText({}, 14, QFont::Normal, Qt::white);
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    QObject::connect(back, &QPushButton::clicked, this, [this] { show(at - 1); });
    QObject::connect(forward, &QPushButton::clicked, this, [this] { show(at + 1); });
    // Comes last because show() writes to the header, the caption and the picture box, which must
    // all exist by then.
    show(at);
  }

 protected:
  void wheelEvent(QWheelEvent *event) override {
    // Up to four times closer, and back.
    zoom = std::clamp(zoom * (event->angleDelta().y() > 0 ? 1.25 : 0.8), 1.0, 4.0);
    if (picture) picture->setFixedSize(QSize(int(width() * 0.8 * zoom), int(height() * 0.7 * zoom)));
  }

 private:
  // An index outside the list is ignored, which is what stops the two arrows at the first and last
  // picture and leaves the viewer blank for an empty list. Each picture starts at zoom 1 in a
  // fresh widget, so no fixed size from an earlier zoom carries over.
  void show(int index) {
    if (index < 0 || index >= shots.size()) return;
    at = index;
    zoom = 1;
    if (picture) picture->deleteLater();
    picture = new AppNetworkImage(shots.at(at).url, {.fit = ImageFit::contain});
    pictureBox->addWidget(picture, 1);
    header->setTitle(u"%1 of %2"_s.arg(at + 1).arg(shots.size()));
    caption->setText(shots.at(at).caption);
  }

  QList<LearnScreenShot> shots;
  int at;
  double zoom = 1;
  PageHeader *header;
  QVBoxLayout *pictureBox;
  QLabel *caption;
  QPointer<QWidget> picture;
};

// A card that answers a tap.
class LearnScreenCard : public QWidget {
 public:
  explicit LearnScreenCard(std::function<void()> tap) : tap(std::move(tap)) { setCursor(Qt::PointingHandCursor); }

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    QWidget::mouseReleaseEvent(event);
    if (tap) tap();
  }

 private:
  std::function<void()> tap;
};

// Builds a sideways scrolling row with one tappable card per picture; a tap opens the viewer at
// that card's index. The caller passes itself as opener so that the navigator can be found from it
// at the time of the tap.
QWidget *learnScreensStrip(const QList<LearnScreenShot> &shots, QWidget *opener) {
  const kit::ColorScheme &c = kit::theme().colors;
  auto *box = new QWidget;
  auto *column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(learnLessonText(u"On your screen"_s, 16, QFont::Bold, c.onSurface));
  auto *strip = new QScrollArea;
  strip->setObjectName(u"learnScreensStrip"_s);
  strip->setFixedHeight(330);
  strip->setFrameShape(QFrame::NoFrame);
  strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip->setWidgetResizable(true);
  auto *row = new QWidget;
  auto *rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(12);
  QPointer<QWidget> from(opener);
  for (int i = 0; i < shots.size(); ++i) {
    // The list is captured by value because shots is a reference that may not outlive this call.
    // The inner lambda copies it again for the route, so the viewer does not depend on the card
    // that opened it.
    auto *card = new LearnScreenCard([from, shots, i] {
      if (!from) return;
      if (kit::Navigator *nav = kit::Navigator::of(from)) {
        auto pushing = nav->push(std::make_unique<kit::PageRoute>([shots, i] { return new LearnScreenViewer(shots, i); }));
        kit::detach(std::move(pushing), u"LearnLessonScreen.viewer"_s);
      }
    });
    card->setFixedWidth(150);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame;
    frame->setObjectName(u"learnPhoneFrame"_s);
    frame->setStyleSheet(u"QFrame#learnPhoneFrame { border: 4px solid #061A2F; border-radius: 18px; background: #061A2F; }"_s);
    frame->setFixedSize(150, 260);
    auto *inFrame = new QVBoxLayout(frame);
    inFrame->setContentsMargins(0, 0, 0, 0);
    inFrame->addWidget(new AppNetworkImage(shots.at(i).url, {.fit = ImageFit::cover}));
    cardColumn->addWidget(frame);
    auto *words = learnLessonText(u"%1. %2"_s.arg(i + 1).arg(shots.at(i).caption), 12, QFont::Normal, c.onSurfaceVariant);
    // Room for three lines of caption and 2 pixels to spare; a longer one is cut off here, and the
    // viewer shows it without this limit.
    words->setMaximumHeight(words->fontMetrics().lineSpacing() * 3 + 2);
    cardColumn->addWidget(words);
    rowLayout->addWidget(card);
  }
  rowLayout->addStretch(1);
  strip->setWidget(row);
  column->addWidget(strip);
  return box;
}

QPushButton *learnLessonOutlined(const QString &name, const QString &text, const QString &icon, const QColor &colour) {
  auto *b = new QPushButton(text);
  b->setObjectName(name);
  b->setIcon(kit::Icons::icon(icon, colour));
  b->setMinimumHeight(42);
  b->setStyleSheet(u"QPushButton { background: transparent; color: %1; border: 1px solid %1; border-radius: 12px; font-weight: 600; }"
                   u" QPushButton:disabled { color: %2; border-color: %2; }"_s
                       .arg(colour.name(), learnLessonFaded(colour, 0.45).name(QColor::HexArgb)));
  return b;
}

}  // namespace

LearnLessonScreen::LearnLessonScreen(destination::LearnLessonPage p, QWidget *parent)
    : QWidget(parent), page(std::move(p)), readTimer(new kit::Timer(this)) {
  setObjectName(u"LearnLessonScreen"_s);
  // Pulls the position into the list: with three lessons, 7 becomes 2 and -1 becomes 0. For an
  // empty list the upper bound would be -1, so it is raised to 0, and the blank lesson added next
  // gives that position an entry; the header then reads "Lesson 1 of 1".
  page.position = std::clamp(page.position, 0, int(std::max<qsizetype>(0, page.lessons.size() - 1)));
  if (page.lessons.isEmpty()) page.lessons << LearnLesson{};
  colour = LearnLook::trackColor(page.track.id);
  const kit::ColorScheme &c = kit::theme().colors;
  const LearnLesson &l = lesson();

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto *header = new PageHeader(u"Lesson %1 of %2"_s.arg(page.position + 1).arg(page.lessons.size()), this);
  layout->addWidget(header);
  auto *dots = new LearnLessonDots(int(page.lessons.size()), page.position, colour);
  auto *dotsRow = new QHBoxLayout;
  dotsRow->setContentsMargins(16, 0, 16, 8);
  dotsRow->addWidget(dots);
  layout->addLayout(dotsRow);

  scroll = new QScrollArea(this);
  scroll->setObjectName(u"learnLessonScroll"_s);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *holder = new QWidget;
  auto *centre = new QHBoxLayout(holder);
  centre->setContentsMargins(16, 8, 16, 24);
  auto *columnBox = new QWidget;
  columnBox->setMaximumWidth(760);
  auto *column = new QVBoxLayout(columnBox);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  centre->addWidget(columnBox, 1);
  auto *title = learnLessonText(l.title, 24, QFont::Bold, c.onSurface);
  title->setObjectName(u"learnLessonTitle"_s);
  column->addWidget(title);
  auto *chips = new QHBoxLayout;
  chips->setSpacing(6);
  chips->addWidget(new LearnChip(learnMinutes(l.minutes), u"schedule"_s, colour, false));
  if (!l.videoUrl.isEmpty()) chips->addWidget(new LearnChip(u"Watch"_s, u"play_arrow"_s, colour, false));
  chips->addWidget(new LearnChip(u"Read"_s, u"menu_book"_s, colour, false));
  chips->addWidget(new LearnChip(u"Do it"_s, u"touch_app"_s, colour, false));
  chips->addStretch(1);
  column->addLayout(chips);
  if (!l.videoUrl.isEmpty()) column->addWidget(new LearnLessonVideo(l.videoUrl));
  if (!l.screens.isEmpty()) column->addWidget(learnScreensStrip(l.screens, this));
  column->addWidget(new LearnLessonArticle(l.article, colour));
  turn = new QFrame;
  turn->setObjectName(u"learnYourTurn"_s);
  turnColumn = new QVBoxLayout(turn);
  turnColumn->setContentsMargins(16, 16, 16, 16);
  turnColumn->setSpacing(10);
  column->addWidget(turn);
  column->addStretch(1);
  scroll->setWidget(holder);
  layout->addWidget(scroll, 1);

  auto *bar = new QHBoxLayout;
  bar->setContentsMargins(16, 8, 16, 12);
  bar->setSpacing(10);
  previousAction = new QPushButton;
  previousAction->setObjectName(u"learnPreviousLesson"_s);
  previousAction->setToolTip(u"Previous lesson"_s);
  previousAction->setAccessibleName(u"Previous lesson"_s);
  previousAction->setIcon(kit::Icons::icon(u"arrow_back"_s, c.onSurface));
  previousAction->setFixedSize(48, 48);
  previousAction->setEnabled(page.position > 0);
  connect(previousAction, &QPushButton::clicked, this, [this] { go(page.position - 1); });
  bar->addWidget(previousAction);
  mainAction = new QPushButton;
  mainAction->setObjectName(u"learnLessonMain"_s);
  mainAction->setMinimumHeight(48);
  connect(mainAction, &QPushButton::clicked, this, &LearnLessonScreen::next);
  bar->addWidget(mainAction, 1);
  layout->addLayout(bar);

  connect(readTimer, &kit::Timer::timeout, this, &LearnLessonScreen::markRead);
  // Twenty seconds on the page count as a read, unless check() or next() marks the lesson earlier.
  readTimer->start(std::chrono::seconds(20));
  // Has to follow the creation of the card, its column and the main button, all of which it fills
  // or styles.
  refreshLook();
}

QString LearnLessonScreen::turnHeading() const {
  const QLabel *l = turn->findChild<QLabel *>(u"learnTurnHeading"_s);
  return l ? l->text() : QString();
}

QStringList LearnLessonScreen::turnTexts() const {
  QStringList out;
  // A rebuild only schedules the old labels for deletion, so they can still be children of the
  // card for a while. They are hidden at that moment, and the isHidden() test keeps their texts
  // out of the result.
  for (const QLabel *l : turn->findChildren<QLabel *>())
    if (!l->text().isEmpty() && !l->isHidden()) out << l->text();
  return out;
}

// The one place that brings the card and main button in line with the state, so whoever changes
// read, opening, checking or lastCheck calls it afterwards.
void LearnLessonScreen::refreshLook() {
  const kit::ColorScheme &c = kit::theme().colors;
  const bool done = isDone();
  const QColor tone = done ? LearnLook::doneGreen : colour;
  turn->setStyleSheet(u"QFrame#learnYourTurn { background: %1; border: 1px solid %2; border-radius: 18px; }"
                      u" QFrame#learnYourTurn QLabel { background: transparent; border: none; }"_s
                          .arg(learnLessonFaded(tone, c.dark ? 0.18 : 0.07).name(QColor::HexArgb),
                               learnLessonFaded(tone, 0.40).name(QColor::HexArgb)));
  buildTurn();
  // A following lesson wins over everything else; the quiz is offered only on the last lesson of a
  // known module, and without a module the button leads back. next() tests the same conditions in
  // the same order, so a change here needs one there too, or the label would promise something
  // else.
  const QString label = hasNext() ? u"Next lesson"_s : page.module ? u"Take the quiz"_s : u"Back to the module"_s;
  const QString icon = hasNext() ? u"arrow_forward"_s : page.module ? u"quiz"_s : u"check"_s;
  mainAction->setText(label);
  mainAction->setIcon(kit::Icons::icon(icon, Qt::white));
  const QColor fill = done ? LearnLook::doneGreen : c.primary;
  mainAction->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 14px; font-weight: 700; }"_s
                                .arg(fill.name()));
  mainAction->setProperty("done", done);
}

// Empties the card and builds it again from the current state. The old widgets are hidden at once,
// as they would otherwise stay visible beside the new ones until their deferred deletion.
// Deferring is necessary because a click on one of the card's own buttons can lead here. Rows are
// emptied one level deep, which fits the two rows added directly below; a row nested inside a row
// would need more.
void LearnLessonScreen::buildTurn() {
  while (QLayoutItem *item = turnColumn->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    if (QLayout *inner = item->layout()) {
      while (QLayoutItem *sub = inner->takeAt(0)) {
        if (QWidget *w = sub->widget()) {
          w->hide();
          w->deleteLater();
        }
        delete sub;
      }
    }
    delete item;
  }
  // The old buttons are about to be deleted and may not be made again below, so the pointers must
  // not keep their addresses.
  doIt = nullptr;
  checkWork = nullptr;
  const kit::ColorScheme &c = kit::theme().colors;
  const bool done = isDone();
  const bool practised = isPractised();
  const LearnLesson &l = lesson();
  const QColor tone = done ? LearnLook::doneGreen : colour;

  auto *head = new QHBoxLayout;
  auto *glyph = new QLabel;
  kit::Icons::show(glyph, done ? u"check_circle"_s : u"menu_book"_s, tone, 22);
  head->addWidget(glyph);
  auto *heading = learnLessonText(done ? u"Done"_s : u"Reading"_s, 16, QFont::Bold, c.onSurface);
  heading->setObjectName(u"learnTurnHeading"_s);
  head->addWidget(heading, 1);
  turnColumn->addLayout(head);
  turnColumn->addWidget(learnLessonText(done ? u"This lesson counts towards the module quiz."_s
                                             : u"A short read marks this lesson done. Then carry on to the next one."_s,
                                        13, QFont::Normal, c.onSurfaceVariant));
  auto *line = new QHBoxLayout;
  auto *lineGlyph = new QLabel;
  kit::Icons::show(lineGlyph, practised ? u"verified"_s : u"touch_app"_s, colour, 20);
  line->addWidget(lineGlyph);
  auto *lineText = learnLessonText(practised ? u"Practised"_s : u"Try it on your own business (optional)"_s, 14, QFont::DemiBold,
                                   c.onSurface);
  lineText->setObjectName(u"learnTurnLine"_s);
  line->addWidget(lineText, 1);
  turnColumn->addLayout(line);
  if (!l.need.isEmpty()) turnColumn->addWidget(learnLessonText(l.need, 13, QFont::Normal, c.onSurface));
  if (lastCheck) {
    auto *box = learnLessonText(lastCheck->message + (lastCheck->passed && lastCheck->modulePassed ? u" You have passed this module."_s
                                                                                                     : QString()),
                                13, QFont::Normal, c.onSurface);
    box->setObjectName(u"learnCheckMessage"_s);
    box->setStyleSheet(box->styleSheet() + u" QLabel#learnCheckMessage { background: %1; border-radius: 10px; padding: 10px; }"_s.arg(
                                                 learnLessonFaded(c.surface, 0.9).name(QColor::HexArgb)));
    turnColumn->addWidget(box);
  }
  // A lesson whose action is "none" has nothing to open and gets no button, which leaves doIt
  // null.
  if (l.action != u"none"_s) {
    doIt = learnLessonOutlined(u"learnDoItNow"_s, opening ? u"Do it now"_s : u"Do it now"_s, opening ? u"hourglass_top"_s : u"open_in_new"_s,
                               colour);
    doIt->setEnabled(!opening);
    connect(doIt, &QPushButton::clicked, this, &LearnLessonScreen::doItNow);
    turnColumn->addWidget(doIt);
  }
  // The check is offered until the lesson counts as practised, and the button is disabled while a
  // check is running.
  if (!practised) {
    checkWork = learnLessonOutlined(u"learnCheckWork"_s, u"Check my work"_s, checking ? u"hourglass_top"_s : u"checklist"_s, colour);
    checkWork->setEnabled(!checking);
    connect(checkWork, &QPushButton::clicked, this, &LearnLessonScreen::check);
    turnColumn->addWidget(checkWork);
  }
}

// Reached from the timer, check() and next(); the flag lets only the first call through, so the
// service is asked once from here. The page turns to its new look without waiting for the service
// to answer.
void LearnLessonScreen::markRead() {
  if (read) return;
  readTimer->stop();
  read = true;
  kit::detach(service.markArticleRead(lesson().id), u"LearnLessonScreen.markRead"_s);
  refreshLook();
}

// The flag is raised before the redraw, so the button is already disabled when the action starts,
// and a second tap in between ends at the guard.
void LearnLessonScreen::doItNow() {
  if (opening) return;
  opening = true;
  refreshLook();
  kit::detach(runAction(), u"LearnLessonScreen.doItNow"_s);
}

kit::Task<void> LearnLessonScreen::runAction() {
  QPointer<LearnLessonScreen> alive(this);
  // The service and the action's name are copied into the coroutine, so neither is read from the
  // screen after the wait.
  const LearnService svc = service;
  const QString action = lesson().action;
  try {
    auto opening = openLessonAction(this, action, svc);
    const bool handled = co_await opening;
    // False means the action opened nothing by itself, so the learner is pointed to the written
    // steps instead.
    if (!handled && alive) ErrorHandler::success(alive, u"Follow the steps above, then tap Check my work."_s);
  } catch (...) {
    if (alive) ErrorHandler::show(alive, std::current_exception(), {.message = u"Could not open that screen."_s});
  }
  if (!alive) co_return;
  // The local task of the same name ended with the try block, so this is the member flag, and
  // clearing it enables the button again after success and failure alike.
  opening = false;
  refreshLook();
}

void LearnLessonScreen::check() {
  if (checking) return;
  // Set before markRead(), which may redraw the card and should already find the check running and
  // the old verdict gone. When the lesson was read before, markRead() returns early, so the redraw
  // below is still needed.
  checking = true;
  lastCheck.reset();
  markRead();
  refreshLook();
  kit::detach(runCheck(), u"LearnLessonScreen.check"_s);
}

// On success the verdict is stored and the card redrawn inside the try block, which then returns.
// A failure shows the error and falls through to the end, where the flag is cleared; without that,
// the retry offered with the error would stop at the guard in check().
kit::Task<void> LearnLessonScreen::runCheck() {
  QPointer<LearnLessonScreen> alive(this);
  const LearnService svc = service;
  try {
    auto asking = svc.checkLesson(lesson().id);
    const LessonCheckResult result = co_await asking;
    if (!alive) co_return;
    lastCheck = result;
    checking = false;
    refreshLook();
    // Bring the card with the verdict into view, its top a tenth of the way down.
    const int target = std::max(0, turn->mapTo(scroll->widget(), QPoint(0, 0)).y() - scroll->viewport()->height() / 10);
    // With the card's top at 1200 and a viewport 600 high, the page slides to 1140; a card at 40
    // would give -20, which is held at 0. No start value is set, so the slide begins wherever the
    // page stands.
    auto *slide = new QPropertyAnimation(scroll->verticalScrollBar(), "value", this);
    slide->setDuration(240);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setEndValue(target);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    co_return;
  } catch (...) {
    if (alive)
      ErrorHandler::show(alive, std::current_exception(), {.message = u"Could not check that just now."_s, .onAction = [alive] {
                                                             if (alive) alive->check();
                                                           }});
  }
  if (!alive) co_return;
  checking = false;
  refreshLook();
}

// Moving on counts as having read the lesson, even before the timer fires. After that it goes to
// the next lesson, closes the page when there is no module, or finishes the module with its quiz.
void LearnLessonScreen::next() {
  markRead();
  if (hasNext()) return go(page.position + 1);
  if (!page.module) {
    if (kit::Route *route = kit::Route::of(this)) route->close();
    return;
  }
  kit::detach(finishModule(), u"LearnLessonScreen.finishModule"_s);
}

kit::Task<void> LearnLessonScreen::finishModule() {
  QPointer<LearnLessonScreen> alive(this);
  const LearnService svc = service;
  // The quiz reads the progress: the last lesson's mark is in before it opens.
  auto marking = svc.markArticleRead(lesson().id);
  // next() has already sent this mark, but detached, with no way to know when it arrives. Sending
  // it again and waiting is what puts it before the quiz.
  co_await marking;
  if (!alive) co_return;
  // The lesson's own route is looked up before the quiz opens and closed only afterwards, so the
  // lesson does not stay open behind the quiz.
  kit::Route *route = kit::Route::of(this);
  Destinations::open(this, u"LearnLessonScreen.quiz"_s, destination::learnQuiz,
                     destination::LearnQuizPage{std::nullopt, page.module, {}});
  if (route) route->close();
}

// The new screen receives a copy of the page with only the position changed, so the lessons, track
// and module stay the same while the timer and the last verdict start afresh. A position outside
// the list, or a screen without a navigator, leaves everything as it is.
void LearnLessonScreen::go(int position) {
  if (position < 0 || position >= page.lessons.size()) return;
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) return;
  destination::LearnLessonPage moved = page;
  moved.position = position;
  auto route = std::make_unique<kit::PageRoute>([moved] { return new LearnLessonScreen(moved); }, u"learnLesson"_s);
  // Going forward slides to the left and going back fades, so the direction can be seen.
  route->setTransition(position > page.position ? kit::PageTransition::SlideLeft : kit::PageTransition::FadeUp);
  auto replacing = nav->pushReplacement(std::move(route));
  kit::detach(std::move(replacing), u"LearnLessonScreen.go"_s);
}
