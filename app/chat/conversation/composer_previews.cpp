/*
 * Builds and paints the widgets around the message field: the reply and edit strips, the
 * attachment grid, the microphone button and the recording banner. They make no decisions about
 * the conversation. Their owner pushes state in through setMessage and setState, and clicks go
 * back out through callbacks or the button's own signal. The banner's text, clock and bar value
 * come from functions that depend only on their arguments, and VoiceNoteComposer uses the first
 * two for its own accessors.
 */
#include "app/chat/conversation/composer_previews.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "app/chat/chat_service.h"
#include "kit/ui/icons.h"
#include "kit/ui/motion.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {
const QColor recordRed(0xFFDC2626);

QColor previewAlpha(QColor c, double alpha) {
  c.setAlphaF(float(alpha));
  return c;
}

// The highest surface-container colour of the theme.
QColor surfaceHighest() { return kit::theme().colors.surfaceVariant; }

QToolButton *stripCloseButton(const QString &name, const QString &tip, std::function<void()> onCancel, QWidget *parent) {
  auto *close = new QToolButton(parent);
  close->setObjectName(name);
  close->setText(u"✕"_s);
  close->setToolTip(tip);
  close->setAccessibleName(tip);
  close->setAutoRaise(true);
  close->setFixedSize(32, 32);
  // The callback moves into the connection and lives as long as it does. An empty one is allowed
  // and makes the click do nothing.
  QObject::connect(close, &QToolButton::clicked, parent, [onCancel = std::move(onCancel)] {
    if (onCancel) onCancel();
  });
  return close;
}

// The strips line up with the text field: 48 in from each side, 8 above what follows.
constexpr int stripSide = 48;
constexpr int stripBelow = 8;

void paintStrip(QWidget *w, const QColor &bar) {
  QPainter p(w);
  p.setRenderHint(QPainter::Antialiasing);
  // Only this box is painted; the margins around it stay transparent. In a widget 400 wide it runs
  // from 48.5 to 351.5, and the lowest 8 pixels are left as the gap to what follows.
  const QRectF box = QRectF(w->rect()).adjusted(stripSide + 0.5, 0.5, -stripSide - 0.5, -stripBelow - 0.5);
  QPainterPath path;
  path.addRoundedRect(box, 10, 10);
  p.fillPath(path, surfaceHighest());
  // Clipping to the rounded path makes the square-cornered 4 pixel bar follow the strip's left
  // corners.
  p.setClipPath(path);
  p.fillRect(QRectF(box.left(), box.top(), 4, box.height()), bar);
}

QFont sized(QFont f, int px, int weight) {
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  return f;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------
// Reply and edit strips

ReplyComposerPreview::ReplyComposerPreview(std::function<void()> onCancel, QWidget *parent) : QWidget(parent) {
  setObjectName(u"replyPreview"_s);
  auto *row = new QHBoxLayout(this);
  // The margins repeat the inset that paintStrip leaves and add the padding inside the box, so the
  // content starts at 48 + 14 = 62. If the two drift apart, the text leaves its background.
  row->setContentsMargins(stripSide + 14, 6, stripSide + 4, 6 + stripBelow);
  auto *column = new QVBoxLayout;
  column->setSpacing(2);
  heading = new QLabel(this);
  heading->setObjectName(u"replyPreviewTitle"_s);
  heading->setFont(sized(font(), 12, 600));
  kit::setThemedColor(heading, &kit::ColorScheme::primary);
  line = new QLabel(this);
  line->setObjectName(u"replyPreviewText"_s);
  // Message text is shown literally; with automatic detection QLabel could render markup typed by
  // a user.
  line->setTextFormat(Qt::PlainText);
  line->setFont(sized(font(), 13, 400));
  line->setForegroundRole(QPalette::PlaceholderText);
  // Without an explicit minimum a QLabel asks for the width of its whole text, and a long quote
  // would keep the strip from shrinking. elide() uses the same floor of 40.
  line->setMinimumWidth(40);
  column->addWidget(heading);
  column->addWidget(line);
  row->addLayout(column, 1);
  row->addWidget(stripCloseButton(u"cancelReply"_s, u"Cancel reply"_s, std::move(onCancel), this));
}

QString ReplyComposerPreview::previewOf(const MessageModel &message) {
  // A location uses the service's wording even when the message carries text. Other types show
  // their own text and fall back to that wording when it is empty or only whitespace.
  if (message.type == MessageType::location) return ChatService::replyPreviewText(message);
  const QString trimmed = message.text.trimmed();
  return trimmed.isEmpty() ? ChatService::replyPreviewText(message) : trimmed;
}

void ReplyComposerPreview::setMessage(const MessageModel &message, bool isMine) {
  heading->setText(isMine ? u"Replying to yourself"_s : u"Replying"_s);
  // simplified() folds line breaks and runs of spaces into single spaces, since the strip has one
  // line. The full text is kept apart from the label, so that widening the strip can bring back
  // words an earlier elide cut off.
  full = previewOf(message).simplified();
  elide();
}

QString ReplyComposerPreview::title() const { return heading->text(); }
QString ReplyComposerPreview::previewText() const { return full; }

void ReplyComposerPreview::elide() {
  line->setText(line->fontMetrics().elidedText(full, Qt::ElideRight, std::max(40, line->width())));
}

void ReplyComposerPreview::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  elide();
}

