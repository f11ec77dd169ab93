/*
 * Shows one business in two segments, its daily operations and its details form, and keeps both in
 * step with stored data. The form's fields plus `logo`, `brandColor` and `font` are the single
 * working copy: load() fills them, formContext() gathers them for saving, and the document writer
 * reads them whenever it needs them. The Operations content is thrown away and rebuilt by
 * renderOperations() on each change of role, accounts or logo, while the writer is carried across.
 * refreshChrome() and showBody() then bring the header and the visible page in line with the
 * current state.
 */
#include "app/common/busy_button.h"
#include "app/common/wheel_guard.h"
#include "app/business/kesu_business_context_screen.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QPropertyAnimation>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <cmath>

#include "app/business/business_team_service.h"
#include "app/business/counter/counter_screen.h"
#include "app/business/counter/pos_application_screen.h"
#include "app/business/documents/business_document_writer.h"
#include "app/business/documents/documents_library_screen.h"
#include "app/business/documents/invoice_desk.h"
#include "app/business/kyc_service.h"
#include "app/business/verification/business_verification_section.h"
#include "app/business/verification/verification_badge.h"
#include "app/business/wallet/business_wallet_service.h"
#include "app/business/wallet/money_in_sheet.h"
#include "app/business/workspace/workspace_details_widgets.h"
#include "app/business/workspace/workspace_operations_widgets.h"
#include "app/common/app_cloud.h"
#include "app/common/business_card.h"
#include "app/common/errors/error_handler.h"
#include "app/common/page_header.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/pin/require_payment_pin.h"
#include "app/wallet/wallet_action.h"
#include "cloud/firestore/firestore.h"
#include "cloud/firestore/firestore_error.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/platform.h"
#include "kit/ui/controls.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"

using namespace Qt::StringLiterals;

namespace {

// One row of the form as plain data. `mostLines` picks the widget in buildDetails(): 1 gives a
// QLineEdit, more gives a MultiLineField that starts at `fewestLines`.
struct WorkspaceFieldSpec {
  const char *label;
  const char *hint;
  const char *name;
  int fewestLines = 1;  // above one line: a field that wraps and grows up to `mostLines`
  int mostLines = 1;
};

// The details form, top to bottom; the order of KesuBusinessContextScreen's field accessors.
const WorkspaceFieldSpec workspaceFieldSpecs[] = {
    {"Business name", "", "workspaceName"},
    {"Industry", "e.g. Fashion, Catering, Logistics", "workspaceIndustry"},
    {"How customers can pay", "e.g. GTBank, 0123456789, Ada Foods Ltd", "workspacePayment", 1, 2},
    {"Short description", "What your business does, in a sentence or two", "workspaceDescription", 1, 3},
    {"Contact phone", "", "workspacePhone"},
    {"Contact email", "", "workspaceEmail"},
    {"Business address", "Street, area, city, state, country", "workspaceAddress", 2, 3},
    {"Website (optional)", "", "workspaceWebsite"},
    {"Social media handle (optional)", "@yourbusiness", "workspaceSocial"},
};

// Pairs of stored key and shown label. The first entry doubles as the fallback, both in
// fontLabel() and in the combo box, for a key that is not in the list, so the default has to stay
// first.
const QList<std::pair<QString, QString>> &workspaceFonts() {
  static const QList<std::pair<QString, QString>> list{
      {u""_s, u"Talvik default"_s},
      {u"inter"_s, u"Inter (modern, clean)"_s},
      {u"roboto"_s, u"Roboto (neutral, clean)"_s},
      {u"openSans"_s, u"Open Sans (friendly, readable)"_s},
      {u"montserrat"_s, u"Montserrat (bold, modern)"_s},
      {u"lora"_s, u"Lora (elegant serif)"_s},
      {u"merriweather"_s, u"Merriweather (classic serif)"_s},
      {u"playfairDisplay"_s, u"Playfair Display (formal serif)"_s},
      {u"verdana"_s, u"Verdana-style (Noto Sans)"_s},
  };
  return list;
}

// A null value becomes an empty string, which lets the account code test for a missing number with
// isEmpty() alone.
QString workspaceMapText(const kit::Map &m, const QString &key) {
  const kit::Value v = m.value(key);
  return v.isNull() ? QString() : v.asString();
}

// A picked picture no wider than 1200 pixels: wider ones are scaled down (PNG stays PNG, others become
// JPEG at quality 88); anything that does not read as a picture goes as it is, for the upload's checks.
QByteArray workspaceLogoBytes(const QByteArray &raw, const QString &extension) {
  QImage image;
  // Exactly 1200 pixels still goes through untouched, so a picture already at the limit is not
  // encoded a second time. A wider one keeps its proportions: 2400 x 1000 becomes 1200 x 500.
  if (!image.loadFromData(raw) || image.width() <= 1200) return raw;
  const QImage scaled = image.scaledToWidth(1200, Qt::SmoothTransformation);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  if (extension == u"png"_s) scaled.save(&buffer, "PNG");
  else scaled.save(&buffer, "JPEG", 88);
  // Nothing written means the encoder failed; the original bytes are then used instead of an empty
  // picture.
  return out.isEmpty() ? raw : out;
}

}  // namespace

