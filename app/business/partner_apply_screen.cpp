/*
 * Builds a two-page widget, a scrolling form and a thanks page, and keeps the form's state in step
 * with what is typed. Edits end in refresh, which takes a snapshot through fields, asks missingOf
 * for the first gap and sets the button and the hint line from the answer. Pressing the button
 * runs send, which trims the snapshot and awaits the service in a detached task that may outlive
 * the widget. The sending flag bars a second submission meanwhile. Success turns to the thanks
 * page, while a failure is shown and leaves the form filled in for another try.
 */
#include "app/common/busy_button.h"
#include "kit/ui/progress_ring.h"
#include "app/common/wheel_guard.h"
#include "app/business/partner_apply_screen.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/business/partner_application_service.h"
#include "app/common/errors/error_handler.h"
#include "app/common/text/nigerian_lgas.h"
#include "app/common/text/nigerian_states.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

const QColor partnerBrand(0xFF006D9C);

// Makes a wrapped label without a parent; the layout it is added to gives it one. A colour equal
// to one of the two theme roles below is treated as that role, and other colours, such as the
// brand card's, stay as given.
QLabel *applyText(const QString &text, int px, int weight, const QColor &colour) {
  auto *label = new QLabel(text);
  QFont f = label->font();
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  label->setFont(f);
  label->setWordWrap(true);
  label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(colour.name(QColor::HexArgb)));
  // Text in one of the theme's text colours follows the theme when it changes.
  const kit::ColorScheme &c = kit::theme().colors;
  // The role is kept as a pointer to member, not as a colour, so the handler below can read the
  // same role from whichever theme is current when it runs.
  QColor kit::ColorScheme::*role = colour == c.onSurface ? &kit::ColorScheme::onSurface
                                   : colour == c.onSurfaceVariant ? &kit::ColorScheme::onSurfaceVariant
                                                                  : nullptr;
  // The label is the context object, so the connection ends with it and the captured pointer
  // cannot dangle.
  if (role)
    QObject::connect(kit::ThemeHost::instance(), &kit::ThemeHost::themeChanged, label, [label, role] {
      label->setStyleSheet(u"color: %1; background: transparent;"_s.arg((kit::theme().colors.*role).name(QColor::HexArgb)));
    });
  return label;
}

QLabel *applyGroupLabel(const QString &text) {
  auto *label = applyText(text.toUpper(), 11, QFont::Bold, kit::theme().colors.onSurfaceVariant);
  // Starts from the label's own font so that the size and weight set by applyText survive the
  // added spacing.
  QFont f = label->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  label->setFont(f);
  return label;
}

// The returned box has a vertical layout, and callers may append to it: buildForm puts the
// character counter under the note this way.
QWidget *applyField(const QString &label, QWidget *field, const QString &note = {}) {
  const kit::ColorScheme &c = kit::theme().colors;
  auto *box = new QWidget;
  auto *column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(applyText(label, 13, QFont::DemiBold, c.onSurface));
  column->addWidget(field);
  if (!note.isEmpty()) column->addWidget(applyText(note, 12, QFont::Normal, c.onSurfaceVariant));
  return box;
}

// Each word starts with a capital, as a name is written.
void applyCapitaliseWords(QLineEdit *field) {
  // textEdited reports the user's edits but not setText, so the correction below does not call
  // this handler again. It does emit textChanged, which brings refresh up to date. Typing "ada
  // obi" gives "Ada Obi"; capitals inside a word are left alone.
  QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString &text) {
    QString shaped = text;
    for (int i = 0; i < shaped.size(); ++i)
      if (i == 0 || shaped.at(i - 1).isSpace()) shaped[i] = shaped.at(i).toUpper();
    if (shaped == text) return;
    // setText moves the cursor to the end, which would disturb typing in the middle of a name.
    // Characters are replaced one for one, so the old position still fits.
    const int at = field->cursorPosition();
    field->setText(shaped);
    field->setCursorPosition(at);
  });
}

}  // namespace

