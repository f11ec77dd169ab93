/*
 * Builds the verification card once, then keeps it in step with live documents and the owner's
 * actions. Snapshots of the profile, its private part, the kept identity numbers and the user's
 * own record are stored in members, and render turns those members into what is visible. Adding,
 * removing and sending run as coroutines that change the same members and call render again. The
 * first profile snapshot is what makes the section appear, and isEditable decides when the form
 * accepts changes. A submission first checks the fields, then saves the details form, and only
 * then goes to the service.
 */
#include "app/business/verification/business_verification_section.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/text/multi_line_field.h"
#include "app/common/business_card.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/document_picker.h"
#include "app/common/invite_service.h"
#include "app/common/platform_url.h"
#include "app/common/talvik_verified_badge.h"
#include "app/shell/navigation/destinations.h"
#include "cloud/firestore/firestore.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/ui/icons.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// The same blue as the card's tint in the constructor: 0x6D is 109 and 0x9C is 156.
const QColor kycBrand(0xFF006D9C);
const QColor kycGreen(0xFF1F9D55);
const QColor kycAmber(0xFFF59E0B);

QLineEdit *kycField(const QString &label, const QString &hint, QVBoxLayout *into, QWidget *parent) {
  into->addWidget(businessText(label, 13, true, parent));
  auto *field = new QLineEdit(parent);
  field->setPlaceholderText(hint);
  into->addWidget(field);
  return field;
}

}  // namespace