// An empty id counts as no id, and the services are built from the `business` member and not from
// the parameter, so they see the same normalised value. With no id the screen stands for the
// signed-in user's own business, as shownBusinessId() works out.
KesuBusinessContextScreen::KesuBusinessContextScreen(std::optional<QString> businessId, Form form, bool openVerificationOnStart,
                                                     QWidget *parent)
    : QWidget(parent),
      ScreenContextAware(this),
      business(businessId && !businessId->isEmpty() ? businessId : std::nullopt),
      shownAs(form),
      verificationOnStart(openVerificationOnStart),
      service(business),
      operationsService(business),
      drawerService(business) {
  setObjectName(u"KesuBusinessContextScreen"_s);
  WheelGuard::apply(this);
  // Set before anything is built, because the verification and team sections, the role checks and
  // the subscriptions below all take the business from `id`.
  id = shownBusinessId();
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  header = new PageHeader(u"Business"_s, this);
  header->setBackVisible(shownAs == Form::page);
  walletBtn = new QPushButton(u"Wallet"_s, header);
  walletBtn->setObjectName(u"workspaceWallet"_s);
  kit::Icons::showThemed(walletBtn, kit::ThemedIcon(u"account_balance_wallet"_s, &kit::ColorScheme::primary, 18));
  connect(walletBtn, &QPushButton::clicked, this, [this] {
    const QString name = trimmedName();
    Destinations::open(this, u"KesuBusinessContextScreen.wallet"_s, destination::businessWalletConsent,
                       destination::BusinessWalletConsentPage{id, name.isEmpty() ? u"your business"_s : name});
  });
  settingsBtn = new QPushButton(header);
  settingsBtn->setObjectName(u"workspaceSettings"_s);
  settingsBtn->setToolTip(u"Business settings"_s);
  settingsBtn->setAccessibleName(u"Business settings"_s);
  kit::Icons::showThemed(settingsBtn, kit::ThemedIcon(u"settings"_s, &kit::ColorScheme::primary, 20));
  connect(settingsBtn, &QPushButton::clicked, this, [this] { setSegment(1); });
  chatBtn = new QPushButton(u"Kesu chat"_s, header);
  chatBtn->setObjectName(u"workspaceKesuChat"_s);
  kit::Icons::showThemed(chatBtn, kit::ThemedIcon(u"chat"_s, &kit::ColorScheme::primary, 18));
  connect(chatBtn, &QPushButton::clicked, this,
          [this] { Destinations::open(this, u"KesuBusinessContextScreen.chat"_s, destination::kesu, destination::KesuPage{}); });
  saveBtn = new QPushButton(u"Save"_s, header);
  saveBtn->setObjectName(u"workspaceSave"_s);
  connect(saveBtn, &QPushButton::clicked, this, [this] { kit::detach(persistDetails(), "KesuBusinessContextScreen._save"); });
  saveRing = new kit::ProgressRing(header);
  saveRing->setDiameter(18);
  saveRing->hide();
  // The bar's actions are flat, so that four fit beside the title at phone width.
  for (QPushButton *b : {walletBtn, settingsBtn, chatBtn, saveBtn}) {
    b->setFlat(true);
    b->setStyleSheet(u"QPushButton { padding: 4px 6px; min-width: 0px; }"_s);
  }
  for (QWidget *w : QList<QWidget *>{walletBtn, settingsBtn, chatBtn, saveBtn, saveRing}) header->addAction(w);
  layout->addWidget(header);

  segments = new kit::SegmentedButton({u"Operations"_s, u"Business details"_s}, this);
  segments->setObjectName(u"workspaceSegments"_s);
  segments->setSelected(0);
  connect(segments, &kit::SegmentedButton::selectionChanged, this, [this] {
    // refreshChrome() also sets the selection from code. Comparing with `shownSegment` keeps that
    // from starting another round of setSegment(), and a negative value, meaning nothing selected,
    // is ignored.
    if (segments->selected() >= 0 && segments->selected() != shownSegment) setSegment(segments->selected());
  });
  auto *segmentRow = new QHBoxLayout;
  segmentRow->setContentsMargins(12, 4, 12, 4);
  segmentRow->addWidget(segments);
  layout->addLayout(segmentRow);

  body = new QStackedWidget(this);
  auto *waiting = new QWidget(body);
  auto *waitingBox = new QVBoxLayout(waiting);
  auto *spinner = new kit::ProgressRing(waiting);
  spinner->setObjectName(u"workspaceLoading"_s);
  waitingBox->addStretch(1);
  waitingBox->addWidget(spinner, 0, Qt::AlignCenter);
  waitingBox->addStretch(1);
  // The order in which pages join the stack is fixed by showBody(): waiting at 0, Operations at 1,
  // details at 2.
  body->addWidget(waiting);

  const BusinessColumn ops = businessScrollColumn(body, 12);
  operationsScroll = ops.scroll;
  operationsColumn = ops.column;
  body->addWidget(operationsScroll);
  const BusinessColumn details = businessScrollColumn(body, 10);
  detailsScroll = details.scroll;
  buildDetails(details.holder, details.column);
  body->addWidget(detailsScroll);
  layout->addWidget(body, 1);
  // The writer has to exist before the first renderOperations() that gets past its loading check,
  // since that method moves the writer without testing the pointer.
  buildWriter();

  renderOperations();
  refreshChrome();
  showBody();

  // Start-up: the role, the wallet's accounts and the details load side by side.
  if (!id.isEmpty()) {
    roleSub = teamService.watchRoleFor(id).listen(this, [this](const std::optional<BusinessRole> &r) {
      // An unchanged role is dropped here, because a render rebuilds the whole Operations tab. A
      // real change also needs the header refreshed, as the settings button depends on
      // canManage().
      if (r == liveRole) return;
      liveRole = r;
      renderOperations();
      refreshChrome();
    });
    withdrawSub = teamService.watchCanWithdrawFor(id).listen(this, [this](bool can) {
      if (can == withdrawRight) return;
      // Only the withdraw action on the wallet card depends on this right, so the tab is rebuilt
      // and the header is left alone.
      withdrawRight = can;
      renderOperations();
    });
  }
  kit::detach(loadBusinessAccount(), "KesuBusinessContextScreen._loadBusinessAccount");
  kit::detach(load(), "KesuBusinessContextScreen._load");
  if (!AppCloud::currentUid().isEmpty())
    kit::detach(
        []() -> kit::Task<void> {
          // The service lives in the coroutine's own frame, so it lasts as long as the request it
          // started. The lambda captures nothing, which matters because the lambda object itself
          // is gone once this statement ends.
          PaymentService payments;
          auto refreshing = payments.refreshBankTransferCredits();
          co_await refreshing;
        }(),
        "KesuBusinessContextScreen.refreshBankTransferCredits");
}

KesuBusinessContextScreen::~KesuBusinessContextScreen() = default;

QString KesuBusinessContextScreen::shownBusinessId() const { return business.value_or(AppCloud::currentUid()); }

bool KesuBusinessContextScreen::isOwner() const { return !id.isEmpty() && id == AppCloud::currentUid(); }

// A role that has arrived decides alone: any role but staff may manage. Until then only the owner
// counts as a manager, so an invited manager first gets the team member's view and the tab is
// rebuilt when the role comes in.
bool KesuBusinessContextScreen::canManage() const {
  if (liveRole) return *liveRole != BusinessRole::staff;
  return isOwner();
}

// Gives null when the field at `i` is of the other kind or `i` is out of range, since value() then
// yields a null pointer and the cast passes it on. fieldText() relies on this to try one kind
// after the other.
QLineEdit *KesuBusinessContextScreen::lineField(int i) const { return qobject_cast<QLineEdit *>(fields.value(i)); }

MultiLineField *KesuBusinessContextScreen::longField(int i) const { return qobject_cast<MultiLineField *>(fields.value(i)); }

QString KesuBusinessContextScreen::fieldText(int i) const {
  if (QLineEdit *line = lineField(i)) return line->text();
  if (MultiLineField *text = longField(i)) return text->text();
  return {};
}

// The indexes are positions in `workspaceFieldSpecs`: 0 name, 4 phone, 5 email, 6 address. Moving
// a row there changes which fields are required here. Text made only of spaces counts as empty.
bool KesuBusinessContextScreen::detailsComplete() const {
  for (int i : {0, 4, 5, 6})
    if (fieldText(i).trimmed().isEmpty()) return false;
  return true;
}

