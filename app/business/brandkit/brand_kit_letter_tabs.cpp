// The letter tab and the two card tabs of the brand kit screen.

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/business/brandkit/brand_kit_tabs.h"
#include "app/common/app_cloud.h"
#include "app/common/business_card.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/document_picker.h"
#include "cloud/auth/auth.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/ui/controls.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// Makes one line edit whose label serves as both placeholder and accessible name. Given a column
// it also adds a title above and lays the field out there. With a null column, as the signer rows
// pass, there is no title and the caller must place the field itself.
QLineEdit *brandKitField(const QString &label, const QString &objectName, QVBoxLayout *into, QWidget *parent) {
  auto *field = new QLineEdit(parent);
  field->setObjectName(objectName);
  field->setPlaceholderText(label);
  field->setAccessibleName(label);
  if (into) {
    QLabel *title = businessText(label, 12, true, parent);
    into->addWidget(title);
    into->addWidget(field);
  }
  return field;
}

// Shows a refusal that the tab found itself, with nothing thrown: the sentence is wrapped as a
// UserError so that it takes the same ErrorHandler path as a failed request. It returns void,
// which lets callers speak and stop in one return statement.
void brandKitSays(QWidget *context, const QString &sentence) {
  ErrorHandler::show(context, std::make_exception_ptr(kit::UserError(sentence)), {.message = sentence});
}

// Empty when there is no auth object or nobody is signed in, so a tab can prefill a field from it
// without checking first.
QString signedInName() {
  cloud::Auth *auth = AppCloud::auth();
  const auto user = auth ? auth->currentUser() : std::nullopt;
  return user ? user->displayName : QString();
}

QString signedInEmail() {
  cloud::Auth *auth = AppCloud::auth();
  const auto user = auth ? auth->currentUser() : std::nullopt;
  return user ? user->email : QString();
}

QVBoxLayout *brandKitColumn(QWidget *tab) {
  auto *column = new QVBoxLayout(tab);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(10);
  return column;
}

}  // namespace

// ---- the letter tab ----