// The details fields are kept as plain pointers to widgets made elsewhere and are read at each
// submission, so they must still exist then.
BusinessVerificationSection::BusinessVerificationSection(QString id, bool isOwner, DetailsFields fields, std::function<kit::Task<bool>()> save,
                                                         QWidget *parent)
    : QWidget(parent), businessId(std::move(id)), owner(isOwner), details(fields), saveDetails(std::move(save)) {
  setObjectName(u"businessVerificationSection"_s);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  body = new QFrame(this);
  body->setObjectName(u"verificationCard"_s);
  body->setStyleSheet(u"QFrame#verificationCard { background: rgba(0, 109, 156, 20); border-radius: 18px; }"_s);
  outer->addWidget(body);
  auto *column = new QVBoxLayout(body);
  column->setContentsMargins(16, 14, 16, 16);
  column->setSpacing(8);

  auto *titleRow = new QHBoxLayout;
  markHolder = new QWidget(body);
  markHolder->setFixedSize(24, 24);
  // A layout created with a widget as parent installs itself there, so render reaches it through
  // layout() and no pointer is kept.
  new QHBoxLayout(markHolder);
  markHolder->layout()->setContentsMargins(0, 0, 0, 0);
  titleRow->addWidget(markHolder);
  title = businessText(QString(), 16, true, body);
  title->setObjectName(u"verificationTitle"_s);
  titleRow->addWidget(title, 1);
  status = businessText(QString(), 13, true, body);
  status->setObjectName(u"verificationStatus"_s);
  status->setWordWrap(false);
  titleRow->addWidget(status);
  column->addLayout(titleRow);
  explain = businessText(QString(), 13, false, body);
  explain->setObjectName(u"verificationExplanation"_s);
  column->addWidget(explain);
  note = businessText(QString(), 13, true, body);
  note->setObjectName(u"verificationNote"_s);
  column->addWidget(note);

  form = new QWidget(body);
  auto *fl = new QVBoxLayout(form);
  fl->setContentsMargins(0, 4, 0, 0);
  fl->setSpacing(6);
  rc = kycField(u"CAC registration number"_s, u"RC1234567 or BN1234567"_s, fl, form);
  rc->setObjectName(u"verificationRc"_s);
  // textEdited fires for the user's edits only, so the setText inside does not call this handler
  // again.
  connect(rc, &QLineEdit::textEdited, this, [this](const QString &t) {
    // setText moves the cursor to the end, so its place is kept and put back. Typing "rc" before
    // "123" leaves the cursor at 2, and it is still at 2 in "RC123".
    const int at = rc->cursorPosition();
    rc->setText(t.toUpper());  // typed in capitals
    rc->setCursorPosition(at);
  });
  tin = kycField(u"Tax number (TIN)"_s, u"8 to 14 digits"_s, fl, form);
  tin->setObjectName(u"verificationTin"_s);
  tin->setInputMethodHints(Qt::ImhDigitsOnly);
  nin = kycField(u"Your NIN"_s, u"11 digits"_s, fl, form);
  nin->setObjectName(u"verificationNin"_s);
  nin->setInputMethodHints(Qt::ImhDigitsOnly);

  auto *docsRow = new QHBoxLayout;
  docsIcon = new QLabel(form);
  docsRow->addWidget(docsIcon, 0, Qt::AlignTop);
  auto *docsWords = new QVBoxLayout;
  docsTitle = businessText(QString(), 14, true, form);
  docsTitle->setObjectName(u"verificationDocsTitle"_s);
  docsWords->addWidget(docsTitle);
  docsWords->addWidget(businessText(u"A photo or PDF, up to 10 MB. Only Talvik sees it."_s, 12, false, form));
  docsRow->addLayout(docsWords, 1);
  addButton = new QPushButton(form);
  addButton->setObjectName(u"verificationAdd"_s);
  connect(addButton, &QPushButton::clicked, this, [this] { addDocuments(); });
  docsRow->addWidget(addButton);
  auto *spin = new kit::ProgressRing(form);
  spin->setFixedSize(18, 18);
  addSpinner = spin;
  docsRow->addWidget(addSpinner);
  fl->addLayout(docsRow);
  docRows = new QVBoxLayout;
  fl->addLayout(docRows);

  auto *bvnRow = new QHBoxLayout;
  bvnIcon = new QLabel(form);
  bvnRow->addWidget(bvnIcon, 0, Qt::AlignTop);
  auto *bvnWords = new QVBoxLayout;
  bvnTitle = businessText(QString(), 14, true, form);
  bvnTitle->setObjectName(u"verificationBvn"_s);
  bvnWords->addWidget(bvnTitle);
  bvnSub = businessText(u"A confirmed owner is checked faster."_s, 12, false, form);
  bvnWords->addWidget(bvnSub);
  bvnRow->addLayout(bvnWords, 1);
  bvnConfirm = new QPushButton(u"Confirm"_s, form);
  bvnConfirm->setObjectName(u"verificationBvnConfirm"_s);
  // Only opens the request page. The outcome comes back through the subscription to the user's
  // record, not from this call.
  connect(bvnConfirm, &QPushButton::clicked, this, [this] {
    Destinations::open(this, u"BusinessVerificationSection._confirmBvn"_s, destination::verificationRequest);
  });
  bvnRow->addWidget(bvnConfirm);
  fl->addLayout(bvnRow);

  termsBlock = new QWidget(form);
  auto *tl = new QVBoxLayout(termsBlock);
  tl->setContentsMargins(0, 4, 0, 0);
  // The box's words wrap in a label of their own: a check box's text never wraps, and this one is long.
  const QString termsWords = u"I confirm these details are true and I accept the Talvik business terms."_s;
  auto *termsRow = new QHBoxLayout;
  terms = new QCheckBox(termsBlock);
  terms->setObjectName(u"verificationTerms"_s);
  // The box has no text of its own, so a screen reader needs the words given here.
  terms->setAccessibleName(termsWords);
  termsRow->addWidget(terms, 0, Qt::AlignTop);
  QLabel *termsLabel = businessText(termsWords, 13, false, termsBlock);
  termsLabel->setBuddy(terms);
  termsRow->addWidget(termsLabel, 1);
  tl->addLayout(termsRow);
  auto *link = new QPushButton(u"Read the terms"_s, termsBlock);
  link->setObjectName(u"verificationReadTerms"_s);
  link->setFlat(true);
  connect(link, &QPushButton::clicked, this, [] {
    openPlatformUrl(InviteService::webSite() + u"/terms-of-service#11-business-merchant-and-marketplace-features"_s);
  });
  tl->addWidget(link, 0, Qt::AlignLeft);
  problemLabel = businessText(QString(), 13, true, termsBlock);
  problemLabel->setObjectName(u"verificationProblem"_s);
  tl->addWidget(problemLabel);
  submit = new QPushButton(termsBlock);
  submit->setObjectName(u"verificationSubmit"_s);
  connect(submit, &QPushButton::clicked, this, [this] { send(); });
  tl->addWidget(submit);
  fl->addWidget(termsBlock);
  column->addWidget(form);

  // The id becomes one segment of a document path. An empty id or one with a slash would address
  // something else: "a/b" gives businessProfiles/a/b, three segments, which is a collection and
  // not a document. Without these subscriptions no profile arrives and the section stays hidden.
  if (cloud::Firestore *db = AppCloud::firestore(); db && !businessId.isEmpty() && !businessId.contains(u'/')) {
    // A profile document that does not exist is passed on as an empty map, so the section still
    // appears. A stream error is ignored and leaves the last state on screen.
    profileSub = db->doc(u"businessProfiles/"_s + businessId)
                     .snapshots()
                     .listen(
                         this, [this](const cloud::DocumentSnapshot &doc) { showProfile(doc.exists() ? doc.data() : kit::Map{}); },
                         [](std::exception_ptr) {});
    privateSub = db->doc(BusinessKycService::privatePath(businessId))
                     .snapshots()
                     .listen(
                         this, [this](const cloud::DocumentSnapshot &doc) { showPrivate(doc.exists() ? doc.data() : kit::Map{}); },
                         [](std::exception_ptr) {});
    // The identity numbers sent before are kept apart from the profile, for the owner only: after a
    // rejection the form starts with them rather than asking for them again.
    if (owner)
      identitySub = db->doc(u"businessKyc/"_s + businessId)
                        .snapshots()
                        .listen(
                            this,
                            [this](const cloud::DocumentSnapshot &doc) {
                              if (!doc.exists()) return;
                              const kit::Map d = doc.data();
                              // Fills a number only while its field is blank. With showProfile
                              // writing any number the profile holds, the profile's number wins
                              // whichever of the two snapshots comes first.
                              if (tin->text().trimmed().isEmpty()) tin->setText(d.value(u"taxId"_s).asString());
                              if (nin->text().trimmed().isEmpty()) nin->setText(d.value(u"nin"_s).asString());
                              render();
                            },
                            [](std::exception_ptr) {});
    // Signed out, the path still needs a last segment to name a document, hence the underscore.
    // The user id is read once, when the section is built.
    const QString me = AppCloud::currentUid().isEmpty() ? u"_"_s : AppCloud::currentUid();
    ownerSub = db->doc(u"users/"_s + me).snapshots().listen(
        this,
        [this](const cloud::DocumentSnapshot &doc) {
          // Only a real boolean true counts as confirmed; a missing record, a null or a text does
          // not.
          const kit::Value v = doc.exists() ? doc.data().value(u"bvnVerified"_s) : kit::Value();
          bvnConfirmed = v.isBool() && v.asBool();
          render();
        },
        [](std::exception_ptr) {});
  }
  // With no profile yet this hides the section, and showProfile brings it up later.
  render();
}