QString KesuBusinessContextScreen::trimmedName() const { return nameField()->text().trimmed(); }

QString KesuBusinessContextScreen::title() const { return header->title(); }

bool KesuBusinessContextScreen::segmentControlShown() const { return !segments->isHidden(); }

bool KesuBusinessContextScreen::savedLineShown() const { return !savedLine->isHidden(); }

// The summary card belongs to the Operations content and is replaced with it, so callers should
// ask again after a render and not keep the pointer.
VerificationBadgeFor *KesuBusinessContextScreen::badge() const { return summary ? summary->badge() : nullptr; }

QString KesuBusinessContextScreen::fontLabel(const QString &key) {
  for (const auto &[k, label] : workspaceFonts())
    if (k == key) return label;
  return workspaceFonts().first().second;
}

ScreenContext KesuBusinessContextScreen::screenContext() const {
  return {u"business_documents"_s,
          u"Business Documents"_s,
          u"The Business Workspace document screen, where the user generates business documents (invoices, quotes, "
          u"proposals, letters) from their saved business profile and exports them to PDF or Word."_s,
          true,
          {u"Draft an invoice for a new customer"_s, u"Write a proposal cover letter"_s, u"What should a quotation include?"_s}};
}

// Any value other than 1 means Operations. That segment is rebuilt on entry so that it picks up
// the name, industry and logo as they now stand in the form, saved or not.
void KesuBusinessContextScreen::setSegment(int segment) {
  shownSegment = segment == 1 ? 1 : 0;
  if (shownSegment == 1) renderColorPicker();
  else renderOperations();
  refreshChrome();
  showBody();
}

// While the details load, the waiting page wins over whichever segment is chosen.
void KesuBusinessContextScreen::showBody() { body->setCurrentIndex(loading ? 0 : shownSegment == 1 ? 2 : 1); }

// The bar follows the name field, the role and the segment each time the screen changes.
void KesuBusinessContextScreen::refreshChrome() {
  const QString name = trimmedName();
  header->setTitle(name.isEmpty() ? u"Business"_s : name);
  const bool complete = detailsComplete();
  // With the required details filled in, the switch disappears from Operations and the settings
  // button takes its place as the way to the form. On the details segment it stays, since it is
  // the way back.
  segments->setVisible(!complete || shownSegment == 1);
  if (segments->selected() != shownSegment) segments->setSelected(shownSegment);
  walletBtn->setVisible(isOwner());
  settingsBtn->setVisible(complete && shownSegment == 0 && canManage());
  saveBtn->setVisible(!saving);
  saveRing->setVisible(saving);
  saveDetailsBtn->setEnabled(!saving);
  // Both save controls follow the same `saving` flag: the header button gives way to the ring and
  // the form's button is disabled, so neither can start a second save during the first.
  saveDetailsBtn->setBusy(saving, u"Saving business details"_s);
  savedLine->setVisible(saved);
}

// ---- The details segment ----

void KesuBusinessContextScreen::buildDetails(QWidget *holder, QVBoxLayout *column) {
  column->addWidget(workspace::businessDetailsIntro(holder));
  logoSlot = new QVBoxLayout;
  column->addLayout(logoSlot);
  renderLogoRow();
  column->addWidget(businessText(u"Business identity"_s, 16, true, holder));
  // The fields are appended to `fields` in this order, and the accessors, formContext() and load()
  // all rely on the positions. The sizes tested below are counts after appending, so 1 is the
  // name, 3 the payment details and 7 the address.
  for (const WorkspaceFieldSpec &spec : workspaceFieldSpecs) {
    column->addWidget(businessText(QString::fromUtf8(spec.label), 13, true, holder));
    QWidget *field = nullptr;
    if (spec.mostLines > 1) {
      auto *text = new MultiLineField(spec.fewestLines, spec.mostLines, holder);
      text->setPlaceholderText(QString::fromUtf8(spec.hint));
      field = text;
    } else {
      auto *line = new QLineEdit(holder);
      line->setPlaceholderText(QString::fromUtf8(spec.hint));
      field = line;
    }
    field->setObjectName(QString::fromLatin1(spec.name));
    field->setAccessibleName(QString::fromUtf8(spec.label));
    fields << field;
    if (fields.size() == 7) {
      // The address opens in a map.
      auto *row = new QHBoxLayout;
      row->addWidget(field, 1);
      auto *map = new QPushButton(holder);
      map->setObjectName(u"workspaceAddressMap"_s);
      map->setToolTip(u"Open address in map"_s);
      map->setAccessibleName(u"Open address in map"_s);
      map->setFlat(true);
      kit::Icons::showThemed(map, kit::ThemedIcon(u"map"_s, &kit::ColorScheme::primary, 20));
      connect(map, &QPushButton::clicked, this, [this] { openAddressInMap(); });
      row->addWidget(map);
      column->addLayout(row);
    } else {
      column->addWidget(field);
    }
    if (fields.size() == 1) {
      nameProblem = businessText(u"Enter your business name"_s, 12, false, holder, u"workspaceNameProblem"_s);
      nameProblem->setStyleSheet(u"color: #BA1A1A;"_s);
      nameProblem->hide();
      column->addWidget(nameProblem);
    }
    if (fields.size() == 3)
      column->addWidget(businessText(u"Optional. Kesu adds this to invoices and quotations only when you save it here."_s, 12,
                                     false, holder));
  }
  // The section keeps this callback and may run it late, so the callback holds a guarded pointer
  // and answers false once the screen is gone.
  QPointer<KesuBusinessContextScreen> self(this);
  // Built after the loop because it takes the field widgets themselves. Its callback runs the same
  // save as the buttons, so the section learns from the result whether the details were stored.
  section = new BusinessVerificationSection(id, isOwner(), {nameField(), addressField(), phoneField(), emailField()},
                                            [self]() -> kit::Task<bool> {
                                              if (!self) co_return false;
                                              auto saving = self->persistDetails();
                                              const bool done = co_await saving;
                                              co_return done;
                                            },
                                            holder);
  column->addWidget(section);
  column->addWidget(new workspace::TeamSection(id, [this] { return trimmedName(); }, holder));
  column->addWidget(businessText(u"Document styling"_s, 16, true, holder));
  column->addWidget(businessText(u"Applied automatically to every invoice, quote, proposal, and other document Kesu generates "
                                 u"or exports for you."_s,
                                 13, false, holder));
  colorSlot = new QVBoxLayout;
  column->addLayout(colorSlot);
  // At this first call the font box does not exist yet, which is why renderColorPicker() tests
  // `fonts`. The calls after the load set the box as well.
  renderColorPicker();
  column->addWidget(businessText(u"Document font"_s, 13, true, holder));
  fonts = new QComboBox(holder);
  fonts->setObjectName(u"workspaceFont"_s);
  for (const auto &[key, label] : workspaceFonts()) fonts->addItem(label, key);
  // activated fires for the user's choice and not for setCurrentIndex(), so showing a stored font
  // never writes to `font`.
  connect(fonts, &QComboBox::activated, this, [this](int index) { font = fonts->itemData(index).toString(); });
  column->addWidget(fonts);
  column->addWidget(new workspace::PersonalisationSwitch(holder));
  // The letterheads, letters and cards, made in the business's own colour and logo.
  auto *brand = new QPushButton(u"Letterhead && cards"_s, holder);
  brand->setObjectName(u"workspaceBrandKit"_s);
  kit::setButtonVariant(brand, kit::ButtonVariant::Outlined);
  connect(brand, &QPushButton::clicked, this, [this] {
    Destinations::open(this, u"KesuBusinessContextScreen.brandKit"_s, destination::brandKit, destination::BrandKitPage{id});
  });
  column->addWidget(brand, 0, Qt::AlignLeft);
  saveDetailsBtn = new BusyButton(u"Save business details"_s, holder);
  saveDetailsBtn->setBusyText(u"Saving business details..."_s);
  saveDetailsBtn->progressRing()->setColor(&kit::ColorScheme::onPrimary);
  saveDetailsBtn->setObjectName(u"workspaceSaveDetails"_s);
  kit::Icons::showThemed(saveDetailsBtn, kit::ThemedIcon(u"save"_s, &kit::ColorScheme::onPrimary, 18));
  connect(saveDetailsBtn, &QPushButton::clicked, this, [this] { kit::detach(persistDetails(), "KesuBusinessContextScreen._save"); });
  column->addWidget(saveDetailsBtn);
  // Hidden until a save succeeds. refreshChrome() shows it from the `saved` flag, which the next
  // save clears at its start.
  savedLine = businessText(u"✓ Saved. Kesu will use these details in new business documents."_s, 13, false, holder,
                           u"workspaceSavedLine"_s);
  savedLine->hide();
  column->addWidget(savedLine);
  column->addStretch(1);
}