LetterTab::LetterTab(const BrandKitService *service, QWidget *parent) : BrandKitTab(service, parent) {
  QVBoxLayout *column = brandKitColumn(this);
  column->addWidget(businessText(u"Paste or write your letter. It is set on your letterhead with a signature line for everyone you add. "
                                 u"Or ask Kesu in chat:\n\n\u201Cput this letter on my letterhead for me and Ngozi to sign\u201D."_s,
                                 13, false, this));
  fileName = brandKitField(u"File name"_s, u"letterFileName"_s, column, this);
  fileName->setText(u"Letter"_s);
  column->addWidget(businessText(u"The letter"_s, 12, true, this));
  letter = new QPlainTextEdit(this);
  letter->setObjectName(u"letterText"_s);
  letter->setPlaceholderText(u"The Manager\nZenith Bank\n\nDear Sir,\n\n..."_s);
  // The height follows the font, between 8 and 18 lines plus 16 pixels: with a line spacing of 20
  // that is 176 to 376.
  const int lineHeight = letter->fontMetrics().lineSpacing();
  letter->setMinimumHeight(lineHeight * 8 + 16);
  letter->setMaximumHeight(lineHeight * 18 + 16);
  column->addWidget(letter);

  column->addWidget(businessText(u"Paper"_s, 15, true, this));
  auto *chips = new QHBoxLayout;
  chips->setSpacing(8);
  brandChip = new kit::Chip(u"My letterhead"_s, this);
  brandChip->setObjectName(u"letterPaperBrand"_s);
  uploadChip = new kit::Chip(u"Upload a letterhead"_s, this);
  uploadChip->setObjectName(u"letterPaperUpload"_s);
  uploadChip->setIcon(kit::Icons::icon(u"upload"_s, kit::theme().colors.primary, 18));
  plainChip = new kit::Chip(u"Plain paper"_s, this);
  plainChip->setObjectName(u"letterPaperPlain"_s);
  for (kit::Chip *chip : {brandChip, uploadChip, plainChip}) {
    // A checkable button toggles itself on a click, even when it was already the chosen paper.
    // Each click therefore has to end in refresh(), which sets all three chips again from
    // paperKind.
    chip->setCheckable(true);
    chips->addWidget(chip);
  }
  chips->addStretch(1);
  column->addLayout(chips);
  connect(brandChip, &QAbstractButton::clicked, this, [this] { choosePaper(u"brand"_s); });
  connect(plainChip, &QAbstractButton::clicked, this, [this] { choosePaper(u"plain"_s); });
  // With a file already picked the chip only selects it again; the picker opens here just for the
  // first file. Replacing the file goes through the button below.
  connect(uploadChip, &QAbstractButton::clicked, this, [this] {
    if (file) choosePaper(u"upload"_s);
    else pickLetterhead();
  });
  chooseAgain = new QPushButton(u"Choose a different file"_s, this);
  chooseAgain->setObjectName(u"letterChooseAgain"_s);
  kit::setButtonVariant(chooseAgain, kit::ButtonVariant::Text);
  connect(chooseAgain, &QPushButton::clicked, this, [this] { pickLetterhead(); });
  column->addWidget(chooseAgain, 0, Qt::AlignLeft);

  auto *signHeading = new QHBoxLayout;
  signHeading->addWidget(businessText(u"Signatures"_s, 15, true, this), 1);
  add = new QPushButton(u"Add"_s, this);
  add->setObjectName(u"letterAddSigner"_s);
  add->setIcon(kit::Icons::icon(u"person_add"_s, kit::theme().colors.primary, 18));
  kit::setButtonVariant(add, kit::ButtonVariant::Text);
  connect(add, &QPushButton::clicked, this, [this] { addSigner(); });
  signHeading->addWidget(add);
  column->addLayout(signHeading);
  signerRows = new QVBoxLayout;
  signerRows->setSpacing(6);
  column->addLayout(signerRows);
  // The first signer is whoever is signed in, or a blank row. addSigner ends in refresh(), which
  // touches the chips, chooseAgain and the Add button, so all of those must be built before this
  // call.
  addSigner(signedInName());

  addDate = new QCheckBox(u"Add today's date"_s, this);
  addDate->setObjectName(u"letterAddDate"_s);
  addDate->setChecked(true);
  column->addWidget(addDate);
  reference = brandKitField(u"Reference (optional)"_s, u"letterReference"_s, column, this);
  addMakeButton(column, u"Make the PDF"_s, u"letterMake"_s, [this] { makeLetter(); });
  addResultPlace(column);
  column->addStretch(1);
  refresh();
}

// Adds a row and its entry in signers, up to six. The limit is checked here as well as by
// disabling the Add button, so a call from code cannot pass it either.
void LetterTab::addSigner(const QString &name) {
  if (signers.size() >= 6) return;
  LetterSigner s;
  s.row = new QWidget(this);
  auto *row = new QHBoxLayout(s.row);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  s.name = brandKitField(u"Name"_s, u"letterSignerName"_s, nullptr, s.row);
  s.name->setText(name);
  s.title = brandKitField(u"Title"_s, u"letterSignerTitle"_s, nullptr, s.row);
  s.remove = new QPushButton(s.row);
  s.remove->setObjectName(u"letterSignerRemove"_s);
  s.remove->setIcon(kit::Icons::icon(u"close"_s, kit::theme().colors.onSurface, 18));
  s.remove->setToolTip(u"Remove"_s);
  kit::setButtonVariant(s.remove, kit::ButtonVariant::Text);
  // The handler keeps the row's widget and not its index, because indexes shift: after the first
  // of three rows goes, the third is at index 1.
  QWidget *rowWidget = s.row;
  connect(s.remove, &QPushButton::clicked, this, [this, rowWidget] { removeSigner(rowWidget); });
  row->addWidget(s.name, 1);
  row->addWidget(s.title, 1);
  row->addWidget(s.remove);
  signerRows->addWidget(s.row);
  // The entry goes in before refresh() counts the signers, so that going from one row to two
  // enables Remove on both.
  signers << s;
  refresh();
}