namespace {

// The field kycStatus has priority and status is read only when kycStatus is null: "a" in the
// first and "b" in the second gives "a". With both null the decoder gets no code at all.
KycStatus kycStatusIn(const kit::Map &p) {
  const kit::Value kyc = p.value(u"kycStatus"_s);
  const kit::Value st = p.value(u"status"_s);
  const auto text = [](const kit::Value &v) { return v.isNull() ? std::optional<QString>() : std::optional(v.asString()); };
  return kycStatusFromCode(kyc.isNull() ? text(st) : text(kyc));
}

}  // namespace

// Runs for each profile snapshot. The stored profile is replaced every time, so a new decision
// shows at once, while the two number fields are written on the first run only. An empty number in
// the profile leaves its field as it is, which keeps what the identity record may have put there.
void BusinessVerificationSection::showProfile(const kit::Map &p) {
  profile = p;
  if (!seeded) {
    // Once in the section's life: later snapshots never overwrite what the owner is typing.
    seeded = true;
    // An older profile may still hold the numbers; a newer one leaves them to the kept record.
    if (!p.value(u"taxId"_s).asString().isEmpty()) tin->setText(p.value(u"taxId"_s).asString());
    if (!p.value(u"nin"_s).asString().isEmpty()) nin->setText(p.value(u"nin"_s).asString());
  }
  render();
}

// The stored map, with the reviewer's note in it, is replaced at each snapshot. The registration
// number and the document list are taken from the first one only; from then on addSteps and
// removeSteps alone change the list.
void BusinessVerificationSection::showPrivate(const kit::Map &d) {
  hidden = d;
  if (!hiddenSeeded) {
    // Once, as the profile's texts: later snapshots never overwrite what the owner is typing.
    hiddenSeeded = true;
    rc->setText(d.value(u"rcNumber"_s).asString());
    shownDocuments.clear();
    for (const kit::Value &v : d.value(u"documentPaths"_s).asList()) shownDocuments << v.asString();
  }
  // Before the profile is known there is nothing to draw; the map is kept and showProfile draws
  // with it later.
  if (profile) render();
}