// onClose may be empty; both ways back are then disabled. The member close hides QWidget::close
// within this class, so a plain close() here calls the callback and does not close the widget.
PartnerApplyScreen::PartnerApplyScreen(std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), close(std::move(onClose)) {
  WheelGuard::apply(this);
  setObjectName(u"PartnerApplyScreen"_s);
  const auto &theme = kit::ThemeHost::instance()->theme();
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto *bar = new QHBoxLayout;
  bar->setContentsMargins(12, 12, 12, 4);
  auto *back = new QPushButton;
  back->setObjectName(u"partnerApplyClose"_s);
  kit::Icons::showThemed(back, {u"close"_s, &kit::ColorScheme::primary, 20});
  back->setToolTip(u"Back to Talvik"_s);
  back->setAccessibleName(u"Back to Talvik"_s);
  back->setEnabled(bool(close));
  kit::setButtonVariant(back, kit::ButtonVariant::Text);
  connect(back, &QPushButton::clicked, this, [this] {
    if (close) close();
  });
  bar->addWidget(back);
  auto *title = new QLabel(u"Become a Talvik partner"_s);
  title->setFont(theme.font(theme.text.titleLarge));
  bar->addWidget(title, 1);
  column->addLayout(bar);
  // Index 0 is the form and index 1 the thanks page. send switches by number, so the order of the
  // two addWidget calls matters.
  pages = new QStackedLayout;
  pages->addWidget(buildForm());
  pages->addWidget(buildThanks());
  column->addLayout(pages, 1);
  // Runs last because it reads and sets widgets made in buildForm; it gives the button, the hint
  // and the area list their first state.
  refresh();
}