void KesuBusinessContextScreen::renderLogoRow() {
  delete logoRow;
  std::function<void()> remove;
  // With no logo the function stays empty, so the picker receives no remove action.
  if (!logo.isEmpty()) remove = [this] { removeLogo(); };
  logoRow = new workspace::LogoPicker(
      logo, uploadingLogo, [this] { kit::detach(pickLogo(), "KesuBusinessContextScreen._pickLogo"); }, remove);
  logoSlot->addWidget(logoRow);
}

// Builds the picker anew from `brandColor`, and brings the font box into line with `font`. The
// picker reports a choice by writing straight into `brandColor`, where formContext() and the
// writer find it.
void KesuBusinessContextScreen::renderColorPicker() {
  if (!colorSlot) return;
  delete picker;
  picker = new workspace::BrandColorPicker(brandColor, [this](const QString &colour) { brandColor = colour; });
  colorSlot->addWidget(picker);
  if (fonts) {
    const int at = fonts->findData(font);
    // An unknown key shows the first entry but leaves `font` as it was, so a later save keeps the
    // stored key unless the user picks another font.
    fonts->setCurrentIndex(at < 0 ? 0 : at);
  }
}

// The texts go out as typed, without trimming. Whoever saves gets the whole form, so saving for
// one reason, such as a new logo, also stores any other edits made so far.
KesuBusinessContext KesuBusinessContextScreen::formContext() const {
  KesuBusinessContext c;
  c.businessName = nameField()->text();
  c.industry = industryField()->text();
  c.paymentInstructions = paymentField()->text();
  c.description = descriptionField()->text();
  c.contactPhone = phoneField()->text();
  c.contactEmail = emailField()->text();
  c.address = addressField()->text();
  c.website = websiteField()->text();
  c.socialHandle = socialField()->text();
  c.logoUrl = logo;
  c.brandColorHex = brandColor;
  c.documentFont = font;
  return c;
}

// Stores the form and answers whether that worked. The name check comes first and shows its own
// line under the field; after it, every path on which the screen still exists resets `saving`,
// since otherwise the header ring would keep turning and the form's button would stay disabled.
kit::Task<bool> KesuBusinessContextScreen::persistDetails() {
  kit::Alive alive(this);
  // Saving is refused until the load has ended, when the fields may not yet hold the stored
  // details and would overwrite them.
  if (shownSegment != 1 || loading) co_return false;
  const bool named = !trimmedName().isEmpty();
  nameProblem->setVisible(!named);
  if (!named) co_return false;
  saving = true;
  saved = false;
  refreshChrome();
  bool created = false;
  try {
    auto writing = service.save(formContext());
    co_await writing;
    // The owner's first save is what makes the business: its page, products, wallet and team.
    if (isOwner()) {
      BusinessKycService kyc;
      auto making = kyc.saveProfile(id, formContext());
      // True when this save brought the business into being, which only selects the message shown
      // below. Members who are not the owner skip this step and keep the value false.
      created = co_await making;
    }
  } catch (const kit::UserError &) {
    if (!alive) co_return false;
    // A UserError carries wording meant for the user and is shown as it is. Other failures,
    // handled next, get a general message.
    ErrorHandler::show(this, std::current_exception());
    saving = false;
    refreshChrome();
    co_return false;
  } catch (...) {
    if (!alive) co_return false;
    ErrorHandler::show(this, std::current_exception(), {.message = u"Could not save your business details."_s});
    saving = false;
    refreshChrome();
    co_return false;
  }
  // The details are stored by now, so the answer is true even though there is no screen left to
  // update.
  if (!alive) co_return true;
  ErrorHandler::success(this, created ? u"Your business is created. Add products, turn on the business wallet or invite your team."_s
                                      : u"Business details saved"_s);
  saved = true;
  saving = false;
  refreshChrome();
  co_return true;
}

// Picks and reads the file, then hands over to pickLogoSteps() for the part that needs the
// network. Without a file dialog on the platform it ends silently.
kit::Task<void> KesuBusinessContextScreen::pickLogo() {
  kit::Alive alive(this);
  kit::FileDialogFacility *dialogs = AppCloud::platform().fileDialogs.get();
  if (!dialogs) co_return;
  const QStringList picked =
      dialogs->openFiles({u"Business logo"_s, {}, {{u"Pictures"_s, {u"png"_s, u"jpg"_s, u"jpeg"_s, u"webp"_s}}}, false});
  // The screen may have gone while the dialog was open, so this is tested before anything else; an
  // empty list means the user cancelled.
  if (!alive || picked.isEmpty()) co_return;
  QFile file(picked.first());
  PickedLogo chosen{QFileInfo(picked.first()).fileName(), {}};
  // A file that cannot be opened leaves the bytes empty. They pass through the scaling unchanged
  // and go on to uploadLogo().
  if (file.open(QIODevice::ReadOnly)) chosen.bytes = file.readAll();
  chosen.bytes = workspaceLogoBytes(chosen.bytes, KesuBusinessContextService::logoExtension(chosen.name));
  auto steps = pickLogoSteps(chosen);
  co_await steps;
}