// True for the owner while the business is neither verified nor in review, so both a first
// submission and one after a rejection are open. Verification is asked separately from the status,
// and either of the two can close the form.
bool BusinessVerificationSection::isEditable() const {
  if (!profile || !owner) return false;
  const KycStatus s = kycStatusIn(*profile);
  return !isVerifiedBusinessProfile(*profile) && s != KycStatus::pending;
}

QString BusinessVerificationSection::titleText() const {
  if (!profile) return {};
  if (isVerifiedBusinessProfile(*profile)) {
    const auto level = verificationLevelFromCode(profile->value(u"verificationLevel"_s).isString()
                                                     ? std::optional(profile->value(u"verificationLevel"_s).asString())
                                                     : std::nullopt);
    // A verified profile without a level that can be read still gets a title, just without the
    // level's name.
    if (!level) return u"Verified business"_s;
    const QString n = verificationLevelName(*level);
    // Only the first letter is raised: a level named "basic" would read "Basic verified".
    return n.left(1).toUpper() + n.mid(1) + u" verified"_s;
  }
  return u"Verification"_s;
}

// Verified is tested first, so a status left in the profile cannot show beside the seal. Whatever
// is neither in review nor rejected reads as not sent.
QString BusinessVerificationSection::statusText() const {
  if (!profile || isVerifiedBusinessProfile(*profile)) return {};
  const KycStatus s = kycStatusIn(*profile);
  if (s == KycStatus::pending) return u"In review"_s;
  if (s == KycStatus::rejected) return u"Needs changes"_s;
  return u"Not sent"_s;
}

QString BusinessVerificationSection::explanation() const {
  if (!profile) return {};
  if (isVerifiedBusinessProfile(*profile)) return u"Talvik has checked this business. Customers see the seal wherever they pay you."_s;
  // These words are the same for everybody; only the last case tells the owner from other people.
  // A rejected business gets that last text too, and the reviewer's reason stands in the note
  // below it.
  if (kycStatusIn(*profile) == KycStatus::pending)
    return u"Talvik is checking your business. You will be told when it is done; nothing else is needed from you."_s;
  return owner ? u"Get the Talvik seal so customers trust where they are paying. Talvik checks the details above with these numbers."_s
               : u"The owner sends the business for verification here."_s;
}

QString BusinessVerificationSection::problemText() const { return problem; }

