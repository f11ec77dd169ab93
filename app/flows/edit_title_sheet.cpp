/*
 * Lets the owner edit a video's title text and pick its colour, and stores both through the
 * service. The text field, the chosen colour and the saving flag are the state; typing, a click on
 * a disc and the stages of a save each end in refresh(), which brings the widgets in line with
 * that state. save() suspends while the service writes, then either closes the sheet's route with
 * true or makes the sheet usable again and shows the error. show() waits for that route and turns
 * its result into a plain yes or no.
 */
#include "app/flows/edit_title_sheet.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QVBoxLayout>

#include "app/common/busy_button.h"
#include "app/common/errors/error_handler.h"
#include "app/flows/flow_title_chip.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// One colour choice: a disc of the colour, ringed thick in the theme's primary colour while chosen.
class TitleColorDisc : public QAbstractButton {
 public:
  // The object name carries the colour string as given; refresh() compares against it to find the
  // chosen disc, so the two spellings must stay the same.
  TitleColorDisc(const QString &color, QWidget *parent) : QAbstractButton(parent), fill(color) {
    setObjectName(u"titleColor"_s + color);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(color);
    setFixedSize(36, 36);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool chosen = isChecked();
    const double ring = chosen ? 3 : 1;
    p.setPen(QPen(chosen ? kit::theme().colors.primary : QColor(0, 0, 0, 60), ring));
    p.setBrush(fill);
    // A pen is centred on its path, so the circle is inset by the ring's width to keep the stroke
    // inside the widget. With a ring of 3 the circle spans 3 to 33 of the 36 pixels and its stroke
    // reaches out to 1.5.
    p.drawEllipse(QRectF(rect()).adjusted(ring, ring, -ring, -ring));
  }

 private:
  QColor fill;
};

}  // namespace

EditTitleSheet::EditTitleSheet(ExploreService givenService, ExploreVideoRecord givenRecord, QWidget *parent)
    : QWidget(parent), service(std::move(givenService)), record(std::move(givenRecord)) {
  setObjectName(u"EditTitleSheet"_s);
  // A stored colour outside the palette falls back to the first one, so that a disc is checked
  // from the start. The palette must hold at least one colour for first().
  color = ExploreService::titleColors().contains(record.titleColor) ? record.titleColor : ExploreService::titleColors().first();
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 8, 20, 16);
  column->setSpacing(10);

  auto *heading = new QLabel(u"Title on your video"_s, this);
  heading->setObjectName(u"editTitleHeading"_s);
  QFont headingFont = heading->font();
  headingFont.setBold(true);
  headingFont.setPixelSize(17);
  heading->setFont(headingFont);
  column->addWidget(heading);
  auto *note = new QLabel(u"Shown over the video, and written into every copy that is downloaded or shared."_s, this);
  note->setObjectName(u"editTitleNote"_s);
  note->setWordWrap(true);
  QPalette muted = note->palette();
  QColor mutedText = muted.color(QPalette::WindowText);
  mutedText.setAlphaF(0.6);
  muted.setColor(QPalette::WindowText, mutedText);
  note->setPalette(muted);
  column->addWidget(note);

  auto *previewBox = new QFrame(this);
  previewBox->setObjectName(u"editTitlePreview"_s);
  previewBox->setStyleSheet(u"#editTitlePreview { background: #0B141A; border-radius: 14px; }"_s);
  previewBox->setMinimumHeight(96);
  auto *previewRow = new QVBoxLayout(previewBox);
  previewRow->setContentsMargins(14, 14, 14, 14);
  chip = new FlowTitleChip(previewBox);
  previewRow->addWidget(chip, 0, Qt::AlignLeft | Qt::AlignTop);
  empty = new QLabel(u"No title"_s, previewBox);
  empty->setObjectName(u"editTitleNone"_s);
  empty->setStyleSheet(u"color: rgba(255,255,255,128);"_s);
  previewRow->addWidget(empty, 0, Qt::AlignLeft | Qt::AlignTop);
  previewRow->addStretch(1);
  column->addWidget(previewBox);

  auto *label = new QLabel(u"Title"_s, this);
  column->addWidget(label);
  text = new QPlainTextEdit(this);
  text->setObjectName(u"editTitleField"_s);
  text->setTabChangesFocus(true);
  // Set before textChanged is connected: the handler ends in refresh(), which uses the counter and
  // the save button, and both are still null here.
  text->setPlainText(record.title);
  const int line = text->fontMetrics().lineSpacing();
  text->setMinimumHeight(line + 14);
  // The field grows from one to three lines; with a line spacing of 17 that is 31 to 65 pixels.
  text->setMaximumHeight(line * 3 + 14);
  label->setBuddy(text);
  text->setAccessibleName(u"Title"_s);
  column->addWidget(text);
  length = new QLabel(this);
  length->setObjectName(u"editTitleCounter"_s);
  column->addWidget(length, 0, Qt::AlignRight);
  connect(text, &QPlainTextEdit::textChanged, this, [this] {
    const QString now = text->toPlainText();
    if (now.size() > ExploreService::maxTitleLength) {
      QTextCursor cursor = text->textCursor();
      // setPlainText() puts the caret back at the start, so its place is read first and capped to
      // the cut text. Were the limit 80, a caret at 95 would land on 80 and one at 30 would stay
      // there.
      const int at = std::min(cursor.position(), ExploreService::maxTitleLength);
      // Without the blocker the shortened text would raise textChanged again from inside this
      // handler.
      QSignalBlocker hold(text);
      text->setPlainText(now.left(ExploreService::maxTitleLength));
      cursor = text->textCursor();
      cursor.setPosition(at);
      text->setTextCursor(cursor);
    }
    refresh();
  });

  auto *colors = new QHBoxLayout;
  colors->setSpacing(10);
  for (const QString &choice : ExploreService::titleColors()) {
    auto *disc = new TitleColorDisc(choice, this);
    // The colour is captured by value because the loop's reference is gone by the time of a click.
    connect(disc, &QAbstractButton::clicked, this, [this, choice] { chooseColor(choice); });
    colors->addWidget(disc);
    discs << disc;
  }
  colors->addStretch(1);
  column->addLayout(colors);

  saveControl = new BusyButton(u"Save title"_s, this);
  saveControl->setObjectName(u"editTitleSave"_s);
  connect(saveControl, &QPushButton::clicked, this, [this] { kit::detach(save(), u"EditTitleSheet.save"_s); });
  column->addWidget(saveControl);

  refresh();
  text->setFocus(Qt::OtherFocusReason);
}