void ReplyComposerPreview::paintEvent(QPaintEvent *) { paintStrip(this, QColor(0xFF00A6D6)); }

EditComposerPreview::EditComposerPreview(std::function<void()> onCancel, QWidget *parent) : QWidget(parent) {
  setObjectName(u"editPreview"_s);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(stripSide + 14, 6, stripSide + 4, 6 + stripBelow);
  auto *label = new QLabel(u"Editing message"_s, this);
  label->setFont(sized(font(), 13, 600));
  kit::setThemedColor(label, &kit::ColorScheme::primary);
  row->addWidget(label, 1);
  row->addWidget(stripCloseButton(u"cancelEdit"_s, u"Cancel edit"_s, std::move(onCancel), this));
}

void EditComposerPreview::paintEvent(QPaintEvent *) { paintStrip(this, QColor(0xFF006D9C)); }

// ---------------------------------------------------------------------------------------------------
// The attachment grid

AttachmentOption::AttachmentOption(const QString &icon, const QString &label, const QColor &c,
                                   std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), glyph(icon), colour(c) {
  setText(label);
  setObjectName(u"attach:"_s + label);
  setAccessibleName(label);
  setToolTip(label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
}

// The height adds up the offsets used in paintEvent: 8 above the tile, 56 for the tile, 7 to the
// label, the label, and 8 below. A font 16 high gives 95. Change both places together.
QSize AttachmentOption::sizeHint() const { return {88, 8 + 56 + 7 + fontMetrics().height() + 8}; }

void AttachmentOption::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = kit::theme().isDark();
  if (hasFocus() || isDown()) {
    QPainterPath ink;
    ink.addRoundedRect(QRectF(rect()), 20, 20);
    p.fillPath(ink, previewAlpha(colour, isDown() ? 0.12 : 0.06));
  }
  const QRectF square((width() - 56) / 2.0, 8, 56, 56);
  QLinearGradient fill(square.topLeft(), square.bottomRight());
  // The gradient and the outline are stronger in the dark theme, where the same alpha would be
  // harder to see.
  fill.setColorAt(0, previewAlpha(colour, dark ? 0.32 : 0.18));
  fill.setColorAt(1, previewAlpha(colour, dark ? 0.14 : 0.07));
  QPainterPath tile;
  tile.addRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
  p.fillPath(tile, fill);
  p.setPen(QPen(previewAlpha(colour, dark ? 0.42 : 0.22), 1));
  p.drawPath(tile);
  // An icon of the icon font by its name, or a character such as the naira sign as it is.
  const bool named = !glyph.isEmpty() && glyph[0] >= u'a' && glyph[0] <= u'z';
  // An empty lookup result is handled like a plain character: the glyph string itself is drawn in
  // the widget's font at 25 pixels.
  const QString icon = named ? kit::Icons::glyph(glyph) : QString();
  QFont iconFont = icon.isEmpty() ? font() : kit::Icons::font(28);
  if (icon.isEmpty()) iconFont.setPixelSize(25);
  p.setFont(iconFont);
  p.setPen(colour);
  p.drawText(square, Qt::AlignCenter, icon.isEmpty() ? glyph : icon);
  QFont labelFont = font();
  labelFont.setWeight(QFont::DemiBold);
  p.setFont(labelFont);
  p.setPen(palette().color(QPalette::WindowText));
  const QRectF labelBox(0, square.bottom() + 7, width(), QFontMetrics(labelFont).height());
  p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop,
             QFontMetrics(labelFont).elidedText(text(), Qt::ElideRight, width()));
}