void LetterTab::removeSigner(QWidget *row) {
  // One row must stay, so the last signer can be blanked but not removed.
  if (signers.size() <= 1) return;
  for (qsizetype i = 0; i < signers.size(); ++i)
    if (signers[i].row == row) {
      signers.removeAt(i);
      // This runs inside the clicked signal of a button that lives in the row, so the row may only
      // be deleted once control is back in the event loop. Its entry has already left the list, so
      // refresh() and makeLetter() no longer reach its fields.
      row->deleteLater();
      break;
    }
  refresh();
}

void LetterTab::choosePaper(const QString &kind) {
  paperKind = kind;
  refresh();
}

// Derives the chips, the file button and the signer buttons from paperKind, file and the number of
// signers. Call it after changing any of these. It can be repeated freely, since setChecked does
// not emit clicked and so does not lead back into choosePaper.
void LetterTab::refresh() {
  brandChip->setChecked(paperKind == u"brand"_s);
  uploadChip->setChecked(paperKind == u"upload"_s);
  plainChip->setChecked(paperKind == u"plain"_s);
  uploadChip->setText(file ? file->name : u"Upload a letterhead"_s);
  chooseAgain->setVisible(paperKind == u"upload"_s && file.has_value());
  add->setEnabled(signers.size() < 6);
  for (const LetterSigner &s : signers) s.remove->setEnabled(signers.size() > 1);
}

// Picks and checks a letterhead file. The file and paperKind change together, and only once a file
// of an accepted type is in hand, so a cancel, a refusal or a failed read keeps the earlier paper
// and file.
void LetterTab::pickLetterhead() {
  try {
    const QList<PickedDocument> picked = pickDocuments({u"pdf"_s, u"png"_s, u"jpg"_s, u"jpeg"_s});
    if (picked.isEmpty()) {
      // A cancel needs this too: the upload chip has checked itself on the click, and if the paper
      // is still the brand one it must be unchecked again.
      refresh();
      return;
    }
    const QString mime = BrandKitFile::mimeFor(picked.first().name);
    if (mime.isEmpty()) {
      brandKitSays(this, u"Choose a PDF, PNG or JPEG."_s);
      refresh();
      return;
    }
    file = BrandKitFile{picked.first().bytes, picked.first().name, mime};
    paperKind = u"upload"_s;
  } catch (...) {
    ErrorHandler::show(this, std::current_exception(), {.message = u"Could not read that file."_s});
  }
  refresh();
}

// Checks the form, copies it into plain values and hands the request to startProducing. The busy
// test comes first, so that a call during a running request does nothing, not even complain about
// the text.
void LetterTab::makeLetter() {
  if (isBusy()) return;
  const QString text = letter->toPlainText();
  if (text.trimmed().isEmpty()) return brandKitSays(this, u"Write or paste the letter first."_s);
  if (paperKind == u"upload"_s && !file) return brandKitSays(this, u"Choose your letterhead file first."_s);
  QString title = fileName->text().trimmed();
  if (title.isEmpty()) title = u"Letter"_s;
  QList<BrandKitSignatory> signatories;
  // Rows without a name are dropped even if they have a title, so the list can be empty. The
  // others keep the order shown.
  for (const LetterSigner &s : signers)
    if (!s.name->text().trimmed().isEmpty()) signatories << BrandKitSignatory{s.name->text().trimmed(), s.title->text().trimmed()};
  // A picked file is kept when the user switches to another paper, so it is sent only while upload
  // is the choice. My letterhead is then the case with no file and plain false.
  const std::optional<BrandKitFile> letterhead = paperKind == u"upload"_s ? file : std::nullopt;
  const bool plain = paperKind == u"plain"_s;
  // The date is taken when the button is pressed, as text in the default locale, such as 5 March
  // 2025 in English. An unticked box gives an empty string.
  const QString date = addDate->isChecked() ? QLocale().toString(kit::Clock::now().date(), u"d MMMM yyyy"_s) : QString();
  const QString ref = reference->text().trimmed();
  // Everything is captured by value, so edits made while the request runs do not change the letter
  // being made.
  startProducing([this, title, text, signatories, letterhead, plain, date, ref] {
    return service->composeLetter(title, text, signatories, letterhead, plain, date, ref);
  });
}