// Uploads the logo, stores its address with the rest of the form, then fetches the picture back
// for use in documents. `uploadingLogo` is cleared after success and failure alike, so the logo
// row leaves its uploading state either way.
kit::Task<void> KesuBusinessContextScreen::pickLogoSteps(PickedLogo file) {
  kit::Alive alive(this);
  uploadingLogo = true;
  renderLogoRow();
  try {
    auto uploading = service.uploadLogo(file);
    const QString url = co_await uploading;
    if (!alive) co_return;
    // Set before the save because formContext() reads `logo`; the other way round the old address
    // would be stored.
    logo = url;
    renderLogoRow();
    auto saving = service.save(formContext());
    co_await saving;
    if (!alive) co_return;
    auto fetching = KesuBusinessContextService::loadLogoBytes(url);
    const std::optional<QByteArray> bytes = co_await fetching;
    if (!alive) co_return;
    // The writer puts picture bytes into documents, not an address, so they are kept beside
    // `logo`. No value here means the documents go without a logo.
    logoPicture = bytes;
    ErrorHandler::success(this, u"Business logo updated"_s);
    renderOperations();
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception());
  }
  if (!alive) co_return;
  uploadingLogo = false;
  renderLogoRow();
}

// Clears the address and the bytes together, so the writer does not go on using a picture the form
// no longer shows. Nothing is stored until the next save.
void KesuBusinessContextScreen::removeLogo() {
  logo.clear();
  logoPicture.reset();
  renderLogoRow();
}

void KesuBusinessContextScreen::openAddressInMap() {
  const QString address = addressField()->text().trimmed();
  if (address.isEmpty()) return;
  // The address travels as a query value, so spaces and signs such as & in it are encoded and
  // cannot break up the link.
  QUrl url(u"https://www.google.com/maps/search/"_s);
  QUrlQuery query;
  query.addQueryItem(u"api"_s, u"1"_s);
  query.addQueryItem(u"query"_s, address);
  url.setQuery(query);
  kit::UrlLauncherFacility *launcher = AppCloud::platform().urlLauncher.get();
  // A platform without a launcher and a launcher that refuses end in the same message.
  if (!launcher || !launcher->openUrl(url))
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"Could not open a map for this address."_s)));
}

// Switches to the details and scrolls to the verification section. The scrolling is queued because
// the section's position is known only after the newly shown page has been laid out.
void KesuBusinessContextScreen::openVerification() {
  setSegment(1);
  QPointer<KesuBusinessContextScreen> self(this);
  // After the segment is laid out: the section scrolls to 5 % from the top.
  QMetaObject::invokeMethod(
      this,
      [self] {
        // The queued call runs in a later pass of the event loop, when the screen may already be
        // gone.
        if (!self || !self->section || !self->detailsScroll) return;
        QScrollBar *bar = self->detailsScroll->verticalScrollBar();
        // The section's offset inside the scrolled widget, less a twentieth of the visible height.
        // At offset 900 with 600 pixels visible the target is 900 - 30 = 870; if the bar ends at
        // 700, the clamp gives 700.
        const int target = std::clamp(self->section->mapTo(self->detailsScroll->widget(), QPoint(0, 0)).y() -
                                          int(self->detailsScroll->viewport()->height() * 0.05),
                                      0, bar->maximum());
        if (!kit::Motion::enabled()) {
          bar->setValue(target);
          return;
        }
        // No start value is set, so the animation begins wherever the bar stands. The bar owns it,
        // and it deletes itself at the end.
        auto *scrolling = new QPropertyAnimation(bar, "value", bar);
        scrolling->setDuration(350);
        scrolling->setEasingCurve(QEasingCurve::OutCubic);
        scrolling->setEndValue(target);
        scrolling->start(QAbstractAnimation::DeleteWhenStopped);
      },
      Qt::QueuedConnection);
}

// ---- Loading ----

kit::Task<void> KesuBusinessContextScreen::load() {
  kit::Alive alive(this);
  try {
    auto reading = service.get();
    const std::optional<KesuBusinessContext> stored = co_await reading;
    if (!alive) co_return;
    if (stored) {
      const QStringList texts{stored->businessName, stored->industry, stored->paymentInstructions,
                              stored->description,  stored->contactPhone, stored->contactEmail,
                              stored->address,      stored->website,      stored->socialHandle};
      // Works by position, so `texts` must list the details in the order of `workspaceFieldSpecs`.
      // Each field answers to one of the two casts, and that one takes the text.
      for (int i = 0; i < fields.size(); ++i) {
        if (QLineEdit *line = lineField(i)) line->setText(texts.value(i));
        else if (MultiLineField *text = longField(i)) text->setText(texts.value(i));
      }
      logo = stored->logoUrl;
      auto fetching = KesuBusinessContextService::loadLogoBytes(logo);
      // The waiting page stays up during this fetch, so the writer has the logo before the user
      // can reach it.
      const std::optional<QByteArray> bytes = co_await fetching;
      if (!alive) co_return;
      logoPicture = bytes;
      brandColor = stored->brandColorHex;
      font = stored->documentFont;
      // A business with stored details opens on Operations. When nothing is stored, the segment
      // stays as it was.
      shownSegment = 0;
      renderLogoRow();
      renderColorPicker();
    }
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception());
  }
  if (!alive) co_return;
  // Reached after a failure and with nothing stored as well, so the waiting page goes away in each
  // case. It must be cleared before renderOperations(), which does nothing while it is set.
  loading = false;
  renderOperations();
  refreshChrome();
  showBody();
  // Left to the end because openVerification() measures the details page, which is hidden while
  // `loading` is set.
  if (verificationOnStart) openVerification();
}