kit::Task<bool> EditTitleSheet::show(QWidget *context, ExploreService service, ExploreVideoRecord record) {
  kit::SheetOptions options;
  options.name = u"EditTitleSheet"_s;
  auto showing = kit::showSheet(
      context, [service, record] { return new EditTitleSheet(service, record); }, options);
  const kit::Value result = co_await showing;
  // A sheet dismissed without saving gives no boolean true, and that reads as false.
  co_return result.isBool() && result.asBool();
}

// The colour has to be spelled as in titleColors(), or refresh() finds no disc to check.
void EditTitleSheet::chooseColor(const QString &choice) {
  color = choice;
  refresh();
}

// Needs the widgets it touches to exist, which is why the constructor calls it last.
void EditTitleSheet::refresh() {
  const QString now = text->toPlainText();
  chip->setTitle(now, color);
  // A title of blanks counts as none here, while the counter still counts them: three spaces show
  // "No title" and a length of 3.
  chip->setVisible(!now.trimmed().isEmpty());
  empty->setVisible(now.trimmed().isEmpty());
  length->setText(u"%1/%2"_s.arg(now.size()).arg(ExploreService::maxTitleLength));
  for (QAbstractButton *disc : discs) {
    // The click has already toggled the checkable disc. Setting the state from the colour keeps a
    // chosen disc checked when it is clicked again, and unchecks the one chosen before.
    disc->setChecked(disc->objectName() == u"titleColor"_s + color);
    disc->update();
  }
  saveControl->setBusy(saving, u"Saving the title"_s);
  saveControl->setEnabled(!saving);
}

kit::Task<void> EditTitleSheet::save() {
  if (saving) co_return;
  saving = true;
  refresh();
  // The sheet can be destroyed while the write is under way; after the await no member may be
  // touched until this pointer is tested.
  QPointer<EditTitleSheet> self(this);
  const ExploreService writer = service;
  const QString typed = text->toPlainText();
  // The error is held rather than handled in the catch block, so that success and failure both
  // pass the test of self first.
  std::exception_ptr error;
  try {
    auto storing = writer.setVideoTitle(record, color, typed);
    co_await storing;
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  if (!error) {
    // saving stays true on success, so a further click while the sheet closes starts no second
    // write.
    if (kit::Route *route = kit::Route::of(this)) route->close(kit::Value(true));
    co_return;
  }
  // Cleared before refresh(), which then enables the button again; the typed text is still in the
  // field for another try.
  saving = false;
  refresh();
  ErrorHandler::show(this, error, {.message = u"Could not save the title."_s});
}