// Draws everything from the members and may be called at any time. Nothing watches those members,
// so code that changes the documents, the problem or one of the busy flags has to call this
// afterwards.
void BusinessVerificationSection::render() {
  setVisible(!businessId.isEmpty() && profile.has_value());
  if (!profile) return;
  const bool verified = isVerifiedBusinessProfile(*profile);
  const KycStatus s = kycStatusIn(*profile);
  const bool pending = s == KycStatus::pending;
  const bool rejected = s == KycStatus::rejected;
  const bool editable = isEditable();

  // The mark is made anew at each call. takeAt gives the item to the caller, who must delete it,
  // while the widget inside has to be removed separately.
  while (QLayoutItem *item = markHolder->layout()->takeAt(0)) {
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
  if (verified) {
    markHolder->layout()->addWidget(new TalvikVerifiedSeal(22, markHolder));
  } else {
    auto *icon = new QLabel(markHolder);
    icon->setPixmap(kit::Icons::pixmap(pending ? u"hourglass_empty"_s : u"verified_user"_s, kycBrand, 22));
    markHolder->layout()->addWidget(icon);
  }
  title->setText(titleText());
  status->setText(statusText());
  status->setVisible(!verified);
  // On a light page the amber and the brand blue take deeper shades so that the word stays readable.
  const bool darkTheme = kit::theme().colors.dark;
  // Amber stands for a rejection and blue for the other states. The factors are percentages of
  // brightness: 160 lifts the blue from 156 to about 249 of 255, and 190 brings the amber down
  // from 245 to about 129.
  const QColor statusColour = rejected ? (darkTheme ? kycAmber : kycAmber.darker(190)) : (darkTheme ? kycBrand.lighter(160) : kycBrand);
  status->setStyleSheet(u"color: %1;"_s.arg(statusColour.name()));
  explain->setText(explanation());
  const QString reviewNote = hidden.value(u"kycReviewNote"_s).asString().trimmed();
  note->setText(u"Talvik asked: "_s + reviewNote);
  // The text is set in any case but shown only after a rejection, so an old note still in the
  // record stays out of sight during the next check.
  note->setVisible(rejected && !reviewNote.isEmpty());

  // During a check the owner still sees the form, but read-only; after verification it is gone.
  form->setVisible(owner && !verified);
  for (QLineEdit *f : {rc, tin, nin}) f->setEnabled(editable);
  nin->setEchoMode(editable ? QLineEdit::Normal : QLineEdit::Password);  // hidden whenever read-only
  const qsizetype n = shownDocuments.size();
  docsIcon->setPixmap(kit::Icons::pixmap(n == 0 ? u"upload"_s : u"check_circle"_s, n == 0 ? kycBrand : kycGreen, 22));
  // None, one and several are worded apart: 3 paths give "3 documents added".
  docsTitle->setText(n == 0 ? u"Add your CAC certificate (recommended)"_s : n == 1 ? u"CAC certificate added"_s : u"%1 documents added"_s.arg(n));
  addButton->setText(n == 0 ? u"Add"_s : u"Add more"_s);
  // The button and the spinner take turns, and both are hidden while the form is read-only.
  addButton->setVisible(editable && !adding);
  addSpinner->setVisible(editable && adding);
  // The rows are rebuilt so that their numbers stay without gaps: of three documents, once the
  // second is removed, the third becomes "Document 2".
  while (QLayoutItem *item = docRows->takeAt(0)) {
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
  if (editable)
    for (qsizetype i = 0; i < shownDocuments.size(); ++i) {
      const QString path = shownDocuments.at(i);
      auto *row = new QWidget(form);
      row->setObjectName(u"verificationDocument"_s);
      auto *line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      // Takes what follows the last dot, so "x/scan.v2.pdf" gives "PDF". A path without a dot
      // would show whole.
      const QString ext = path.section(u'.', -1).toUpper();
      line->addWidget(businessText(u"Document %1 · %2"_s.arg(i + 1).arg(ext), 13, false, row), 1);
      auto *removeButton = new QToolButton(row);
      removeButton->setObjectName(u"verificationRemove"_s);
      removeButton->setToolTip(u"Remove"_s);
      removeButton->setAutoRaise(true);
      kit::Icons::showThemed(removeButton, {u"close"_s, &kit::ColorScheme::onSurfaceVariant, 18});
      // The row keeps the path and not its index, since indexes shift when another document goes.
      connect(removeButton, &QToolButton::clicked, this, [this, path] { removeDocument(path); });
      line->addWidget(removeButton);
      docRows->addWidget(row);
    }
  bvnIcon->setPixmap(kit::Icons::pixmap(bvnConfirmed ? u"check_circle"_s : u"badge"_s, bvnConfirmed ? kycGreen : kycBrand, 22));
  bvnTitle->setText(bvnConfirmed ? u"Your BVN is confirmed"_s : u"Confirm your BVN (recommended)"_s);
  bvnSub->setVisible(!bvnConfirmed);
  // Someone who cannot edit still sees whether the BVN is confirmed when the form is visible, but
  // gets no button.
  bvnConfirm->setVisible(!bvnConfirmed && editable);

  // The problem line and the submit button sit inside this block, so they disappear with it
  // whatever is set on them below.
  termsBlock->setVisible(editable);
  problemLabel->setText(problem);
  problemLabel->setVisible(!problem.isEmpty());
  // Sending has priority over the rejected wording, so a repeated submission also shows
  // "Sending...".
  submit->setText(submitting ? u"Sending..."_s : rejected ? u"Send again for verification"_s : u"Submit for verification"_s);
  submit->setEnabled(!submitting);
}

void BusinessVerificationSection::addDocuments() {
  // The tests are repeated here because the method is public and can be called without the button.
  if (adding || !isEditable()) return;
  kit::detach(addSteps(), u"BusinessVerificationSection._addDocuments"_s);
}

// Picks files, then uploads them one after another and redraws after each. After a wait the
// section may be gone, so the guard is asked before any member is used.
kit::Task<void> BusinessVerificationSection::addSteps() {
  kit::Alive alive(this);
  QList<PickedDocument> picked;
  try {
    picked = pickDocuments({u"pdf"_s, u"jpg"_s, u"jpeg"_s, u"png"_s});
  } catch (...) {
    ShowOptions o;
    o.message = u"Could not add that document."_s;
    ErrorHandler::show(this, std::current_exception(), o);
    co_return;
  }
  // A pick without files ends before the busy flag is set, so no spinner appears.
  if (picked.isEmpty()) co_return;
  adding = true;
  render();
  try {
    // At most three files are taken from one pick: with five picked, indexes 0 to 2 are uploaded.
    for (qsizetype i = 0; i < picked.size() && i < 3; ++i) {
      // The list is copied anew for each file, so that the path just added can be told from the
      // older ones. If it was [a], the service returns [a, b] and a was removed meanwhile, only b
      // is added and the list shown is [b].
      const QStringList before = shownDocuments;
      auto adding_ = service.addDocument(businessId, picked.at(i).bytes, before, picked.at(i).extension);
      const QStringList next = co_await adding_;
      if (!alive) co_return;
      // Only the new path joins the list shown now: a removal made during the upload stays made.
      for (const QString &path : next)
        if (!before.contains(path) && !shownDocuments.contains(path)) shownDocuments << path;
      render();
    }
  } catch (...) {
    // A failure ends the loop, but files uploaded before it stay in the list. The message shown is
    // the general one, not the failure's own text.
    if (alive) {
      ShowOptions o;
      o.message = u"Could not add that document."_s;
      ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(o.message)), o);
    }
  }
  if (!alive) co_return;
  // Reached after success and failure alike; otherwise the spinner would stay and addDocuments
  // would refuse further files.
  adding = false;
  render();
}