// Each choice box and radio button gets its starting value before its signal is connected. The
// handlers end in refresh, which reads fields from the whole form, and the member pointers of
// widgets further down are not yet set at that point.
QWidget *PartnerApplyScreen::buildForm() {
  const kit::ColorScheme &c = kit::theme().colors;
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *holder = new QWidget;
  auto *centre = new QHBoxLayout(holder);
  centre->setContentsMargins(16, 8, 16, 24);
  auto *formBox = new QWidget;
  formBox->setMaximumWidth(520);
  auto *form = new QVBoxLayout(formBox);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(14);
  centre->addWidget(formBox, 1);

  auto *offer = new QFrame;
  offer->setObjectName(u"partnerOfferCard"_s);
  const QColor edge = partnerBrand.lighter(150);
  // The rule names the object because QLabel is itself a QFrame: a bare QFrame selector would draw
  // the border and gradient round each label inside the card too.
  offer->setStyleSheet(u"QFrame#partnerOfferCard { border-radius: 20px; border: 1px solid %1; background: qlineargradient(x1:0, y1:0,"
                       u" x2:1, y2:1, stop:0 %2, stop:1 %3); } QFrame#partnerOfferCard QLabel { color: white; background: transparent; }"_s
                           .arg(edge.name(), partnerBrand.lighter(125).name(), partnerBrand.darker(125).name()));
  auto *offerColumn = new QVBoxLayout(offer);
  offerColumn->setContentsMargins(18, 18, 18, 18);
  auto *offerTop = new QHBoxLayout;
  offerTop->addWidget(applyText(u"\u20A650"_s, 34, QFont::ExtraBold, Qt::white));
  offerTop->addWidget(applyText(u"for every person you bring"_s, 15, QFont::DemiBold, Qt::white), 1);
  offerColumn->addLayout(offerTop);
  offerColumn->addWidget(applyText(u"Paid once they fund their wallet with \u20A6500 or more and use it \u2014 a transfer, airtime, data, a "
                                   u"withdrawal, anything."_s,
                                   13, QFont::Normal, Qt::white));
  form->addWidget(offer);
  form->addWidget(applyText(u"Bring Talvik to your area"_s, 20, QFont::Bold, c.onSurface));
  form->addWidget(applyText(u"Partners sign people up across their own territory. One partner per territory, so tell us where you want "
                            u"to cover."_s,
                            13, QFont::Normal, c.onSurfaceVariant));

  form->addWidget(applyGroupLabel(u"Where you want to cover"_s));
  auto *choice = new QHBoxLayout;
  byLga = new QRadioButton(u"Local government"_s);
  byLga->setObjectName(u"partnerByLga"_s);
  byLga->setChecked(true);
  byState = new QRadioButton(u"State"_s);
  byState->setObjectName(u"partnerByState"_s);
  // The group makes the two choices exclusive, so either change flips byLga as well, and listening
  // to that one button below is enough.
  auto *group = new QButtonGroup(this);
  group->addButton(byLga);
  group->addButton(byState);
  choice->addWidget(byLga);
  choice->addWidget(byState);
  choice->addStretch(1);
  form->addLayout(choice);
  connect(byLga, &QRadioButton::toggled, this, &PartnerApplyScreen::refresh);

  states = new QComboBox;
  states->setObjectName(u"partnerState"_s);
  states->addItems(nigerianStates());
  // Filling an empty combo box can select its first entry, so the choice is cleared to make the
  // applicant pick a state. Index -1 is what fields reads as "nothing chosen".
  states->setCurrentIndex(-1);
  states->setPlaceholderText(u"Choose a state"_s);
  form->addWidget(applyField(u"State"_s, states));
  connect(states, &QComboBox::currentIndexChanged, this, &PartnerApplyScreen::stateChosen);

  lgas = new QComboBox;
  lgas->setObjectName(u"partnerLga"_s);
  lgas->setPlaceholderText(u"Choose a local government area"_s);
  lgaGroup = new QWidget;
  auto *lgaColumn = new QVBoxLayout(lgaGroup);
  lgaColumn->setContentsMargins(0, 0, 0, 0);
  lgaColumn->setSpacing(4);
  lgaColumn->addWidget(applyText(u"Local government area"_s, 13, QFont::DemiBold, c.onSurface));
  lgaColumn->addWidget(lgas);
  lgaNote = applyText(u"Pick your state first"_s, 12, QFont::Normal, c.onSurfaceVariant);
  lgaNote->setObjectName(u"partnerLgaNote"_s);
  lgaColumn->addWidget(lgaNote);
  form->addWidget(lgaGroup);
  connect(lgas, &QComboBox::currentIndexChanged, this, &PartnerApplyScreen::refresh);

  form->addWidget(applyGroupLabel(u"How we reach you"_s));
  name = new QLineEdit;
  name->setObjectName(u"partnerName"_s);
  applyCapitaliseWords(name);
  form->addWidget(applyField(u"Your full name"_s, name));
  phone = new QLineEdit;
  phone->setObjectName(u"partnerPhone"_s);
  phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  form->addWidget(applyField(u"Phone number"_s, phone, u"We will call you on this number."_s));
  email = new QLineEdit;
  email->setObjectName(u"partnerEmail"_s);
  email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  form->addWidget(applyField(u"Email address"_s, email));
  // textChanged, unlike textEdited, also covers text set by code, such as a name after its
  // capitals were corrected.
  for (QLineEdit *field : {name, phone, email}) connect(field, &QLineEdit::textChanged, this, &PartnerApplyScreen::refresh);

  form->addWidget(applyGroupLabel(u"Why you"_s));
  about = new QPlainTextEdit;
  about->setObjectName(u"partnerAbout"_s);
  // Room for four lines of text in the current font, plus 16 pixels.
  about->setFixedHeight(about->fontMetrics().lineSpacing() * 4 + 16);
  auto *aboutBox = applyField(u"Why you, for this area?"_s, about, u"Markets, associations or groups you already work with."_s);
  aboutCount = applyText(u"0/1000"_s, 11, QFont::Normal, c.onSurfaceVariant);
  aboutCount->setAlignment(Qt::AlignRight);
  aboutBox->layout()->addWidget(aboutCount);
  form->addWidget(aboutBox);
  connect(about, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = about->toPlainText();
    // Longer text is cut, not refused. Pasting 1200 characters enters here, and setPlainText emits
    // textChanged again; that nested call sees 1000, writes "1000/1000" and refreshes, so this
    // outer one just returns. Sizes are QString units, so an emoji usually counts as two.
    if (text.size() > 1000) {
      about->setPlainText(text.left(1000));
      // Replacing the text puts the cursor at the start; this sends it back to where typing at the
      // end would continue.
      about->moveCursor(QTextCursor::End);
      return;
    }
    aboutCount->setText(u"%1/1000"_s.arg(text.size()));
    refresh();
  });

  submit = new BusyButton(u"Submit application"_s);
  submit->progressRing()->setColor(kit::ThemeColor(QColor(Qt::white)));
  submit->setObjectName(u"partnerSubmit"_s);
  submit->setMinimumHeight(48);
  submit->setStyleSheet(u"QPushButton { background: %1; color: white; border: 1px solid %2; border-radius: 14px; font-weight: 700; }"
                        u" QPushButton:disabled { background: %3; border-color: transparent; }"_s
                            .arg(partnerBrand.name(), partnerBrand.lighter(150).name(), partnerBrand.lighter(170).name()));
  connect(submit, &QPushButton::clicked, this, &PartnerApplyScreen::send);
  form->addWidget(submit);
  missing = applyText({}, 12, QFont::Normal, c.onSurfaceVariant);
  missing->setObjectName(u"partnerMissing"_s);
  missing->setAlignment(Qt::AlignCenter);
  form->addWidget(missing);
  auto *footer = applyText(u"One partner per territory. We will call you either way."_s, 12, QFont::Normal, c.onSurfaceVariant);
  footer->setAlignment(Qt::AlignCenter);
  form->addWidget(footer);
  form->addStretch(1);
  scroll->setWidget(holder);
  return scroll;
}