// ---- the business card tab ----

CardTab::CardTab(const BrandKitService *service, QWidget *parent) : BrandKitTab(service, parent) {
  QVBoxLayout *column = brandKitColumn(this);
  column->addWidget(businessText(u"Front: your logo and business name on your colour. Back: your details, a QR code customers scan to pay "
                                 u"you, and the verified badge once you are verified. 85 x 55 mm, ready for any printer."_s,
                                 13, false, this));
  name = brandKitField(u"Name on the card"_s, u"cardName"_s, column, this);
  // Name and email are prefilled once, while the tab is built. They stay editable, and what the
  // fields hold at the press of the button is what is sent.
  name->setText(signedInName());
  title = brandKitField(u"Title, e.g. Managing Director"_s, u"cardTitle"_s, column, this);
  phone = brandKitField(u"Phone (optional)"_s, u"cardPhone"_s, column, this);
  // A hint for on-screen keyboards, not a validator: other characters can still arrive and are
  // sent as typed.
  phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  email = brandKitField(u"Email (optional)"_s, u"cardEmail"_s, column, this);
  email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  email->setText(signedInEmail());
  addMakeButton(column, u"Make my business card"_s, u"cardMake"_s, [this] {
    const kit::Map person{{u"name"_s, name->text().trimmed()},
                          {u"title"_s, title->text().trimmed()},
                          {u"phone"_s, phone->text().trimmed()},
                          {u"email"_s, email->text().trimmed()}};
    // Read at the press and not when the tab is built, so the card uses the latest design given
    // through setSavedDesign.
    const QString design = saved;
    startProducing([this, design, person] { return this->service->render(design, u"business_card"_s, person); });
  });
  addResultPlace(column);
  column->addStretch(1);
}

// ---- the staff ID card tab ----

QString IdCardTab::validUntilFrom(const QDate &start) { return QLocale().toString(start.addDays(365), u"MMM yyyy"_s); }

IdCardTab::IdCardTab(const BrandKitService *service, QWidget *parent) : BrandKitTab(service, parent) {
  QVBoxLayout *column = brandKitColumn(this);
  column->addWidget(
      businessText(u"A staff ID card, front and back, at bank-card size (CR80). The back says who to return it to."_s, 13, false, this));
  auto *photoRow = new QHBoxLayout;
  photoRow->setSpacing(12);
  frame = new QPushButton(this);
  frame->setObjectName(u"idPhoto"_s);
  frame->setFixedSize(84, 104);
  QColor tint = kit::theme().colors.primary;
  tint.setAlphaF(0.12);
  // HexArgb keeps the alpha in the colour's name; the default format would drop it and paint the
  // frame in the full primary colour.
  frame->setStyleSheet(u"QPushButton#idPhoto { border-radius: 14px; background: %1; }"_s.arg(tint.name(QColor::HexArgb)));
  frame->setIconSize(QSize(84, 104));
  connect(frame, &QPushButton::clicked, this, [this] { pickPhoto(); });
  photoRow->addWidget(frame);
  photoHint = businessText(QString(), 13, false, this, u"idPhotoHint"_s);
  photoRow->addWidget(photoHint, 1);
  column->addLayout(photoRow);
  name = brandKitField(u"Staff name"_s, u"idName"_s, column, this);
  role = brandKitField(u"Role, e.g. Sales Officer"_s, u"idRole"_s, column, this);
  auto *pair = new QHBoxLayout;
  auto *left = new QVBoxLayout, *right = new QVBoxLayout;
  idNumber = brandKitField(u"ID number"_s, u"idNumber"_s, left, this);
  validUntil = brandKitField(u"Valid until"_s, u"idValidUntil"_s, right, this);
  // Suggests 365 days from today, by month and year: 10 March 2025 gives Mar 2026 in English. It
  // is free text, so whatever the user puts there is sent.
  validUntil->setText(validUntilFrom(kit::Clock::now().date()));
  pair->addLayout(left, 1);
  pair->addLayout(right, 1);
  column->addLayout(pair);
  addMakeButton(column, u"Make the ID card"_s, u"idCardMake"_s, [this] { makeCard(); });
  addResultPlace(column);
  column->addStretch(1);
  // Sets the first icon and hint, so both the frame and photoHint must exist by now.
  showPhoto();
}

