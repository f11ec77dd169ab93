/*
 * Builds the assistant's input card once, in the constructor, and from then on restates it through
 * show(). Clicks and the Enter key go out through the callbacks in `actions`; they do not change
 * the card's controls themselves, so a new state appears only when the owner calls show() with it.
 * The file chips are rebuilt there, with removal callbacks that depend on whether a prompt is in
 * flight. The prompt field stands outside that loop: edits to its document refit its height
 * directly.
 */
#include "app/assistant/kesu_composer.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/assistant/kesu_prompt_text.h"
#include "app/common/adlam/adlam_input.h"
#include "app/common/text/text_field_controller.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace kesu_composer_look {
// The style sheets below spell this colour out again as rgba(91, 95, 239, ...) and #5B5FEF (0x5B =
// 91, 0x5F = 95, 0xEF = 239), so a new accent has to be changed there too.
const QColor indigo{0xFF5B5FEF};

// Replaces the alpha instead of scaling it, and works on a copy, so the shared `indigo` stays
// opaque.
QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(alpha);
  return c;
}

// Sized in pixels, not points, to keep step with the pixel measures used around the text. Qt
// substitutes another family when Quicksand is not installed.
QFont quicksand(int pixels, int weight) {
  QFont f(u"Quicksand"_s);
  f.setPixelSize(pixels);
  f.setWeight(QFont::Weight(weight));
  return f;
}
}  // namespace kesu_composer_look

namespace composer_look = kesu_composer_look;

// ---- KesuComposerAction ----

KesuComposerAction::KesuComposerAction(const QString &icon, const QString &label, QWidget *parent)
    : QAbstractButton(parent), iconName(icon) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  // Reachable with Tab, but a click does not take the keyboard focus away from the prompt field.
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(label);
}

void KesuComposerAction::setIconName(const QString &icon) {
  iconName = icon;
  update();
}

void KesuComposerAction::setActive(bool on) {
  if (active == on) return;
  active = on;
  // The active label is set in weight 700 instead of 600 and may be wider; without this the layout
  // would keep the old width.
  updateGeometry();
  update();
}

// Needs no updateGeometry(): the badge lies over the icon and sizeHint() does not count it.
void KesuComposerAction::setBadge(const QString &text) {
  badgeText = text;
  update();
}

// Left margin, icon, gap, label and right margin: a label 50 pixels wide gives 12 + 18 + 6 + 50 +
// 14 = 100. paintEvent() uses the same measures and font weights, so both have to change together.
QSize KesuComposerAction::sizeHint() const {
  const QFontMetrics fm(composer_look::quicksand(13, active ? 700 : 600));
  return {12 + 18 + 6 + fm.horizontalAdvance(text()) + 14, 34};
}