AttachmentGrid::AttachmentGrid(QList<QWidget *> options, QWidget *parent) : QWidget(parent), items(std::move(options)) {
  setObjectName(u"attachmentGrid"_s);
  // Reparenting hands ownership to the grid, which deletes the options with itself.
  for (QWidget *w : items) w->setParent(this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Without this flag a parent layout would not ask heightForWidth.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int AttachmentGrid::rowHeight() const {
  int h = 0;
  for (QWidget *w : items) h = std::max(h, w->sizeHint().height());
  return h;
}

int AttachmentGrid::heightForWidth(int) const {
  // Adding 2 rounds the division up: 7 options give 9 / 3 = 3 rows. The width is ignored because
  // there are always three columns, and no options give height 0 instead of a negative gap.
  const int rows = int((items.size() + 2) / 3);
  return rows == 0 ? 0 : rows * rowHeight() + (rows - 1) * gap;
}

QSize AttachmentGrid::sizeHint() const { return {3 * 96 + 2 * gap, heightForWidth(3 * 96 + 2 * gap)}; }
QSize AttachmentGrid::minimumSizeHint() const { return {3 * 56 + 2 * gap, heightForWidth(0)}; }

void AttachmentGrid::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The three cells share what two gaps leave over, and the floor of 0 covers a widget narrower
  // than the gaps. Option 4 lands in column 4 % 3 = 1, row 4 / 3 = 1, so the grid fills row by
  // row.
  const int cell = std::max(0, (width() - 2 * gap) / 3);
  const int h = rowHeight();
  for (int i = 0; i < items.size(); ++i)
    items[i]->setGeometry((i % 3) * (cell + gap), (i / 3) * (h + gap), cell, h);
}

// ---------------------------------------------------------------------------------------------------
// The microphone button

VoiceRecordButton::VoiceRecordButton(QWidget *parent) : QToolButton(parent), spin(new QVariantAnimation(this)) {
  setObjectName(u"voiceNote"_s);
  setAutoRaise(true);
  setFixedSize(diameter(), diameter());
  spin->setStartValue(0.0);
  spin->setEndValue(360.0);
  spin->setDuration(1000);
  // The animation loops until setState stops it when the button is no longer busy.
  spin->setLoopCount(-1);
  connect(spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    angle = v.toDouble();
    update();
  });
}

void VoiceRecordButton::setState(bool isCompact, bool isRecording, bool isBusy, bool tapEnabled) {
  compact = isCompact;
  recording = isRecording;
  busy = isBusy;
  setFixedSize(diameter(), diameter());
  setToolTip(recording ? u"Stop and send voice note"_s : u"Hold to record a voice note"_s);
  setAccessibleName(toolTip());
  // While recording the button stays enabled whatever tapEnabled says, since it is also the way to
  // stop.
  setEnabled(tapEnabled || recording);
  // With motion switched off the animation is not started, and the busy arc is drawn without
  // turning.
  if (busy && kit::Motion::enabled() && spin->state() != QAbstractAnimation::Running) spin->start();
  if (!busy) spin->stop();
  update();
}

QColor VoiceRecordButton::background() const {
  // Recording is tested first, so the red disc does not depend on the enabled state.
  if (recording) return recordRed;
  return isEnabled() ? surfaceHighest() : QColor(Qt::transparent);
}

void VoiceRecordButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(background());
  p.drawEllipse(circle);
  if (hasFocus()) {
    p.setPen(QPen(previewAlpha(kit::theme().colors.primary, 0.5), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle.adjusted(1, 1, -1, -1));
  }
  const QColor ink = isEnabled() ? kit::theme().colors.primary : palette().color(QPalette::PlaceholderText);
  const QPointF c = circle.center();
  if (busy) {
    const qreal r = compact ? 8 : 9;
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles counter-clockwise in sixteenths of a degree, so the negated angle turns
    // the arc clockwise. The span of 270 leaves a quarter open, which makes the turning visible.
    p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), int(-angle * 16), 270 * 16);
    return;
  }
  if (recording) {
    const qreal s = compact ? 10 : 12;
    QPainterPath stop;
    stop.addRoundedRect(QRectF(c.x() - s / 2, c.y() - s / 2, s, s), 2, 2);
    p.fillPath(stop, Qt::white);
    return;
  }
  // A microphone outline: capsule, cradle and stand.
  const qreal size = compact ? 21 : 23;
  // The outline is laid out on a grid of 24 units: u is 0.875 when compact (21 / 24) and about
  // 0.96 otherwise, so the pen and the shapes scale together.
  const qreal u = size / 24.0;
  p.setPen(QPen(ink, 1.8 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const QRectF capsule(c.x() - 3.5 * u, c.y() - 9 * u, 7 * u, 12 * u);
  p.drawRoundedRect(capsule, 3.5 * u, 3.5 * u);
  // Starting at 180 degrees and spanning 180, the arc runs from the left through the bottom to the
  // right. Its box ends 6 units below the centre, where the stand's line begins.
  p.drawArc(QRectF(c.x() - 6.5 * u, c.y() - 5 * u, 13 * u, 11 * u), 180 * 16, 180 * 16);
  p.drawLine(QPointF(c.x(), c.y() + 6 * u), QPointF(c.x(), c.y() + 9 * u));
  p.drawLine(QPointF(c.x() - 3 * u, c.y() + 9 * u), QPointF(c.x() + 3 * u, c.y() + 9 * u));
}

// ---------------------------------------------------------------------------------------------------
// The recording banner

namespace {
class RecordingBar : public QWidget {
 public:
  // The bar keeps a pointer to the banner's barFraction and reads it while painting. The value
  // must outlive the bar, and whoever changes it must call update(), because the bar does not
  // notice.
  explicit RecordingBar(const double *value, QWidget *parent) : QWidget(parent), fraction(value) { setFixedHeight(5); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(previewAlpha(recordRed, 0.2));
    p.drawRoundedRect(QRectF(rect()), 2.5, 2.5);
    p.setBrush(recordRed);
    p.drawRoundedRect(QRectF(0, 0, width() * std::clamp(*fraction, 0.0, 1.0), height()), 2.5, 2.5);
  }

 private:
  const double *fraction;
};
}  // namespace

VoiceRecordingBanner::VoiceRecordingBanner(QWidget *parent) : QWidget(parent) {
  setObjectName(u"voiceRecordingBanner"_s);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(8);
  auto *dot = new QLabel(u"●"_s, this);
  dot->setFont(sized(font(), 14, 400));
  dot->setStyleSheet(u"color: #DC2626;"_s);
  row->addWidget(dot);
  auto *column = new QVBoxLayout;
  column->setSpacing(6);
  auto *top = new QHBoxLayout;
  statusLabel = new QLabel(this);
  statusLabel->setObjectName(u"voiceBannerText"_s);
  statusLabel->setFont(sized(font(), 13, 800));
  statusLabel->setStyleSheet(u"color: #DC2626;"_s);
  top->addWidget(statusLabel, 1);
  timeLabel = new QLabel(this);
  timeLabel->setObjectName(u"voiceBannerTime"_s);
  timeLabel->setFont(sized(font(), 13, 800));
  timeLabel->setStyleSheet(u"color: #DC2626;"_s);
  top->addWidget(timeLabel);
  column->addLayout(top);
  barView = new RecordingBar(&barFraction, this);
  column->addWidget(barView);
  row->addLayout(column, 1);
  auto *hint = new QLabel(u"Tap Stop to send"_s, this);
  hint->setObjectName(u"voiceBannerHint"_s);
  hint->setFont(sized(font(), 11, 700));
  hint->setStyleSheet(u"color: #DC2626;"_s);
  row->addWidget(hint);
}

QString VoiceRecordingBanner::statusText(bool holdMode, bool cancelArmed) {
  // An armed cancel wins over the hold text, so the user sees what a release would do now.
  if (cancelArmed) return u"Release to cancel"_s;
  return holdMode ? u"Recording · release to send, slide up to cancel"_s : u"Recording voice note"_s;
}

double VoiceRecordingBanner::barValue(std::chrono::milliseconds elapsed) {
  // The bar fills once a minute and then starts over: 0 s gives 1/60, 59 s gives 60/60, and 60 s
  // gives 1/60 again. The added 1 keeps it from ever being empty, and negative times count as 0.
  const qint64 seconds = std::max<qint64>(0, elapsed.count() / 1000);
  return double(seconds % 60 + 1) / 60.0;
}

QString VoiceRecordingBanner::clockText(std::chrono::milliseconds elapsed) {
  const qint64 total = std::max<qint64>(0, elapsed.count() / 1000);
  // Seconds are padded to two digits and minutes are not capped: 65 s reads 1:05 and an hour reads
  // 60:00.
  return u"%1:%2"_s.arg(total / 60).arg(total % 60, 2, 10, QChar(u'0'));
}

void VoiceRecordingBanner::setState(std::chrono::milliseconds elapsed, bool holdMode, bool cancelArmed) {
  statusLabel->setText(statusText(holdMode, cancelArmed));
  timeLabel->setText(clockText(elapsed));
  barFraction = barValue(elapsed);
  // The labels repaint themselves when their text changes, but the bar needs this call after
  // barFraction has been written.
  barView->update();
}

QString VoiceRecordingBanner::status() const { return statusLabel->text(); }

void VoiceRecordingBanner::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  // The half-pixel inset centres the 1 pixel outline on whole pixels and keeps it inside the
  // widget.
  box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(box, previewAlpha(recordRed, 0.10));
  p.setPen(QPen(previewAlpha(recordRed, 0.40), 1));
  p.drawPath(box);
}