// Shown after the service has accepted the application. Nothing here leads back to the form; the
// button only calls the close callback.
QWidget *PartnerApplyScreen::buildThanks() {
  const kit::ColorScheme &c = kit::theme().colors;
  auto *box = new QWidget;
  box->setObjectName(u"partnerThanks"_s);
  auto *column = new QVBoxLayout(box);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(14);
  column->addStretch(1);
  auto *check = new QLabel;
  kit::Icons::show(check, u"check_circle"_s, QColor(0xFF1F9D55), 64);
  column->addWidget(check, 0, Qt::AlignCenter);
  auto *heading = applyText(u"Application received"_s, 22, QFont::Bold, c.onSurface);
  heading->setAlignment(Qt::AlignCenter);
  column->addWidget(heading);
  auto *line = applyText(u"The Talvik team will review your territory and get in touch on the number you gave us. Territories are given "
                         u"to one partner each, so this is a request, not a confirmation."_s,
                         14, QFont::Normal, c.onSurfaceVariant);
  line->setAlignment(Qt::AlignCenter);
  column->addWidget(line);
  auto *back = new QPushButton(u"Back to Talvik"_s);
  back->setObjectName(u"partnerThanksBack"_s);
  back->setEnabled(bool(close));
  connect(back, &QPushButton::clicked, this, [this] {
    if (close) close();
  });
  column->addWidget(back, 0, Qt::AlignCenter);
  column->addStretch(2);
  return box;
}

// Tests the fields in the order the form shows them, so the hint leads the applicant downwards.
// With type "lga" and a state but no area it answers "your local government area"; with type
// "state" the same fields pass on to the name. Text made up of spaces counts as empty.
QString PartnerApplyScreen::missingOf(const Fields &f) {
  if (!f.state) return u"your state"_s;
  if (f.type == u"lga"_s && !f.lga) return u"your local government area"_s;
  if (f.name.trimmed().isEmpty()) return u"your name"_s;
  if (f.phone.trimmed().isEmpty()) return u"your phone number"_s;
  if (f.email.trimmed().isEmpty()) return u"your email address"_s;
  if (f.about.trimmed().isEmpty()) return u"why this area suits you"_s;
  return {};
}