// Fills in the account numbers from the business record, and asks the wallet service when a backup
// number is lacking or the record may not be read. Apart from that refusal, errors are swallowed:
// the screen works without the numbers, and those already found stay.
kit::Task<void> KesuBusinessContextScreen::loadBusinessAccount() {
  kit::Alive alive(this);
  cloud::Firestore *db = AppCloud::firestore();
  // The id becomes part of a document path, where a slash would point to a different place.
  if (id.isEmpty() || id.contains(u'/') || !db) co_return;
  // A co_await is not allowed inside a catch block, so the handler only notes the refusal and the
  // second request is made after it.
  bool refused = false;
  try {
    auto reading = db->doc(u"businesses/"_s + id).get();
    const cloud::DocumentSnapshot doc = co_await reading;
    if (!alive || !doc.exists()) co_return;
    const kit::Map data = doc.data();
    if (!data.value(u"virtualAccount"_s).isMap()) co_return;
    const kit::Map va = data.value(u"virtualAccount"_s).asMap();
    const kit::Map backup = va.value(u"backupAccount"_s).asMap();
    account = workspaceMapText(va, u"accountNumber"_s);
    bank = workspaceMapText(va, u"bankName"_s);
    backupAccount = workspaceMapText(backup, u"accountNumber"_s);
    backupBank = workspaceMapText(backup, u"bankName"_s);
    // Shown at once, so the main number does not wait for the slower request for a backup.
    renderOperations();
    // Goes on only for a main account from this one provider that has no backup yet. A backup
    // already present, another provider or no main number ends the work here.
    if (!backupAccount.isEmpty() || workspaceMapText(va, u"provider"_s) != u"flutterwave_psa"_s || account.isEmpty()) co_return;
    BusinessWalletService wallets;
    auto provisioning = wallets.provisionAccountNumber(id);
    const std::optional<BusinessBankAccount> answer = co_await provisioning;
    // An answer without a backup number changes nothing, so the numbers already shown are not
    // replaced by blanks.
    if (!alive || !answer || answer->backupAccountNumber.isEmpty()) co_return;
    backupAccount = answer->backupAccountNumber;
    backupBank = answer->backupBankName;
    renderOperations();
  } catch (const cloud::FirestoreError &e) {
    // Other database errors leave `refused` false and end the method below, without a second
    // request.
    refused = e.code() == u"permission-denied"_s;
  } catch (...) {
    // The accounts stay as they are.
  }
  if (!refused || !alive) co_return;
  // Staff do not read the wallet's figures: the numbers come from the route the whole team asks.
  BusinessWalletService wallets;
  auto asking = wallets.provisionAccountNumber(id);
  const std::optional<BusinessBankAccount> answer = co_await asking;
  // No answer leaves the four values as they were; an answer replaces them all, as nothing was
  // read from the record on this path.
  if (!alive || !answer) co_return;
  account = answer->accountNumber;
  bank = answer->bankName;
  backupAccount = answer->backupAccountNumber;
  backupBank = answer->backupBankName;
  renderOperations();
}

// ---- The Operations segment ----

void KesuBusinessContextScreen::renderOperations() {
  // Nothing of the tab shows while the details load; the end of the load builds it once.
  if (!operationsColumn || loading) return;
  // Read before the old content is deleted, which would lose the position, and set again at the
  // end.
  const int scrolled = operationsScroll->verticalScrollBar()->value();
  // The writer holds a request and a written document: it outlives the rebuild.
  writer->hide();
  // Moved out to the screen before the old content goes. As a child of that content the writer
  // would be deleted with it.
  writer->setParent(this);
  delete operationsContent;
  // The old summary died with its parent, so the pointer is cleared before a new one is made.
  summary = nullptr;
  operationsContent = new QWidget;
  auto *c = new QVBoxLayout(operationsContent);
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(12);
  c->addWidget(new workspace::PendingInviteBanner(operationsContent));
  c->addWidget(new workspace::BusinessSwitcher(id, [this](const QString &chosen) { switchTo(chosen); }, operationsContent));
  // Splits the tab in two: managers get the wallet card and the cashbook, other members the team
  // actions without any balances. The documents shelf, the writer and the histories are there for
  // both.
  const bool seesMoney = canManage();
  std::function<void()> edit;
  if (seesMoney) edit = [this] { setSegment(1); };
  summary = new workspace::BusinessSummary(trimmedName(), industryField()->text().trimmed(), logo, id, edit, operationsContent);
  c->addWidget(summary);
  c->addWidget(new workspace::VerifyBusinessTile(id, isOwner(), [this] { openVerification(); }, operationsContent));
  const QString name = trimmedName();
  if (seesMoney) {
    workspace::BusinessWalletCard::Inputs in;
    in.businessName = name;
    in.accountNumber = account;
    in.bankName = bank;
    in.backupAccountNumber = backupAccount;
    in.backupBankName = backupBank;
    in.openWallet = [this] { Destinations::open(this, u"KesuBusinessContextScreen.wallet"_s, destination::wallet); };
    // `name` is copied as it stands at this render, while the account numbers are read through
    // `this` at the moment of the tap.
    in.collect = [this, name] {
      kit::detach(MoneyInSheet::show(this, account, backupAccount, backupBank, bank, id, name, id), "KesuBusinessContextScreen.collect");
    };
    in.send = [this] {
      Destinations::open(this, u"KesuBusinessContextScreen.send"_s, destination::businessMoneyOut, destination::BusinessMoneyOutPage{id});
    };
    in.payBills = [this, name] {
      Destinations::open(this, u"KesuBusinessContextScreen.bills"_s, destination::bills, destination::BillsPage{{}, id, name});
    };
    in.counter = [this] { openCounter(); };
    in.sendBill = [this] { openIssueInvoice(); };
    in.products = [this] { openProducts(); };
    in.pos = [this] { openPosTerminal(); };
    in.rideHub = [this] {
      Destinations::open(this, u"KesuBusinessContextScreen.ride"_s, destination::driveHub, destination::DriveHubPage{id});
    };
    in.learn = [this] { Destinations::open(this, u"KesuBusinessContextScreen.learn"_s, destination::learnHome); };
    // Left unset for a manager without the right, so the card receives no withdraw action. The
    // watch on that right renders again when it changes.
    if (isOwner() || withdrawRight)
      in.withdraw = [this, name](qint64 available) {
        // The card gives the balance in hundredths and the page expects whole units: 250050
        // becomes 2500.50.
        Destinations::open(this, u"KesuBusinessContextScreen.withdraw"_s, destination::withdraw,
                           destination::WithdrawPage{double(available) / 100.0, id, name.isEmpty() ? u"your business wallet"_s : name});
      };
    // Adding money draws on the signed-in user's own wallet or bank, and is offered to the owner
    // alone.
    if (isOwner()) in.addMoney = [this] { addMoneyToBusiness(); };
    c->addWidget(new workspace::BusinessWalletCard(drawerService, in, operationsContent));
  } else {
    c->addWidget(new workspace::TeamMemberActions(
        id, name, [this] { openIssueInvoice(); }, [this] { openCounter(); }, [this] { openProducts(); }, operationsContent));
  }
  c->addWidget(new DocumentsShelf(
      [this](int tab) { kit::detach(writer->openDocumentsLibrary(tab), "KesuBusinessContextScreen._openDocumentsLibrary"); },
      operationsContent));
  if (seesMoney)
    c->addWidget(new workspace::CashbookOverview(
        id,
        [this] {
          Destinations::open(this, u"KesuBusinessContextScreen.cashbook"_s, destination::businessHistory,
                             destination::BusinessHistoryPage{id});
        },
        operationsContent));
  // Taken into the new content before it joins the layout; from here until the next render the
  // writer shares that content's lifetime.
  writer->setParent(operationsContent);
  c->addWidget(writer);
  writer->show();
  // What the assistant wrote, by kind, with who asked for it.
  QList<workspace::OperationsHistory *> histories;
  // A tapped record comes back into the writer above, as from the documents library.
  QPointer<BusinessDocumentWriter> into(writer);
  // The histories can outlive a tap's target, so the writer is held by a guarded pointer. The
  // record's type, request and result together are what it needs to show the document again.
  const std::function<void(const KesuBusinessOperation &)> reopen = [into](const KesuBusinessOperation &op) {
    if (into) into->reopen(op.type, op.request, op.result);
  };
  // Each list shows only the kinds named in its filter, so a document of a kind listed in none of
  // the three does not appear here.
  histories << new workspace::OperationsHistory(operationsService, reopen, {u"invoice"_s}, u"Invoices Kesu wrote"_s, operationsContent);
  histories << new workspace::OperationsHistory(operationsService, reopen, {u"quotation"_s}, u"Quotations"_s, operationsContent);
  histories << new workspace::OperationsHistory(operationsService, reopen, {u"proposal"_s, u"formal letter"_s, u"memo"_s},
                                                u"Proposals, letters and memos"_s, operationsContent);
  for (workspace::OperationsHistory *h : histories) c->addWidget(h);
  if (!id.isEmpty()) {
    QPointer<QWidget> holder(operationsContent);
    // Maps each member's uid to a name and gives the map to all three lists. The lambda copies
    // `histories`, so the lists must be complete before this point, and it tests `holder` first
    // because they are deleted together with the content.
    auto *names = new kit::Subscription(teamService.watchTeam(id).listen(operationsContent, [histories, holder](const QList<BusinessMember> &team) {
      if (!holder) return;
      QHash<QString, QString> byUid;
      for (const BusinessMember &m : team) byUid.insert(m.uid, m.bestName());
      for (workspace::OperationsHistory *h : histories) h->setNames(byUid);
    }));
    // The subscription sits on the heap and no widget owns it. Tying it to the content's end stops
    // the old watch at each rebuild; otherwise one more would stay alive with every render.
    connect(operationsContent, &QObject::destroyed, operationsContent, [names] { delete names; });
  }
  c->addStretch(1);
  operationsColumn->addWidget(operationsContent);
  operationsScroll->verticalScrollBar()->setValue(scrolled);
}