void KesuComposerAction::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ColorScheme &colors = kit::theme().colors;
  // Disabled wins over active for the ink, but the pill and the badge are still drawn, so a locked
  // action keeps showing its state.
  const QColor ink = !isEnabled() ? composer_look::withAlpha(colors.onSurfaceVariant, 0.4) : active ? composer_look::indigo : colors.onSurfaceVariant;
  const QRectF pill = QRectF(rect()).adjusted(1, 3, -1, -3);
  if (active) {
    p.setPen(Qt::NoPen);
    p.setBrush(composer_look::withAlpha(composer_look::indigo, 0.12));
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  }
  const QPixmap icon = kit::Icons::pixmap(iconName, ink, 18, devicePixelRatioF());
  const QRect iconBox(12, (height() - 18) / 2, 18, 18);
  p.drawPixmap(iconBox, icon);
  p.setPen(ink);
  p.setFont(composer_look::quicksand(13, active ? 700 : 600));
  // QRect::right() is left + width - 1, here 29, so adding 7 puts the label at 36, the 12 + 18 + 6
  // of sizeHint().
  p.drawText(QRect(iconBox.right() + 7, 0, width() - iconBox.right() - 7, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  if (!badgeText.isEmpty()) {
    QFont f = font();
    f.setPixelSize(10);
    f.setBold(true);
    const QFontMetrics fm(f);
    // At least as wide as it is high, so a short count gives a circle and a longer one a pill. At
    // the minimum width the badge runs from x = 29 - 8 + 2 = 23 to 39.
    const int w = qMax(16, fm.horizontalAdvance(badgeText) + 8);
    const QRectF badge(iconBox.right() - w / 2.0 + 2, 0, w, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(composer_look::indigo);
    p.drawRoundedRect(badge, 8, 8);
    p.setPen(Qt::white);
    p.setFont(f);
    p.drawText(badge, Qt::AlignCenter, badgeText);
  }
}

// ---- KesuAttachedFileChip ----

KesuAttachedFileChip::Kind KesuAttachedFileChip::kindOf(const QString &name) {
  // split() returns at least one piece, even for an empty name, so last() has something to return.
  // "Report.v2.PDF" gives "pdf"; a name without a dot is its own last piece, so "notes" ends as a
  // blank file while a file called just "pdf" gets the PDF icon.
  const QString last = name.toLower().split(u'.').last();
  static const QStringList pictures{u"png"_s, u"jpg"_s, u"jpeg"_s, u"webp"_s, u"heic"_s, u"heif"_s, u"gif"_s};
  static const QStringList tables{u"xls"_s, u"xlsx"_s, u"csv"_s};
  static const QStringList texts{u"doc"_s, u"docx"_s, u"txt"_s, u"md"_s, u"rtf"_s};
  if (last == u"pdf"_s) return {u"picture_as_pdf"_s, QColor(0xFFDC3545)};
  if (pictures.contains(last)) return {u"image"_s, composer_look::indigo};
  if (tables.contains(last)) return {u"table_chart"_s, composer_look::indigo};
  if (texts.contains(last)) return {u"description"_s, composer_look::indigo};
  return {u"insert_drive_file"_s, composer_look::indigo};
}

KesuAttachedFileChip::KesuAttachedFileChip(const PickedDocument &document, std::function<void()> onRemove, QWidget *parent)
    : QFrame(parent) {
  setObjectName(u"kesuAttachedFile"_s);
  setMaximumWidth(220);
  // The selector names this object so that the fill and border do not spread to the labels and the
  // button inside.
  setStyleSheet(u"#kesuAttachedFile { background: rgba(91, 95, 239, 20); border: 1px solid rgba(91, 95, 239, 60);"
                " border-radius: 12px; }"_s);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(8, 2, 2, 2);
  row->setSpacing(6);
  const Kind kind = kindOf(document.name);
  auto *icon = new QLabel;
  kit::Icons::show(icon, kind.icon, kind.color, 16);
  icon->setObjectName(u"kesuFileKind"_s);
  icon->setProperty("kindColor", kind.color);
  row->addWidget(icon);
  label = new QLabel;
  label->setObjectName(u"kesuFileName"_s);
  // The label shows this text cut to 150 pixels, so the whole of it is kept in a property, which
  // text() reads back.
  const QString full = document.name + u" · "_s + kesu_prompt::formatBytes(document.size);
  label->setToolTip(full);
  label->setProperty("fullText", full);
  label->setText(label->fontMetrics().elidedText(full, Qt::ElideRight, 150));
  row->addWidget(label, 1);
  close = new QToolButton;
  close->setToolTip(u"Remove file"_s);
  close->setAccessibleName(u"Remove file"_s);
  close->setAutoRaise(true);
  close->setIcon(kit::Icons::icon(u"close"_s, kit::theme().colors.onSurfaceVariant, 14));
  close->setEnabled(bool(onRemove));
  // Calling an empty std::function throws, so the click is connected only when there is a
  // callback.
  if (onRemove) connect(close, &QToolButton::clicked, this, [onRemove] { onRemove(); });
  row->addWidget(close);
}

QString KesuAttachedFileChip::text() const { return label->property("fullText").toString(); }

// ---- TalvikComposer ----

TalvikComposer::TalvikComposer(Actions a, QWidget *parent) : QFrame(parent), actions(std::move(a)) {
  setObjectName(u"kesuComposer"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(14, 10, 10, 6);
  column->setSpacing(6);

  attachmentSection = new QWidget;
  auto *section = new QVBoxLayout(attachmentSection);
  section->setContentsMargins(0, 0, 0, 0);
  section->setSpacing(4);
  countRow = new QWidget;
  auto *counts = new QHBoxLayout(countRow);
  counts->setContentsMargins(0, 0, 0, 0);
  count = new QLabel;
  count->setObjectName(u"kesuAttachedCount"_s);
  QPalette countInk = count->palette();
  countInk.setColor(QPalette::WindowText, composer_look::indigo);
  count->setPalette(countInk);
  counts->addWidget(count);
  counts->addStretch(1);
  clearAll = new QPushButton(u"Clear all"_s);
  clearAll->setFlat(true);
  clearAll->setCursor(Qt::PointingHandCursor);
  connect(clearAll, &QPushButton::clicked, this, [this] {
    if (actions.clearAttachments) actions.clearAttachments();
  });
  counts->addWidget(clearAll);
  section->addWidget(countRow);
  auto *scroller = new QScrollArea;
  scroller->setFixedHeight(40);
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setWidgetResizable(true);
  scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroller->viewport()->setAutoFillBackground(false);
  strip = new QWidget;
  strip->setObjectName(u"kesuAttachmentStrip"_s);
  stripRow = new QHBoxLayout(strip);
  stripRow->setContentsMargins(0, 2, 0, 2);
  stripRow->setSpacing(6);
  // This stretch has to stay the last item: show() inserts the chips before it, which packs them
  // to the left.
  stripRow->addStretch(1);
  scroller->setWidget(strip);
  section->addWidget(scroller);
  attachmentSection->hide();
  column->addWidget(attachmentSection);

  voiceStatus = new QVBoxLayout;
  voiceStatus->setContentsMargins(0, 0, 0, 0);
  column->addLayout(voiceStatus);

  auto *entry = new QHBoxLayout;
  entry->setSpacing(8);
  field = new QPlainTextEdit;
  field->setObjectName(u"kesuPrompt"_s);
  field->setAccessibleName(u"Ask Kesu"_s);
  field->setPlaceholderText(u"Ask Kesu anything..."_s);
  field->setFrameShape(QFrame::NoFrame);
  field->setFont(composer_look::quicksand(14, 400));
  field->setTabChangesFocus(true);
  field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  field->viewport()->setAutoFillBackground(false);
  field->setStyleSheet(u"QPlainTextEdit { background: transparent; border: none; padding: 0; }"_s);
  // Lets eventFilter() see Enter before the field turns it into a line break.
  field->installEventFilter(this);
  controller = new app::TextFieldController(field, this);
  adlam = new AdlamInput(controller, field);
  connect(field->document(), &QTextDocument::contentsChanged, this, &TalvikComposer::fitFieldHeight);
  // The row holds `adlam`, which was given the field and its controller, not the field directly.
  // Bottom alignment here and on the send button keeps the button level with the last line as the
  // field grows.
  entry->addWidget(adlam, 1, Qt::AlignBottom);
  sendIt = new QPushButton;
  sendIt->setObjectName(u"kesuSend"_s);
  sendIt->setToolTip(u"Send"_s);
  sendIt->setAccessibleName(u"Send"_s);
  sendIt->setFixedSize(40, 40);
  sendIt->setCursor(Qt::PointingHandCursor);
  sendIt->setIcon(kit::Icons::icon(u"arrow_upward"_s, Qt::white, 20));
  sendIt->setIconSize(QSize(20, 20));
  // A radius of 20 is half the 40 pixel side, which makes the button round. The sizes repeat
  // setFixedSize() above and have to change with it.
  sendIt->setStyleSheet(u"QPushButton { background: #5B5FEF; border: none; border-radius: 20px; padding: 0;"
                        " min-width: 40px; max-width: 40px; min-height: 40px; max-height: 40px; }"
                        " QPushButton:disabled { background: rgba(91, 95, 239, 89); }"_s);
  connect(sendIt, &QPushButton::clicked, this, [this] {
    if (actions.send) actions.send();
  });
  entry->addWidget(sendIt, 0, Qt::AlignBottom);
  column->addLayout(entry);

  auto *divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setFixedHeight(1);
  divider->setStyleSheet(u"color: rgba(91, 95, 239, 40); background: rgba(91, 95, 239, 40);"_s);
  column->addWidget(divider);

  auto *actionRow = new QHBoxLayout;
  actionRow->setSpacing(2);
  attach = new KesuComposerAction(u"attach_file"_s, u"Attach"_s);
  attach->setObjectName(u"kesuAttach"_s);
  attach->setToolTip(u"Attach Word, PDF or photos - up to 5"_s);
  connect(attach, &QAbstractButton::clicked, this, [this] {
    if (actions.attach) actions.attach();
  });
  actionRow->addWidget(attach);
  research = new KesuComposerAction(u"travel_explore"_s, u"Research"_s);
  research->setObjectName(u"kesuResearch"_s);
  // The button does not toggle itself: its pill lights up only once show() is called with
  // `researchOn` true.
  connect(research, &QAbstractButton::clicked, this, [this] {
    if (actions.toggleResearch) actions.toggleResearch();
  });
  actionRow->addWidget(research);
  actionRow->addStretch(1);
  voiceRow = new QHBoxLayout;
  voiceRow->setContentsMargins(0, 0, 0, 0);
  actionRow->addLayout(voiceRow);
  column->addLayout(actionRow);

  look.color = kit::theme().colors.surface;
  look.borderColor = composer_look::withAlpha(composer_look::indigo, 0.22);
  look.borderWidth = 1;
  look.radius = 22;
  look.shadows = {BoxShadow{composer_look::withAlpha(composer_look::indigo, 0.10), 18, 0, QPointF(0, 6)}};
  // This is the class's own three-argument show(): it sets the idle state and does not make the
  // card visible. Its name hides QWidget::show(), so code holding a TalvikComposer pointer uses
  // setVisible(true) for that.
  show(false, {}, false);
  // No edit has happened yet to trigger the connection above, so the empty field gets its one-line
  // height here.
  fitFieldHeight();
}

// Looks the chips up afresh on each call. The pointers must not be kept across a show() that
// rebuilds the strip, since it deletes them.
QList<KesuAttachedFileChip *> TalvikComposer::chips() const {
  return strip->findChildren<KesuAttachedFileChip *>(Qt::FindDirectChildrenOnly);
}

void TalvikComposer::show(bool sending, const QList<PickedDocument> &attachments, bool researchOn) {
  // Typing stays open while a prompt is in flight; every other action waits for it.
  sendIt->setEnabled(!sending);
  attach->setEnabled(!sending);
  research->setEnabled(!sending);
  clearAll->setEnabled(!sending);
  attach->setActive(!attachments.isEmpty());
  attach->setBadge(attachments.isEmpty() ? QString() : QString::number(attachments.size()));
  research->setActive(researchOn);
  research->setIconName(researchOn ? u"travel_explore"_s : u"language"_s);
  research->setToolTip(researchOn ? u"Research is on - Kesu will search the web and cite sources"_s
                                  : u"Search the web and cite public sources"_s);
  attachmentSection->setVisible(!attachments.isEmpty());
  // A single file gets neither the count nor "Clear all"; its chip has its own close mark. This
  // also keeps "1 files attached" from being seen.
  countRow->setVisible(attachments.size() >= 2);
  count->setText(QString::number(attachments.size()) + u" files attached"_s);
  // Rebuilds only when the files or the lock changed, so toggling research leaves the chips alone.
  // `sending` counts because it decides whether a chip gets a removal callback, and a chip takes
  // that only in its constructor.
  if (!builtOnce || attachments != shown || sending != shownSending) {
    builtOnce = true;
    shown = attachments;
    shownSending = sending;
    for (KesuAttachedFileChip *chip : chips()) delete chip;
    // With the old chips deleted only the stretch is left in the row, so two files go in at 0 and
    // 1 and the stretch ends up at 2.
    int at = 0;
    for (const PickedDocument &file : attachments) {
      std::function<void()> remove;
      // Leaving `remove` empty is how removal is locked during a send. The lambda copies `file`,
      // because the loop's reference does not outlive this call.
      if (!sending && actions.removeAttachment)
        remove = [this, file] { actions.removeAttachment(file); };
      stripRow->insertWidget(at++, new KesuAttachedFileChip(file, remove, strip));
    }
  }
  update();
}

void TalvikComposer::fitFieldHeight() {
  // From one line up to six, then the field scrolls.
  const QFontMetrics fm(field->font());
  // The layout of a QPlainTextEdit gives the document's height in lines, not pixels, with wrapped
  // lines counted. Nine lines give needed = 9 and lines = 6, and the scroll bar is allowed.
  const int needed = int(field->document()->size().height());
  const int lines = qBound(1, needed, 6);
  field->setVerticalScrollBarPolicy(needed > 6 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  // The document's margin counts twice, above and below the text; without these margins the last
  // line would be clipped.
  const int margins = int(field->document()->documentMargin() * 2) + field->contentsMargins().top() +
                      field->contentsMargins().bottom();
  field->setFixedHeight(lines * fm.lineSpacing() + margins);
}

bool TalvikComposer::eventFilter(QObject *watched, QEvent *event) {
  if (watched == field && event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Shift+Enter falls through to the field and breaks the line; Enter with other modifiers still
    // sends.
    if (enter && !(key->modifiers() & Qt::ShiftModifier)) {
      // The keyboard's send: the pipeline itself ignores it while a prompt is in flight.
      if (actions.send) actions.send();
      // Consumed even when no send callback is set, so this key press does not add a line break to
      // the prompt.
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

void TalvikComposer::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Read again at each paint so that a changed theme shows; the constructor's value is only the
  // first one.
  look.color = kit::theme().colors.surface;
  // The card is drawn smaller than the widget, most of all at the bottom, to leave room for the
  // shadow, which is shifted down.
  look.paint(p, QRectF(rect()).adjusted(4, 2, -4, -8));
}