void BusinessVerificationSection::removeDocument(const QString &path) { kit::detach(removeSteps(path), u"BusinessVerificationSection._removeDocument"_s); }

// The path is taken by value because the coroutine outlasts the call, and the row whose button
// held the string may be deleted by a render during the wait.
kit::Task<void> BusinessVerificationSection::removeSteps(QString path) {
  kit::Alive alive(this);
  try {
    // The list shown changes only after the service has finished, so a failed removal leaves the
    // row in place.
    auto removing = service.removeDocument(businessId, shownDocuments, path);
    co_await removing;
    if (!alive) co_return;
    // An upload that ended meanwhile has added its path to the list shown; only this one goes.
    shownDocuments.removeAll(path);
    render();
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception());
  }
}

void BusinessVerificationSection::send() {
  // A second click during a submission does nothing, nor does a call while the form is closed.
  if (submitting || !isEditable()) return;
  kit::detach(sendSteps(), u"BusinessVerificationSection._submit"_s);
}

// Runs in a fixed order: collect and check the fields, save the details, submit. A problem found
// in the first step ends it before anything is saved or sent.
kit::Task<void> BusinessVerificationSection::sendSteps() {
  kit::Alive alive(this);
  problem.clear();
  KycSubmission s;
  // A details field that was not given reads as empty text, and the check below judges it like any
  // other value.
  const auto textOf = [](QLineEdit *f) { return f ? f->text() : QString(); };
  s.businessName = textOf(details.businessName);
  s.address = details.address ? details.address->text() : QString();
  s.phoneNumber = textOf(details.phone);
  s.contactEmail = textOf(details.email);
  s.rcNumber = rc->text();
  s.taxId = tin->text();
  s.nin = nin->text();
  // The submission is a copy made now; changes to the fields or the list during the save are not
  // part of it.
  s.documentPaths = shownDocuments;
  std::optional<QString> found = s.firstProblem();
  // The terms are looked at only when the fields have no problem, as one problem is shown at a
  // time.
  if (!found && !terms->isChecked()) found = u"Accept the terms to send your business for verification."_s;
  if (found) {
    problem = *found;
    render();
    co_return;
  }
  // Set before the first wait, so that send turns away a second click while this one is running.
  submitting = true;
  render();
  // Stays false if the callback is absent, answers false or throws, and then nothing is submitted.
  bool saved = false;
  try {
    if (saveDetails) {
      auto saving = saveDetails();
      saved = co_await saving;
    }
  } catch (...) {
    saved = false;
  }
  // The section may have been closed during the save; the service and the id used next are its
  // members.
  if (!alive) co_return;
  if (saved) {
    try {
      auto sending = service.submit(businessId, s);
      co_await sending;
      if (alive) ErrorHandler::success(this, u"Sent. Talvik will check your business and let you know."_s);
    } catch (...) {
      if (alive) {
        ShowOptions o;
        o.message = u"Could not send your business for verification."_s;
        ErrorHandler::show(this, std::current_exception(), o);
      }
    }
  }
  if (!alive) co_return;
  // Frees the button after success and failure. The change to "In review" is not made here but
  // comes with a profile snapshot.
  submitting = false;
  render();
}