// The document panel: the writer on the form's values as they stand, with the workspace's tools.
void KesuBusinessContextScreen::buildWriter() {
  // The writer calls this whenever it needs the details, so a document uses the form as it is at
  // that moment, including edits not yet saved and account numbers that arrived later.
  writer = new BusinessDocumentWriter(business, [this] {
    BusinessWriterDetails d;
    d.businessName = nameField()->text();
    d.industry = industryField()->text();
    d.description = descriptionField()->text();
    d.contactPhone = phoneField()->text();
    d.contactEmail = emailField()->text();
    d.address = addressField()->text();
    d.website = websiteField()->text();
    d.paymentInstructions = paymentField()->text();
    d.logoBytes = logoPicture.value_or(QByteArray());
    d.brandColorHex = brandColor;
    d.documentFont = font;
    d.accountNumber = account;
    d.bankName = bank;
    d.backupAccountNumber = backupAccount;
    d.backupBankName = backupBank;
    return d;
  }, nullptr, this);
  writer->hide();
  // Without a name no document can be headed, so the writer sends the user to the form where it is
  // entered.
  writer->setOnNeedsBusinessName([this] { setSegment(1); });
  workspace::WorkspaceToolActions tools;
  tools.bookkeeping = [this] {
    Destinations::open(this, u"KesuBusinessContextScreen.bookkeeping"_s, destination::businessHistory, destination::BusinessHistoryPage{id});
  };
  tools.paymentLink = [this] {
    Destinations::open(this, u"KesuBusinessContextScreen.paymentLink"_s, destination::paymentLink,
                       destination::PaymentLinkPage{id, trimmedName()});
  };
  // The five document tools differ only in the kind they pass on; the text chosen here is the
  // writer's key for what to draft.
  tools.invoice = [this] { writer->startDocument(u"Invoice"_s); };
  tools.quotation = [this] { writer->startDocument(u"Quotation"_s); };
  tools.proposal = [this] { writer->startDocument(u"Proposal"_s); };
  tools.letter = [this] { writer->startDocument(u"Formal Letter"_s); };
  tools.memo = [this] { writer->startDocument(u"Memo"_s); };
  // A door shows only once the screen behind it is part of the app.
  if (Destinations::has(destination::brandKit))
    tools.letterhead = [this] {
      Destinations::open(this, u"KesuBusinessContextScreen.brandKit"_s, destination::brandKit, destination::BrandKitPage{id});
    };
  if (Destinations::has(destination::createImage))
    tools.createImage = [this] {
      Destinations::open(this, u"KesuBusinessContextScreen.createImage"_s, destination::createImage, destination::CreateImagePage{id});
    };
  // Set last, because a tool whose action was left empty above has to be known by the time the
  // buttons are made.
  writer->setTools(workspace::workspaceTools(tools, writer));
}

// The user's own business is passed as no id, which the constructor turns back into the current
// uid; any other is named outright.
void KesuBusinessContextScreen::switchTo(const QString &chosen) {
  const QString uid = AppCloud::currentUid();
  destination::KesuBusinessPage page{chosen == uid ? std::nullopt : std::optional(chosen), false};
  kit::Navigator *nav = kit::Navigator::of(this);
  if (shownAs == Form::page && nav) {
    auto route = Destinations::routeOrRecord(u"KesuBusinessContextScreen._switch"_s, destination::kesuBusiness, page);
    // The page is replaced, so going back after several switches does not lead through each
    // business seen before.
    if (route) kit::detach(nav->pushReplacement<kit::Value>(std::move(route)), "KesuBusinessContextScreen._switch");
    return;
  }
  // The home's tab stays where it is; the chosen business opens over it.
  Destinations::open(this, u"KesuBusinessContextScreen._switch"_s, destination::kesuBusiness, page);
}