// Draws the frame from the photo field. With no photo, or with bytes that do not decode, the
// pixmap stays null and the add icon is shown.
void IdCardTab::showPhoto() {
  QPixmap picture;
  if (photo) picture.loadFromData(photo->bytes);
  if (!picture.isNull()) {
    // Scales until the frame is covered, then keeps 84 x 104 from the top left corner. A 1000 x
    // 1000 photo becomes 104 x 104 and loses 20 columns on the right.
    frame->setIcon(QIcon(picture.scaled(84, 104, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation).copy(0, 0, 84, 104)));
  } else {
    frame->setIcon(kit::Icons::icon(u"add_a_photo"_s, kit::theme().colors.primary, 32));
    // The add icon is drawn small, so the icon size has to go back to the full frame once a
    // picture is shown.
    frame->setIconSize(QSize(32, 32));
  }
  if (!picture.isNull()) frame->setIconSize(QSize(84, 104));
  photoHint->setText(photo ? u"Tap the photo to change it"_s : u"Tap to add a passport photo"_s);
}

// A cancel, a refused type or a failed read returns before showPhoto(), leaving the earlier photo
// in place.
void IdCardTab::pickPhoto() {
  try {
    const QList<PickedDocument> picked = pickDocuments({u"png"_s, u"jpg"_s, u"jpeg"_s});
    if (picked.isEmpty()) return;
    const QString mime = BrandKitFile::mimeFor(picked.first().name);
    // mimeFor also accepts PDF, which is right for a letterhead but not for a photo, so it is
    // turned away here.
    if (mime.isEmpty() || mime == u"application/pdf"_s) return brandKitSays(this, u"Choose a PNG or JPEG photo."_s);
    photo = BrandKitFile{picked.first().bytes, picked.first().name, mime};
  } catch (...) {
    ErrorHandler::show(this, std::current_exception(), {.message = u"Could not read that photo."_s});
    return;
  }
  showPhoto();
}

// Only the staff name is required; the other fields may go out empty. The role travels under the
// key title, the same key the business card uses.
void IdCardTab::makeCard() {
  if (isBusy()) return;
  if (name->text().trimmed().isEmpty()) return brandKitSays(this, u"Add the staff name."_s);
  const kit::Map person{{u"name"_s, name->text().trimmed()},
                        {u"title"_s, role->text().trimmed()},
                        {u"idNumber"_s, idNumber->text().trimmed()},
                        {u"validUntil"_s, validUntil->text().trimmed()}};
  // Design and photo are copied before the request starts, so a new saved design or another photo
  // affects only the next card.
  const QString design = saved;
  const std::optional<BrandKitFile> picture = photo;
  startProducing([this, design, person, picture] { return service->render(design, u"id_card"_s, person, picture); });
}
