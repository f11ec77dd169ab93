/*
 * Builds the reply sheet and keeps its controls in step with two things, the sending flag and the
 * text in the field. Typing runs the textChanged handler, which cuts text over the limit and
 * otherwise calls refresh; refresh sets the field's height and what is enabled, so a change to
 * sending must be followed by a call to it. A click on the button goes through submit, which locks
 * the sheet and pops it off the navigator with the text as its result.
 */
#include "app/stories/story_reply_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include "app/common/adlam/adlam_input.h"
#include "app/common/adlam/adlam_keyboard.h"
#include "app/common/text/text_field_controller.h"
#include "app/stories/story_service.h"
#include "kit/text.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

// presentableName gives an empty string for a name not fit to show, and the fallback then leaves
// the title and the note with something to print.
QString StoryReplySheet::ownerNameOf(const StoryRecord &story) {
  const QString name = StoryService::presentableName(story.ownerName);
  return name.isEmpty() ? u"Talvik user"_s : name;
}

StoryReplySheet::StoryReplySheet(StoryRecord shown, QWidget *parent) : QWidget(parent), story(std::move(shown)) {
  setObjectName(u"StoryReplySheet"_s);
  const QString name = ownerNameOf(story);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);

  titleLabel = new QLabel(u"Reply to "_s + name, this);
  titleLabel->setObjectName(u"replyTitle"_s);
  titleLabel->setTextFormat(Qt::PlainText);
  QFont bold = titleLabel->font();
  bold.setBold(true);
  bold.setPixelSize(16);
  titleLabel->setFont(bold);
  column->addWidget(titleLabel);

  // The quote: a muted box with the brand's bar on its left edge.
  auto *quoteBox = new QFrame(this);
  quoteBox->setObjectName(u"replyQuote"_s);
  // The id selector keeps the bar and the background on this frame; a bare QFrame rule would also
  // reach the label inside, as a QLabel is a QFrame.
  kit::setThemedStyleSheet(quoteBox, [](const kit::ThemeData &t) {
    return u"QFrame#replyQuote { background: %1; border-left: 3px solid #006D9C; border-radius: 8px; }"_s.arg(
        t.colors.surfaceVariant.name());
  });
  auto *quoteRow = new QHBoxLayout(quoteBox);
  quoteRow->setContentsMargins(10, 8, 10, 8);
  quoteLabel = new QLabel(StoryService::storyQuoteText(story), quoteBox);
  quoteLabel->setTextFormat(Qt::PlainText);
  quoteLabel->setWordWrap(true);
  QFont small = quoteLabel->font();
  small.setPixelSize(13);
  quoteLabel->setFont(small);
  // At most three lines, the last one ending in an ellipsis.
  const QFontMetrics fm(small);
  quoteLabel->setMaximumHeight(fm.lineSpacing() * 3);
  quoteRow->addWidget(quoteLabel);
  column->addWidget(quoteBox);

  auto *row = new QHBoxLayout;
  row->setSpacing(8);
  input = new QPlainTextEdit(this);
  input->setObjectName(u"replyField"_s);
  input->setPlaceholderText(u"Say something..."_s);
  input->setTabChangesFocus(true);
  auto *controller = new app::TextFieldController(input, input);
  adlam = new AdlamInput(controller, input);
  row->addWidget(adlam, 1);
  send = new QPushButton(this);
  send->setObjectName(u"sendReply"_s);
  send->setToolTip(u"Send reply"_s);
  send->setAccessibleName(u"Send reply"_s);
  send->setFixedSize(40, 40);
  send->setIcon(kit::Icons::icon(u"send"_s, Qt::white, 20));
  // The radius is half of the fixed 40 pixel side, which makes the button a circle; change both
  // together.
  kit::setThemedStyleSheet(send, [](const kit::ThemeData &t) {
    return u"QPushButton { background: %1; border: none; border-radius: 20px; }"
           u" QPushButton:disabled { background: %2; }"_s.arg(t.colors.primary.name(), t.colors.outlineVariant.name());
  });
  auto *buttonBox = new QHBoxLayout(send);
  buttonBox->setContentsMargins(10, 10, 10, 10);
  spinner = new kit::ProgressRing(send);
  spinner->setDiameter(18);
  spinner->setStrokeWidth(2);
  spinner->setColor(kit::ThemeColor(QColor(Qt::white)));
  spinner->hide();
  buttonBox->addWidget(spinner);
  row->addWidget(send, 0, Qt::AlignBottom);
  column->addLayout(row);

  noteLabel = new QLabel(u"Goes to your chat with "_s + name + u", not to the status."_s, this);
  noteLabel->setObjectName(u"replyNote"_s);
  noteLabel->setTextFormat(Qt::PlainText);
  noteLabel->setWordWrap(true);
  noteLabel->setFont(small);
  kit::setThemedColor(noteLabel, &kit::ColorScheme::onSurfaceVariant);
  column->addWidget(noteLabel);

  // The limit counts graphemes, so an emoji built from several code points uses up one. Pasting
  // 1003 of them trips the check and setPlainText puts back the first 1000; that emits textChanged
  // again, and the nested run, now within the limit, is the one that calls refresh. Hence the
  // early return.
  connect(input, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = input->toPlainText();
    if (kit::text::graphemeCount(text) > maxReplyCharacters) {
      // Longer text is cut back, as a field with a limit does; the cursor stays at the end.
      input->setPlainText(kit::text::takeGraphemes(text, maxReplyCharacters));
      input->moveCursor(QTextCursor::End);
      return;
    }
    refresh();
  });
  connect(send, &QPushButton::clicked, this, [this] { submit(); });
  // No text has changed yet, so the first height and the disabled button have to be set by hand.
  refresh();
}

QString StoryReplySheet::title() const { return titleLabel->text(); }
QString StoryReplySheet::quote() const { return quoteLabel->text(); }
QString StoryReplySheet::note() const { return noteLabel->text(); }

void StoryReplySheet::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  input->setFocus();
}

void StoryReplySheet::refresh() {
  // One to four lines high.
  const int lines = std::clamp(input->document()->lineCount(), 1, 4);
  const int lineHeight = input->fontMetrics().lineSpacing();
  // With a line spacing of 20, an empty field is 34 pixels high and one of six lines stops at 94.
  input->setFixedHeight(lines * lineHeight + 14);
  input->setReadOnly(sending);
  input->setEnabled(!sending);
  send->setEnabled(!sending && !input->toPlainText().trimmed().isEmpty());
  send->setIcon(sending ? QIcon() : kit::Icons::icon(u"send"_s, Qt::white, 20));
  spinner->setVisible(sending);
}

void StoryReplySheet::submit() {
  const QString text = input->toPlainText().trimmed();
  if (text.isEmpty() || sending) return;
  // Set before the pop and not cleared here, so a second click or call returns above and the sheet
  // gives one result. refresh comes before the pop to show the ring and lock the field while the
  // sheet closes.
  sending = true;
  refresh();
  if (kit::Navigator *nav = kit::Navigator::of(this)) nav->pop(kit::Value(text));
}