void KesuBusinessContextScreen::openCounter() {
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) return;
  const QString bid = id, name = trimmedName();
  // Owner and manager get true, staff false. A role that has not arrived compares unequal to
  // manager, so for anyone but the owner it counts as false.
  const bool all = isOwner() || liveRole == BusinessRole::manager;
  // The route's builder takes copies and not `this`, so it does not depend on the screen still
  // being there when it runs.
  kit::detach(nav->push(std::make_unique<kit::PageRoute>([bid, name, all] { return new CounterScreen(bid, name, all); },
                                                        u"CounterScreen"_s)),
              "KesuBusinessContextScreen._openCounter");
}

void KesuBusinessContextScreen::openProducts() {
  const QString name = trimmedName();
  Destinations::open(this, u"KesuBusinessContextScreen._openProducts"_s, destination::businessProducts,
                     PayableBusiness{id, name.isEmpty() ? u"Your business"_s : name, {}, {}, {}});
}

void KesuBusinessContextScreen::openPosTerminal() {
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) return;
  const QString bid = id, name = trimmedName();
  kit::detach(nav->push(std::make_unique<kit::PageRoute>([bid, name] { return new PosApplicationScreen(bid, name); },
                                                        u"PosApplicationScreen"_s)),
              "KesuBusinessContextScreen._openPosTerminal");
}

void KesuBusinessContextScreen::openIssueInvoice() {
  // The account numbers are copied in as they are now. If they are still loading, the invoice desk
  // gets empty ones.
  kit::detach(InvoiceDesk::issueInvoice(this, KesuBusinessInvoiceService(id),
                                        InvoiceAccountDetails{account, bank, trimmedName(), backupAccount, backupBank}),
              "KesuBusinessContextScreen.sendBill");
}

// ---- Adding money ----

std::optional<double> KesuBusinessContextScreen::addMoneyAmount(const QString &typed) {
  QString text = typed.trimmed();
  // Commas are dropped as thousands separators: "1,500" becomes 1500.
  text.remove(u',');
  bool ok = false;
  const double naira = text.toDouble(&ok);
  if (!ok || !std::isfinite(naira) || naira < 1) return std::nullopt;
  return naira;
}

void KesuBusinessContextScreen::addMoneyToBusiness() { kit::detach(addMoneySteps(), "KesuBusinessContextScreen._addMoneyToBusiness"); }

// Asks for the amount and the source in one dialog, then takes one of two paths: a bank transfer
// opens its own funding page, a wallet transfer asks for the payment PIN and moves the money at
// once.
kit::Task<void> KesuBusinessContextScreen::addMoneySteps() {
  kit::Alive alive(this);
  const QString name = trimmedName();
  const QString label = name.isEmpty() ? u"your business"_s : name;
  auto asking = kit::showDialog(this, [label]() -> QWidget * {
    auto *box = new QWidget;
    box->setObjectName(u"addMoneyDialog"_s);
    auto *v = new QVBoxLayout(box);
    v->addWidget(businessText(u"Add money to business"_s, 18, true, box));
    v->addWidget(businessText(u"Into "_s + label + u"."_s, 14, false, box));
    v->addWidget(businessText(u"Amount"_s, 13, true, box));
    auto *amount = new QLineEdit(box);
    amount->setObjectName(u"addMoneyAmount"_s);
    amount->setPlaceholderText(u"₦ "_s);
    amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    v->addWidget(amount);
    // Both source buttons close the dialog with the same kind of map. The amount goes back as raw
    // text and is checked after the dialog has closed.
    const auto choose = [amount](const QString &how) {
      if (kit::Navigator *nav = kit::Navigator::of(amount)) nav->pop(kit::Map{{"choice", how}, {"amount", amount->text()}});
    };
    auto *wallet = new QPushButton(u"From my Talvik wallet"_s, box);
    wallet->setObjectName(u"addMoneyWallet"_s);
    wallet->setDefault(true);
    QObject::connect(wallet, &QPushButton::clicked, box, [choose] { choose(u"wallet"_s); });
    auto *transfer = new QPushButton(u"By bank transfer"_s, box);
    transfer->setObjectName(u"addMoneyTransfer"_s);
    QObject::connect(transfer, &QPushButton::clicked, box, [choose] { choose(u"transfer"_s); });
    auto *cancel = new QPushButton(u"Cancel"_s, box);
    cancel->setObjectName(u"addMoneyCancel"_s);
    cancel->setFlat(true);
    QObject::connect(cancel, &QPushButton::clicked, box, [amount] {
      // Closing without a value is what tells a cancel apart: the answer is then not a map, and
      // the steps end without a message.
      if (kit::Navigator *nav = kit::Navigator::of(amount)) nav->pop();
    });
    v->addWidget(wallet);
    v->addWidget(transfer);
    v->addWidget(cancel, 0, Qt::AlignRight);
    // Queued, because the field can take the focus only once the dialog holding it is on screen.
    QMetaObject::invokeMethod(amount, [amount] { amount->setFocus(); }, Qt::QueuedConnection);
    return box;
  });
  const kit::Value answer = co_await asking;
  if (!alive || !answer.isMap()) co_return;
  const QString choice = answer.asMap().value(u"choice"_s).asString();
  const std::optional<double> amount = addMoneyAmount(answer.asMap().value(u"amount"_s).asString());
  if (!amount) {
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"Enter a valid amount."_s)));
    co_return;
  }
  const double naira = *amount;
  // Only "transfer" is tested; the other button's "wallet" falls through to the PIN and the
  // transfer below.
  if (choice == u"transfer"_s) {
    auto funding = Destinations::push(this, u"KesuBusinessContextScreen._addMoneyToBusiness"_s, destination::bankTransferFunding,
                                      destination::BankTransferFundingPage{naira, id});
    co_await funding;
    co_return;
  }
  auto gate = requirePaymentPin(this);
  const bool confirmed = co_await gate;
  // Nothing has been moved yet, so a refused PIN or a closed screen ends the steps with no trace.
  if (!alive || !confirmed) co_return;
  try {
    PaymentService payments;
    auto moving = payments.transferWalletFunds(id, naira, id);
    co_await moving;
    if (alive) ErrorHandler::success(this, u"Added to your business wallet"_s);
  } catch (...) {
    // Once the transfer has been asked for, closing the screen does not call it back; only the
    // message is left out. Failures get wording made for money operations in place of the general
    // one.
    if (alive)
      ErrorHandler::show(this, std::current_exception(), {.message = ErrorHandler::moneyOperationMessage(std::current_exception())});
  }
}

namespace {
// Runs when the program starts and registers how to build this screen, so others can open it by
// destination without including its header. Screens opened this way take the page form, with a
// back button.
[[maybe_unused]] const bool kesuBusinessScreenDestination = Destinations::add<destination::KesuBusinessPage>(
    destination::kesuBusiness, [](const destination::KesuBusinessPage &p) {
      return new KesuBusinessContextScreen(p.businessId, KesuBusinessContextScreen::Form::page, p.openVerificationOnStart);
    });
}  // namespace