// A raw snapshot: texts are not trimmed, and an area picked earlier is reported even while "State"
// is selected. send does the trimming and drops that area.
PartnerApplyScreen::Fields PartnerApplyScreen::fields() const {
  Fields f;
  f.type = byState->isChecked() ? u"state"_s : u"lga"_s;
  if (states->currentIndex() >= 0) f.state = states->currentText();
  if (lgas->currentIndex() >= 0) f.lga = lgas->currentText();
  f.name = name->text();
  f.phone = phone->text();
  f.email = email->text();
  f.about = about->toPlainText();
  return f;
}

// Asks isHidden, not isVisible, because the latter is also false while the window itself is not
// shown. The result is empty during sending too, since refresh hides the line then.
QString PartnerApplyScreen::missingLine() const { return missing->isHidden() ? QString() : missing->text(); }

void PartnerApplyScreen::stateChosen() {
  // A new state starts its local government areas afresh.
  const QSignalBlocker quiet(lgas);
  // Without the blocker, clearing, filling and resetting the list could each trigger refresh on a
  // half-built list; the single call at the end replaces them.
  lgas->clear();
  if (states->currentIndex() >= 0) lgas->addItems(lgasForState(states->currentText()));
  lgas->setCurrentIndex(-1);
  refresh();
}

// Derives the whole visible state from the fields and the sending flag, so it can be called at any
// time and in any order. Code that changes sending must call it afterwards.
void PartnerApplyScreen::refresh() {
  const Fields f = fields();
  lgaGroup->setVisible(f.type == u"lga"_s);
  lgas->setEnabled(f.state.has_value());
  // The count comes from the filled list, so stateChosen must have refilled it first: 20 entries
  // for Lagos read "The 20 local governments in Lagos".
  lgaNote->setText(f.state ? u"The %1 local governments in %2"_s.arg(lgas->count()).arg(*f.state) : u"Pick your state first"_s);
  const QString what = missingOf(f);
  submit->setBusy(sending, u"Sending your application"_s);
  submit->setEnabled(what.isEmpty() && !sending);
  missing->setText(u"Add %1 to continue"_s.arg(what));
  missing->setVisible(!what.isEmpty() && !sending);
}

void PartnerApplyScreen::send() {
  const Fields f = fields();
  // send is public, so it repeats the conditions that enable the button and does nothing when a
  // submission is running or a field is missing.
  if (sending || !missingOf(f).isEmpty()) return;
  sending = true;
  refresh();
  PartnerApplicationService::Application a;
  a.name = f.name.trimmed();
  a.phone = f.phone.trimmed();
  a.type = f.type;
  a.state = f.state.value_or(QString());
  a.email = f.email.trimmed();
  // An area chosen before switching to "State" is still in the combo box; sending it empty makes
  // the service leave it out of the request.
  a.lga = f.type == u"lga"_s ? f.lga.value_or(QString()) : QString();
  a.about = f.about.trimmed();
  // The lambda captures nothing and takes its data as parameters, because those are copied into
  // the coroutine while captures would vanish with the temporary lambda. QPointer turns null if
  // the screen is destroyed during the wait.
  kit::detach([](QPointer<PartnerApplyScreen> self, PartnerApplicationService::Application application) -> kit::Task<void> {
    try {
      auto sendingIt = PartnerApplicationService::submit(application);
      co_await sendingIt;
      if (!self) co_return;
      self->sent = true;
      self->pages->setCurrentIndex(1);
    } catch (...) {
      if (self) ErrorHandler::show(self, std::current_exception());
    }
    // Reached after success and after failure. The screen may have gone during a wait that ended
    // in an exception, so it is checked again before the flag is cleared and the button released.
    if (!self) co_return;
    self->sending = false;
    self->refresh();
  }(this, a), u"PartnerApplyScreen.send"_s);
}
