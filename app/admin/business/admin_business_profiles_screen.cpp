/*
 * Lists business profiles for an admin, narrows them by text, status and category, and lets the
 * admin decide on the profile and on the identity verification behind it. The screen follows one
 * live list of profiles, and each change to the list, a filter or the selection goes through
 * renderContent, which refills the rows and hands the selected profile to the detail pane. The
 * detail pane passes the business id to the verification panel, which listens to four documents of
 * its own and signals back when the private one arrives, so missing contacts can be filled in.
 * Decisions run as coroutines that ask in a dialog, send the answer and redraw, checking after the
 * wait that their widget still exists.
 */
#include "app/admin/business/admin_business_profiles_screen.h"
#include "app/admin/people/admin_moderation_kit.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/admin/admin_service.h"
#include "app/admin/business/admin_business_browse.h"
#include "app/admin/people/admin_group_views.h"
#include "app/common/app_cloud.h"
#include "app/common/app_loading_states.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/shared_document.h"
#include "app/common/files/unique_file.h"
#include "app/shell/navigation/destinations.h"
#include "cloud/firestore/firestore.h"
#include "kit/ui/controls.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace business_profiles_screen {

// Goes through legibleOnTint before it colours the level chip, so the shade on screen can be
// lighter or darker than this one.
const QColor levelBlue{0xFF006D9C};

// Runs parallel to statusChipLabels: chip i takes its label from one list and its filter value
// from the other, so both must keep the same length and order. The screen also checks its initial
// status against this list, so "rejected", which is not in it, opens the screen on "all".
const QStringList statusValues{u"all"_s, u"draft"_s, u"in_review"_s, u"verified"_s};
const QStringList statusChipLabels{u"All"_s, u"Drafts"_s, u"In review"_s, u"Verified"_s};

// The registration is a side effect of initialising this constant, so it happens during static
// initialisation. The bool only gives the call a place to stand. The page's filter becomes the
// screen's initial status.
[[maybe_unused]] const bool adminBusinessProfilesDestination = Destinations::add<destination::AdminFilterPage>(
    destination::adminBusinessProfiles,
    [](const destination::AdminFilterPage &page) { return new AdminBusinessProfilesScreen(page.filter); });

// The label's style sheet carries only size and weight, so its colour is left to the theme.
QLabel *boldText(const QString &text, int size, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setWordWrap(true);
  l->setStyleSheet(u"font-size:%1px;font-weight:700;"_s.arg(size));
  return l;
}

using admin_business_browse::mutedText;

QFrame *outlinedBox(const QString &name, QWidget *parent) {
  auto *box = new QFrame(parent);
  box->setObjectName(name);
  box->setFrameShape(QFrame::StyledPanel);
  return box;
}

// Reads a field as text whichever way it was stored: a missing or null value gives an empty
// string, and a whole number such as 12345 gives "12345".
QString text(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  if (v.isNull()) return {};
  if (v.isString()) return v.toString();
  if (v.isInt()) return QString::number(v.toInt());
  return v.asString();
}

// What one verification state looks like on its pill; the colour is still raw and must pass
// legibleOnTint before it is used as text.
struct KycChip {
  QString label;
  QColor colour;
};

// Theme colours are read at the time of the call, so a chip built earlier keeps its old colour
// until the next render. The switch has no default, which lets a compiler warn when a new state is
// added without a look.
KycChip chipOf(KycStatus status) {
  const kit::ColorScheme &c = kit::theme().colors;
  switch (status) {
    case KycStatus::none: return {u"Not started"_s, c.outline};
    case KycStatus::draft: return {u"Saved, not sent"_s, c.outline};
    case KycStatus::pending: return {u"Being checked"_s, admin_groups::amber};
    case KycStatus::approved: return {u"Verified"_s, admin_groups::green};
    case KycStatus::rejected: return {u"Needs attention"_s, c.error};
  }
  // Reached only for a number outside the enum, which then gets an empty label and an invalid
  // colour.
  return {};
}

// "PDF" for "…/a.pdf"; the whole path in capitals when it has no dot.
// A decision dialog's foot: "Cancel" (closes it, sending nothing) and the filled confirm button, named
// `prefix` + "Cancel" / "Confirm"; the caller connects the confirm button.
QPushButton *dialogButtons(QVBoxLayout *column, QWidget *box, const QString &prefix, const QString &confirmText) {
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  auto *cancel = new QPushButton(u"Cancel"_s, box);
  cancel->setObjectName(prefix + u"Cancel"_s);
  kit::setButtonVariant(cancel, kit::ButtonVariant::Text);
  auto *confirm = new QPushButton(confirmText, box);
  confirm->setObjectName(prefix + u"Confirm"_s);
  kit::setButtonVariant(confirm, kit::ButtonVariant::Filled);
  row->addWidget(cancel);
  row->addWidget(confirm);
  column->addLayout(row);
  QObject::connect(cancel, &QPushButton::clicked, box, [box] {
    // Popping without a value leaves the waiting coroutine with an answer that is not a map, and
    // decide and review both take that as no decision.
    if (kit::Navigator *nav = kit::Navigator::of(box)) nav->pop();
  });
  return confirm;
}

QString documentType(const QString &path) {
  const qsizetype dot = path.lastIndexOf(u'.');
  return (dot < 0 ? path : path.mid(dot + 1)).toUpper();
}

}  // namespace business_profiles_screen

namespace bps = business_profiles_screen;

// Turns a stored code into a label: "in_review" becomes "I" plus "n review", so "In review". Only
// the first letter is raised, and an empty status counts as a draft.
QString admin_business::statusLabel(const QString &status) {
  if (status.isEmpty()) return u"Draft"_s;
  return status.left(1).toUpper() + status.mid(1).replace(u'_', u' ');
}

// Amber is the fallback, so it covers drafts, an empty status and any code not named above it.
QColor admin_business::statusColor(const QString &status) {
  if (status == u"verified"_s) return admin_groups::green;
  if (status == u"in_review"_s) return admin_groups::blue;
  if (status == u"rejected"_s) return kit::theme().colors.error;
  return admin_groups::amber;
}

namespace business_profiles_screen {

// Relative luminance as WCAG defines it: each sRGB channel is made linear first, then weighted by
// how bright the eye finds it. The weights add up to 1, so black gives 0 and white gives 1.
double luminance(const QColor &c) {
  const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The WCAG contrast ratio. The brighter colour goes on top whichever argument it is, so the order
// does not matter. Black against white gives (1 + 0.05) / (0 + 0.05) = 21, and two equal colours
// give 1.
double contrast(const QColor &a, const QColor &b) {
  const double x = luminance(a), y = luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

}  // namespace business_profiles_screen

// Finds a shade of the colour that can be read as text on a faint tint of that same colour. The
// tint is 12% colour over 88% surface: pure red on white gives red 1.0 and green and blue 0.88.
QColor admin_business::legibleOnTint(const QColor &colour) {
  const kit::ThemeData &t = kit::theme();
  const QColor surface = t.colors.surface;
  const auto over = [&](const QColor &c) {
    return QColor::fromRgbF(surface.redF() * 0.88 + c.redF() * 0.12, surface.greenF() * 0.88 + c.greenF() * 0.12,
                            surface.blueF() * 0.88 + c.blueF() * 0.12);
  };
  QColor text = colour;
  // The background is mixed from the original colour on each pass, so only the text moves. A step
  // changes the brightness by a factor of 1.12, upwards in a dark theme and downwards in a light
  // one; a brightness of 200 drops to about 179. The loop ends at a ratio of 5.4 or after 12
  // steps, so a colour that cannot get there still comes back, as far along as it got.
  for (int i = 0; i < 12 && bps::contrast(text, over(colour)) < 5.4; ++i) text = t.isDark() ? text.lighter(112) : text.darker(112);
  return text;
}

// Builds one icon, label and value line, shared by the detail pane and the verification panel. The
// row belongs to the given parent, and the caller still has to put it in a layout.
QWidget *admin_business::detailRow(const QString &icon, const QString &label, const QString &value, QWidget *parent) {
  auto *row = new QWidget(parent);
  row->setObjectName(u"detailRow:"_s + label);
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 4, 0, 4);
  h->setSpacing(8);
  auto *glyph = new QLabel(row);
  kit::Icons::showThemed(glyph, icon, &kit::ColorScheme::onSurfaceVariant, 18);
  h->addWidget(glyph, 0, Qt::AlignTop);
  auto *name = new QLabel(label, row);
  // The fixed width makes the values of separate rows start at the same column, since each row has
  // a layout of its own; longer labels wrap.
  name->setFixedWidth(88);
  name->setWordWrap(true);
  kit::setThemedColor(name, &kit::ColorScheme::onSurfaceVariant, u"font-weight:700;"_s);
  h->addWidget(name, 0, Qt::AlignTop);
  // Trimming only decides whether the value is blank; a value with content is shown with its own
  // spaces.
  auto *shown = new QLabel(value.trimmed().isEmpty() ? u"Not provided"_s : value, row);
  shown->setObjectName(u"detailValue"_s);
  shown->setWordWrap(true);
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
  h->addWidget(shown, 1);
  return row;
}

// ---- the verification panel ----

BusinessKycPanel::BusinessKycPanel(QWidget *parent) : QWidget(parent) {
  setObjectName(u"BusinessKycPanel"_s);
  column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
}

BusinessKycPanel::~BusinessKycPanel() = default;

// Points the panel at a business and starts its four listeners. The detail pane calls this on each
// render, and a render also follows privatePartChanged, so the early return matters: without it
// each arrival would subscribe again, which would bring another arrival, and so on. With no
// database or an empty id the panel is cleared and stays blank.
void BusinessKycPanel::setBusinessId(const QString &businessId) {
  if (businessId == id && profileSub.isActive()) return;
  id = businessId;
  // Everything held for the previous business goes, and its subscriptions with it, before the
  // first render, so one business's numbers cannot appear under another's name.
  profile.reset();
  privatePart.clear();
  identity.clear();
  owner.reset();
  ownerArrived = false;
  profileSub = {};
  privateSub = {};
  identitySub = {};
  ownerSub = {};
  render();
  cloud::Firestore *db = AppCloud::firestore();
  if (!db || id.isEmpty()) return;
  // A document that does not exist becomes nullopt, and render then draws nothing for a missing
  // profile, however much the other listeners have delivered.
  const auto mapOf = [](const cloud::DocumentSnapshot &d) { return d.exists() ? std::optional(d.data()) : std::nullopt; };
  profileSub = db->doc(u"businessProfiles/"_s + id).snapshots().listen(this, [this, mapOf](const cloud::DocumentSnapshot &d) {
    profile = mapOf(d);
    render();
  });
  // The private part falls back to an empty map, since render merges it without a check. The
  // signal comes last, so a receiver calling privateText finds the new values. On a read error the
  // part stays as it was, and the rest of the panel still draws.
  privateSub = db->doc(BusinessKycService::privatePath(id)).snapshots().listen(
      this,
      [this](const cloud::DocumentSnapshot &d) {
        privatePart = d.exists() ? d.data() : kit::Map{};
        render();
        emit privatePartChanged();
      },
      [](std::exception_ptr) {});
  identitySub = db->doc(u"businessKyc/"_s + id).snapshots().listen(
      this,
      [this](const cloud::DocumentSnapshot &d) {
        identity = d.exists() ? d.data() : kit::Map{};
        render();
      },
      [](std::exception_ptr) {});
  ownerSub = db->doc(u"users/"_s + id).snapshots().listen(
      this,
      [this, mapOf](const cloud::DocumentSnapshot &d) {
        owner = mapOf(d);
        ownerArrived = true;
        render();
      },
      [this](std::exception_ptr) {
        // An error counts as an arrival too; otherwise the BVN row would stay on its waiting dots.
        owner.reset();
        ownerArrived = true;
        render();
      });
}

// Empty until the profile has arrived, and afterwards the same label the state pill shows.
QString BusinessKycPanel::stateText() const {
  if (!profile) return {};
  return bps::chipOf(kycStatusFromCode(bps::text(*profile, u"kycStatus"_s))).label;
}

// Empty when there is no profile yet or the stored code names no level; render leaves the level
// chip out in both cases.
QString BusinessKycPanel::levelText() const {
  if (!profile) return {};
  const auto level = verificationLevelFromCode(bps::text(*profile, u"verificationLevel"_s));
  return level ? verificationLevelName(*level).toUpper() : QString();
}

// Rebuilds the whole panel from the held fields after each arrival and around each decision. All
// widgets hang under one content widget, so deleting that removes the old ones, and pointers to
// them must not be kept between renders.
void BusinessKycPanel::render() {
  delete content;
  content = nullptr;
  if (!profile) return;
  content = new QWidget(this);
  auto *v = new QVBoxLayout(content);
  v->setContentsMargins(0, 8, 0, 8);
  v->setSpacing(4);
  auto *line = new QFrame(content);
  line->setFrameShape(QFrame::HLine);
  v->addWidget(line);

  const kit::Map &p = *profile;
  const KycStatus state = kycStatusFromCode(bps::text(p, u"kycStatus"_s));
  auto *head = new QHBoxLayout;
  head->addWidget(bps::boldText(u"Identity verification"_s, 14, content));
  auto *chip = new admin_groups::StatusPill(content);
  chip->setObjectName(u"kycState"_s);
  const bps::KycChip look = bps::chipOf(state);
  chip->setStatus(look.label, admin_business::legibleOnTint(look.colour));
  head->addWidget(chip);
  if (const QString level = levelText(); !level.isEmpty()) {
    auto *levelChip = new admin_groups::StatusPill(content);
    levelChip->setObjectName(u"kycLevel"_s);
    levelChip->setStatus(level, admin_business::legibleOnTint(bps::levelBlue));
    head->addWidget(levelChip);
  }
  head->addStretch(1);
  v->addLayout(head);

  // The submission's numbers and documents sit apart from the public page: the registration number and
  // documents in its private part, the identity numbers in businessKyc.
  kit::Map merged = p;
  // The copy in merged takes in the two other documents so that KycSubmission can read all fields
  // from one map; the profile itself stays untouched, and stateText and levelText go on reading
  // only that.
  for (const auto &e : privatePart) merged.insert(e.key, e.value);
  for (const auto &e : identity) merged.insert(e.key, e.value);
  const KycSubmission submission = KycSubmission::fromMap(merged);
  v->addWidget(admin_business::detailRow(u"badge"_s, u"RC number"_s, submission.rcNumber, content));
  v->addWidget(admin_business::detailRow(u"receipt_long"_s, u"Tax ID"_s, submission.taxId, content));
  v->addWidget(admin_business::detailRow(u"fingerprint"_s, u"NIN"_s, submission.nin, content));
  // The time is cut to its first ten characters below, enough for a year, month and day written
  // with separators. An empty value means no acceptance was stored.
  const QString accepted = bps::text(p, u"termsAcceptedAt"_s);
  v->addWidget(admin_business::detailRow(
      u"gavel"_s, u"Business terms"_s,
      accepted.isEmpty() ? u"Not recorded (sent before 4 Nov 2026)"_s
                         : u"Accepted %1 (%2)"_s.arg(accepted.left(10), bps::text(p, u"termsVersion"_s)),
      content));
  for (qsizetype i = 0; i < submission.documentPaths.size(); ++i) {
    const QString path = submission.documentPaths.at(i);
    auto *doc = new QHBoxLayout;
    auto *glyph = new QLabel(content);
    kit::Icons::showThemed(glyph, u"description"_s, &kit::ColorScheme::onSurfaceVariant, 18);
    doc->addWidget(glyph);
    auto *name = new QLabel(u"Document %1 · %2"_s.arg(i + 1).arg(bps::documentType(path)), content);
    name->setObjectName(u"kycDocument"_s);
    doc->addWidget(name, 1);
    auto *open = new QPushButton(u"Open"_s, content);
    open->setObjectName(u"kycDocumentOpen"_s);
    kit::setButtonVariant(open, kit::ButtonVariant::Text);
    // The index and path are captured by value because submission is a local that is gone by the
    // time of the click. The index stays zero-based for the server, while the label above counts
    // from 1.
    connect(open, &QPushButton::clicked, this, [this, i, path] { kit::detach(openDocument(int(i), path), "BusinessKycPanel._open"); });
    doc->addWidget(open);
    v->addLayout(doc);
  }
  // Three outcomes: dots until the owner document has been answered for, confirmed only when
  // bvnVerified is exactly true, and not checked for everything else, including a missing owner, a
  // missing field or a failed read.
  QString bvn = u"…"_s;
  if (ownerArrived)
    bvn = owner && owner->value(u"bvnVerified"_s).optBool() == std::optional<bool>(true)
              ? u"Confirmed with NIBSS"_s
              : u"Not checked - Talvik has no BVN check; go by the documents"_s;
  v->addWidget(admin_business::detailRow(u"verified_user"_s, u"Owner BVN"_s, bvn, content));
  if (merged.contains(u"kycReviewNote"_s))
    v->addWidget(admin_business::detailRow(u"sticky_note_2"_s, u"Last note"_s, bps::text(merged, u"kycReviewNote"_s), content));
  // An approved business gets no buttons here. The other states get both: rejected, not started
  // and draft come with a line of explanation, and pending goes without one because it is the
  // expected case.
  if (state != KycStatus::approved) {
    if (state == KycStatus::rejected)
      v->addWidget(bps::mutedText(u"Rejected before. Approving now verifies it on your review."_s, content));
    else if (state != KycStatus::pending)
      v->addWidget(
          bps::mutedText(u"The owner has not sent this for checking. Approving verifies it on your review of what is here."_s, content));
    auto *actions = new QHBoxLayout;
    auto *approve = new QPushButton(u"Approve"_s, content);
    approve->setObjectName(u"kycApprove"_s);
    kit::setButtonVariant(approve, kit::ButtonVariant::Filled);
    kit::Icons::showThemed(approve, kit::ThemedIcon(u"verified"_s, &kit::ColorScheme::onPrimary, 18));
    auto *reject = new QPushButton(u"Reject"_s, content);
    reject->setObjectName(u"kycReject"_s);
    kit::setButtonVariant(reject, kit::ButtonVariant::Outlined);
    kit::Icons::showThemed(reject, kit::ThemedIcon(u"block"_s, &kit::ColorScheme::primary, 18));
    // The buttons are made anew on each render, so the running decision has to be read from the
    // field; a snapshot that arrives halfway would otherwise bring them back enabled.
    approve->setEnabled(!deciding);
    reject->setEnabled(!deciding);
    connect(approve, &QPushButton::clicked, this, [this] { kit::detach(decide(true), "BusinessKycPanel._decide"); });
    connect(reject, &QPushButton::clicked, this, [this] { kit::detach(decide(false), "BusinessKycPanel._decide"); });
    actions->addWidget(approve);
    actions->addWidget(reject);
    actions->addStretch(1);
    v->addLayout(actions);
  }
  column->addWidget(content);
}

// Asks for a reason, and for a level when approving, then sends the decision and reports how it
// went. Cancelling or a blank reason ends it with nothing sent. The fields of the panel are
// touched after a wait only once alive has confirmed that the panel still exists.
kit::Task<void> BusinessKycPanel::decide(bool approve) {
  kit::Alive alive(this);
  // The dialog's callbacks use this guarded pointer because they belong to the dialog's box, and
  // nothing ties the box's lifetime to the panel's.
  QPointer<BusinessKycPanel> self(this);
  auto asking = kit::showDialog(this, [approve, self]() -> QWidget * {
    auto *box = new QWidget;
    box->setObjectName(u"kycDecisionDialog"_s);
    auto *v = new QVBoxLayout(box);
    v->setSpacing(12);
    v->addWidget(bps::boldText(approve ? u"Approve verification"_s : u"Reject verification"_s, 18, box));
    auto *reason = new QLineEdit(box);
    reason->setObjectName(u"kycReason"_s);
    reason->setMaxLength(240);
    reason->setPlaceholderText(u"What did you check?"_s);
    reason->setAccessibleName(u"Reason (required)"_s);
    v->addWidget(new QLabel(u"Reason (required)"_s, box));
    v->addWidget(reason);
    if (approve) {
      v->addWidget(new QLabel(u"Level"_s, box));
      auto *levels = new QComboBox(box);
      levels->setObjectName(u"kycLevelPicker"_s);
      for (VerificationLevel l : {VerificationLevel::bronze, VerificationLevel::silver, VerificationLevel::gold, VerificationLevel::platinum})
        levels->addItem(verificationLevelName(l).toUpper(), int(l));
      // The enum's number is used as the row index, so the levels must count from 0 in the order
      // they are added: a level numbered 2 selects the third row. This runs before the connect
      // below, so preselecting does not write back.
      if (self) levels->setCurrentIndex(int(self->chosenLevel));
      // The pick is the panel's at once, even when the dialog is then cancelled.
      QObject::connect(levels, &QComboBox::currentIndexChanged, box, [self, levels] {
        if (self) self->chosenLevel = VerificationLevel(levels->currentData().toInt());
      });
      v->addWidget(levels);
    }
    QPushButton *confirm = bps::dialogButtons(v, box, u"kycDialog"_s, approve ? u"Approve"_s : u"Reject"_s);
    QObject::connect(confirm, &QPushButton::clicked, box, [box, reason] {
      if (kit::Navigator *nav = kit::Navigator::of(box)) nav->pop(kit::Map{{"reason", reason->text()}});
    });
    // Queued, so focus is set from the event loop after this builder has returned and the box has
    // been handed to the dialog.
    QMetaObject::invokeMethod(reason, [reason] { reason->setFocus(); }, Qt::QueuedConnection);
    return box;
  });
  const kit::Value answer = co_await asking;
  if (!alive || !answer.isMap()) co_return;
  const QString reason = answer.asMap().value(u"reason"_s).asString();
  if (reason.trimmed().isEmpty()) co_return;
  // Set before the render, which is what disables both buttons while the request runs.
  deciding = true;
  render();
  std::exception_ptr failure;
  try {
    BusinessKycService kyc;
    // The level goes along only with an approval; a rejection passes nullopt, whatever was last
    // picked.
    auto deciding_ = kyc.review(AppCloud::currentUid(), approve, id, approve ? std::optional(chosenLevel) : std::nullopt, reason);
    co_await deciding_;
  } catch (...) {
    // Kept for later because showing an error needs the panel, and whether that still exists is
    // checked only after this block.
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (failure)
    ErrorHandler::show(this, failure, ShowOptions{.trustedMessage = ErrorHandler::errorText(failure)});
  else
    ErrorHandler::success(this, approve ? u"Business verified"_s : u"Verification rejected"_s);
  // Reset after success and failure alike, so a failed decision can be tried again.
  deciding = false;
  render();
}

// Gives the detail pane one trimmed field of the private part; empty before the part has arrived
// or when it lacks the key.
QString BusinessKycPanel::privateText(const QString &key) const { return bps::text(privatePart, key).trimmed(); }

// One folder shared by all panels, handed out by reference so that a caller can set it. While it
// is empty, openDocument uses the private folder instead.
QString &BusinessKycPanel::documentFolder() {
  static QString folder;
  return folder;
}

// Fetches one document through the server, writes it to a file of its own and shows it. The path
// is used only for its suffix; the server finds the document by business id and index. Both
// parameters are taken by value, since a coroutine outlives the call that started it.
kit::Task<void> BusinessKycPanel::openDocument(int index, QString path) {
  kit::Alive alive(this);
  // Copied before the wait, because the panel may show another business, or be gone, when the
  // bytes arrive. The steps after the wait use this copy and no field of the panel, so the
  // document still opens then; only the error message needs the panel.
  const QString businessId = id;
  std::exception_ptr failure;
  try {
    // Staff hold no right to the owner's uploads in the file store: the server reads them out.
    AdminService service;
    auto fetching = service.fetchVerificationDocument(businessId, index);
    const AdminService::VerificationDocument document = co_await fetching;
    // For index 0 of business "x1" and the path "a/scan.PDF" the suffix is "pdf" and the name
    // "verification-x1-1.pdf".
    const QString suffix = path.contains(u'.') ? path.section(u'.', -1).toLower() : QString();
    const QString name = safeFileName(u"verification-%1-%2.%3"_s.arg(businessId).arg(index + 1).arg(suffix), u"verification"_s);
    // What a business submitted is private: never the machine's shared temporary folder.
    const QString folder = documentFolder().isEmpty() ? privateFolder(u"talvik-documents"_s) : documentFolder();
    const QString file = createUniqueFile(folder, name, kPrivateFile, [&](QFile &out) { writeAll(out, document.bytes); });
    // A type a viewer shows opens; anything else is shown in its folder, never run.
    const auto &launcher = AppCloud::platform().urlLauncher;
    const bool opened = launcher && (opensWithDefaultApplication(file) ? launcher->openUrl(QUrl::fromLocalFile(file))
                                                                       : launcher->showInFolder(file));
    // Without a launcher, opened is false as well, so that case ends in the same error as a
    // launcher that refuses.
    if (!opened) throw kit::UserError(u"Could not open that document."_s);
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive && failure) ErrorHandler::show(this, failure, ShowOptions{.message = u"Could not open that document."_s});
}

// ---- the detail ----

BusinessProfileDetail::BusinessProfileDetail(QWidget *parent) : QFrame(parent), admin(std::make_unique<AdminService>()) {
  setObjectName(u"businessProfileDetail"_s);
  setFrameShape(QFrame::StyledPanel);
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(16, 16, 16, 16);
  v->setSpacing(8);
  auto *head = new QHBoxLayout;
  title = bps::boldText({}, 20, this);
  title->setObjectName(u"businessDetailTitle"_s);
  head->addWidget(title, 1);
  pill = new admin_groups::StatusPill(this);
  pill->setObjectName(u"businessDetailStatus"_s);
  head->addWidget(pill, 0, Qt::AlignTop);
  v->addLayout(head);
  rows = new QWidget(this);
  // Creating the layout with rows as its parent installs it there; render reaches it through
  // rows->layout().
  new QVBoxLayout(rows);
  rows->layout()->setContentsMargins(0, 0, 0, 0);
  v->addWidget(rows);
  kyc = new BusinessKycPanel(this);
  // Queued because the signal is sent from inside the panel's listener: the detail's render calls
  // setBusinessId on the panel, and this way it runs only after that listener has returned.
  connect(kyc, &BusinessKycPanel::privatePartChanged, this, [this] { render(); }, Qt::QueuedConnection);
  v->addWidget(kyc);
  auto *line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  v->addWidget(line);
  description = new QLabel(this);
  description->setObjectName(u"businessDetailDescription"_s);
  description->setWordWrap(true);
  v->addWidget(description);
  buttons = new QWidget(this);
  auto *h = new QHBoxLayout(buttons);
  h->setContentsMargins(0, 0, 0, 0);
  h->addStretch(1);
  reject = new QPushButton(buttons);
  reject->setObjectName(u"profileReject"_s);
  kit::setButtonVariant(reject, kit::ButtonVariant::Outlined);
  verify = new QPushButton(buttons);
  verify->setObjectName(u"profileVerify"_s);
  kit::setButtonVariant(verify, kit::ButtonVariant::Filled);
  h->addWidget(reject);
  h->addWidget(verify);
  v->addWidget(buttons);
  connect(reject, &QPushButton::clicked, this, [this] { kit::detach(review(u"rejected"_s), "BusinessProfileDetail._review"); });
  connect(verify, &QPushButton::clicked, this, [this] { kit::detach(review(u"verified"_s), "BusinessProfileDetail._review"); });
}

BusinessProfileDetail::~BusinessProfileDetail() = default;

// Keeps a copy, which later renders and the review work from, so the caller's list may change
// freely.
void BusinessProfileDetail::setProfile(const AdminBusinessProfile &profile) {
  shown = profile;
  render();
}

// Draws the pane from the profile, the panel's private contacts and the running outcome. The panel
// must get its id before the lines below are built: that call clears the previous business's
// private part, so privateText cannot return someone else's phone number.
void BusinessProfileDetail::render() {
  title->setText(shown.businessName.isEmpty() ? u"Untitled business"_s : shown.businessName);
  pill->setStatus(admin_business::statusLabel(shown.status), admin_business::legibleOnTint(admin_business::statusColor(shown.status)));
  // takeAt only detaches an item, so the widget and the layout item both have to be deleted here.
  while (QLayoutItem *item = rows->layout()->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // Before approval the contacts live in the submission's private record, which the panel reads.
  kyc->setBusinessId(shown.id);
  const QList<std::tuple<QString, QString, QString>> lines{
      {u"person"_s, u"Owner ID"_s, shown.id},        {u"category"_s, u"Category"_s, shown.category},
      {u"phone"_s, u"Phone"_s, shown.phoneNumber.isEmpty() ? kyc->privateText(u"phoneNumber"_s) : shown.phoneNumber},
      {u"mail"_s, u"Email"_s, shown.contactEmail.isEmpty() ? kyc->privateText(u"contactEmail"_s) : shown.contactEmail},
      {u"link"_s, u"Website"_s, shown.website},       {u"place"_s, u"Address"_s, shown.address},
      {u"update"_s, u"Updated"_s, shown.updatedAt}};
  for (const auto &[icon, label, value] : lines) rows->layout()->addWidget(admin_business::detailRow(icon, label, value, rows));
  description->setText(shown.description.isEmpty() ? u"No business description provided."_s : shown.description);
  // The profile decision is offered for the status "in_review" alone; the verification panel above
  // decides on its own buttons.
  buttons->setVisible(shown.status == u"in_review"_s);
  // An outcome in progress disables both buttons, and its name tells which of them shows the
  // changed text and the ring.
  const bool busy = !running.isEmpty();
  reject->setEnabled(!busy);
  verify->setEnabled(!busy);
  reject->setText(running == u"rejected"_s ? u"Rejecting..."_s : u"Reject"_s);
  verify->setText(running == u"verified"_s ? u"Verifying..."_s : u"Verify"_s);
  const bool rejecting = running == u"rejected"_s, verifying = running == u"verified"_s;
  // The running outcome's button shows the ring in place of its icon.
  auto *rejectRing = kit::ButtonRing::of(reject, 18, &kit::ColorScheme::primary);
  auto *verifyRing = kit::ButtonRing::of(verify, 18, &kit::ColorScheme::onPrimary);
  // Both rings stop before the icons are set, and the running one starts after that, so the ring
  // is the last thing placed on its button.
  rejectRing->setBusy(false);
  verifyRing->setBusy(false);
  kit::Icons::showThemed(reject, kit::ThemedIcon(u"block"_s, &kit::ColorScheme::primary, 18));
  kit::Icons::showThemed(verify, kit::ThemedIcon(u"verified"_s, &kit::ColorScheme::onPrimary, 18));
  rejectRing->setBusy(rejecting);
  verifyRing->setBusy(verifying);
}

// Asks for a note, sends the outcome and redraws. The outcome is the status code itself,
// "verified" or "rejected", and the same string serves as the busy marker that render compares
// with. It is a copy because the coroutine needs it after the wait.
kit::Task<void> BusinessProfileDetail::review(QString outcome) {
  kit::Alive alive(this);
  const bool verifying = outcome == u"verified"_s;
  auto asking = kit::showDialog(this, [verifying]() -> QWidget * {
    auto *box = new QWidget;
    box->setObjectName(u"profileReviewDialog"_s);
    auto *v = new QVBoxLayout(box);
    v->setSpacing(12);
    v->addWidget(bps::boldText(verifying ? u"Verify business profile"_s : u"Reject business profile"_s, 18, box));
    auto *note = new admin_moderation::LimitedNoteEdit(u"Admin note"_s, u"Record the review decision."_s, 3, 4, admin_moderation::noteLimit, box);
    note->editor()->setObjectName(u"profileReviewNote"_s);
    note->editor()->setAccessibleName(u"Admin note"_s);
    v->addWidget(note);
    auto *problem = new QLabel(box);
    problem->setObjectName(u"profileReviewProblem"_s);
    kit::setThemedColor(problem, &kit::ColorScheme::error, u"font-size:12px;"_s);
    problem->hide();
    v->addWidget(problem);
    QPushButton *confirm = bps::dialogButtons(v, box, u"profileReview"_s, verifying ? u"Verify"_s : u"Reject"_s);
    QObject::connect(confirm, &QPushButton::clicked, box, [box, note, problem] {
      // A blank note returns before the pop, so the dialog stays open with the problem shown and
      // the admin can go on typing.
      if (note->text().trimmed().isEmpty()) {
        problem->setText(u"Admin note is required."_s);
        problem->show();
        return;
      }
      if (kit::Navigator *nav = kit::Navigator::of(box)) nav->pop(kit::Map{{"note", note->text().trimmed()}});
    });
    QMetaObject::invokeMethod(note, [note] { note->editor()->setFocus(); }, Qt::QueuedConnection);
    return box;
  });
  const kit::Value answer = co_await asking;
  if (!alive || !answer.isMap()) co_return;
  // Set only once the dialog has been confirmed; while it is open, the buttons keep their normal
  // look.
  running = outcome;
  render();
  std::exception_ptr failure;
  try {
    auto saving = admin->reviewBusinessProfile(shown, answer.asMap().value(u"note"_s).asString(), outcome);
    co_await saving;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (failure)
    ErrorHandler::show(this, failure, ShowOptions{.message = u"Could not review business profile."_s});
  else
    ErrorHandler::success(this, verifying ? u"Business profile verified."_s : u"Business profile rejected."_s);
  // An empty string means that nothing is running; clearing it also after a failure makes the
  // buttons usable again.
  running.clear();
  render();
}

// ---- the screen ----

AdminBusinessProfilesScreen::AdminBusinessProfilesScreen(QString initialStatus, QString initialOwnerId, QWidget *parent)
    : AdminConsolePage(u"Business Oversight"_s, AdminTool::business, parent),
      admin(std::make_unique<AdminService>()),
      statusFilter(bps::statusValues.contains(initialStatus) ? initialStatus : u"all"_s),
      selectedOwnerId(std::move(initialOwnerId)) {
  setObjectName(u"AdminBusinessProfilesScreen"_s);
  states()->setLoadingText(u"Loading business profiles..."_s);
  states()->setEmpty({kit::ThemedIcon(u"storefront"_s, &kit::ColorScheme::primary), u"No business profiles yet"_s,
                      u"Draft business profiles will appear here."_s});
  QVBoxLayout *column = states()->useColumn(admin_business_browse::pageWidth);
  QWidget *content = states()->column();

  QFrame *panel = bps::outlinedBox(u"businessSearchPanel"_s, content);
  auto *pv = new QVBoxLayout(panel);
  pv->setSpacing(10);
  pv->addWidget(bps::boldText(u"Find business profiles"_s, 16, panel));
  countsLine = bps::mutedText({}, panel);
  countsLine->setObjectName(u"businessCounts"_s);
  pv->addWidget(countsLine);
  const admin_business_browse::SearchLine line = admin_business_browse::searchLine(
      u"businessSearch"_s, u"Search by business, owner, category, or contact"_s, u"businessSearchCount"_s, true, panel);
  search = line.field;
  searchCount = line.count;
  pv->addLayout(line.row);
  // Each filter change drops the selection, so the detail moves to the first match. The query is
  // trimmed and put in lower case here, once, and passes compares it as it is.
  connect(search, &QLineEdit::textChanged, this, [this](const QString &t) {
    query = t.trimmed().toLower();
    selectedOwnerId.clear();
    renderContent();
  });
  auto *chipRow = new QWidget(panel);
  auto *wrap = new admin_groups::WrapLayout(chipRow, 8);
  for (int i = 0; i < bps::statusValues.size(); ++i) {
    auto *chip = new kit::Chip(bps::statusChipLabels.at(i), chipRow);
    const QString value = bps::statusValues.at(i);
    chip->setObjectName(u"businessStatus:"_s + value);
    chip->setCheckable(true);
    chip->setShowCheckmark(false);
    // clicked comes only from the user, not from setting a chip's state in code, so renderContent
    // can update the chips without ending up here again.
    connect(chip, &QAbstractButton::clicked, this, [this, value] {
      statusFilter = value;
      selectedOwnerId.clear();
      renderContent();
    });
    wrap->addWidget(chip);
    chips << chip;
  }
  pv->addWidget(chipRow);
  categoryBox = new QComboBox(panel);
  categoryBox->setObjectName(u"businessCategory"_s);
  categoryBox->setAccessibleName(u"Category"_s);
  // activated fires only on a user's choice. renderContent clears and refills this box each time,
  // and currentIndexChanged would react to that and start another render.
  connect(categoryBox, &QComboBox::activated, this, [this](int index) {
    const QString value = categoryBox->itemData(index).toString();
    categoryFilter = value.isEmpty() ? u"all"_s : value;
    selectedOwnerId.clear();
    renderContent();
  });
  pv->addWidget(categoryBox);
  column->addWidget(panel);

  layoutArea = new AdminBusinessSplit(u"businessList"_s, u"businessListBox"_s,
                                      {kit::ThemedIcon(u"search_off"_s, &kit::ColorScheme::primary), u"No matching business profiles"_s,
                                       u"Try a business name, owner ID, category, contact, or status."_s},
                                      u"businessNoMatch"_s, content);
  list = layoutArea->list();
  // The id is read into a string first, because selectOwner rebuilds the model and the clicked
  // index is no longer valid after that.
  connect(list, &QListView::clicked, this, [this](const QModelIndex &i) { selectOwner(i.data(admin_groups::IdRole).toString()); });
  detailPane = new BusinessProfileDetail(layoutArea);
  layoutArea->detailHolder()->addWidget(detailPane);
  column->addWidget(layoutArea);

  // The subscription fills profiles or failure and then calls render. The direct call below draws
  // the state before anything has arrived.
  profilesSub = admin_business_browse::follow(this, AdminService::watchBusinessProfiles(), profiles, failure, [this] { render(); });
  render();
}

AdminBusinessProfilesScreen::~AdminBusinessProfilesScreen() = default;

// Goes past the first check only when profiles holds a value, which the lines below rely on. The
// empty state means there are no profiles at all; filters that match nothing are handled in
// renderContent.
void AdminBusinessProfilesScreen::render() {
  if (!admin_business_browse::arrived(states(), profiles, failure, u"Could not load business profiles"_s)) return;
  if (profiles->isEmpty()) {
    states()->showEmpty();
    return;
  }
  states()->showContent();
  renderContent();
}

// A profile must pass all three filters. In review asks awaitingVerification rather than the
// status text, so it also catches a draft already sent for checking; the other values compare the
// status itself. Categories are compared trimmed and in lower case, so " Food " matches "food".
bool AdminBusinessProfilesScreen::passes(const AdminBusinessProfile &p) const {
  if (!query.isEmpty() && !p.searchableText().contains(query)) return false;
  if (statusFilter == u"in_review"_s) {
    if (!p.awaitingVerification()) return false;
  } else if (statusFilter != u"all"_s && statusFilter != p.status) {
    return false;
  }
  return categoryFilter == u"all"_s || categoryFilter == p.category.trimmed().toLower();
}

QList<AdminBusinessProfile> AdminBusinessProfilesScreen::filtered() const {
  QList<AdminBusinessProfile> out;
  if (profiles)
    for (const AdminBusinessProfile &p : *profiles)
      if (passes(p)) out << p;
  return out;
}

// A chosen owner is looked up among all profiles, so one passed in at opening is found even when
// the filters hide its row. With no choice, or an id no longer in the list, the first match stands
// in; nullopt means there is nothing to show.
std::optional<AdminBusinessProfile> AdminBusinessProfilesScreen::selectedProfile() const {
  if (!profiles) return std::nullopt;
  if (!selectedOwnerId.isEmpty())
    for (const AdminBusinessProfile &p : *profiles)
      if (p.id == selectedOwnerId) return p;
  const QList<AdminBusinessProfile> shown = filtered();
  if (shown.isEmpty()) return std::nullopt;
  return shown.first();
}

// Distinct trimmed names, blanks left out. Comparison and sorting go by character code, so
// capitals come before small letters.
QStringList AdminBusinessProfilesScreen::categories() const {
  QStringList out;
  if (profiles)
    for (const AdminBusinessProfile &p : *profiles) {
      const QString c = p.category.trimmed();
      if (!c.isEmpty() && !out.contains(c)) out << c;
    }
  std::sort(out.begin(), out.end());
  return out;
}

QString AdminBusinessProfilesScreen::countsText() const { return countsLine->text(); }

void AdminBusinessProfilesScreen::selectOwner(const QString &ownerId) {
  selectedOwnerId = ownerId;
  renderContent();
}

// Redraws everything that depends on the list, the filters or the selection. The chips come first,
// before the early return, so they show the current filter even when there are no profiles yet.
void AdminBusinessProfilesScreen::renderContent() {
  for (int i = 0; i < chips.size(); ++i) chips[i]->setSelected(bps::statusValues.at(i) == statusFilter);
  if (!profiles || profiles->isEmpty()) return;
  // Counts run over all profiles, not the filtered ones, so they stay put while the admin
  // searches. Other statuses, such as rejected, are in none of the three.
  qint64 drafts = 0, inReview = 0, verified = 0;
  for (const AdminBusinessProfile &p : *profiles) {
    // One business, one count: a draft sent for checking is in review, not a draft too.
    drafts += p.status == u"draft"_s && !p.awaitingVerification();
    inReview += p.awaitingVerification();
    verified += p.status == u"verified"_s;
  }
  countsLine->setText(u"%1 drafts | %2 in review | %3 verified"_s.arg(drafts).arg(inReview).arg(verified));

  const QStringList cats = categories();
  categoryBox->clear();
  categoryBox->addItem(u"All categories"_s, u"all"_s);
  // The shown text keeps its capitals while the data is in lower case: "Food" carries "food", the
  // form that categoryFilter holds and passes compares.
  for (const QString &c : cats) categoryBox->addItem(c, c.toLower());
  // Index 0 is "All categories", which stays chosen when no entry matches the filter.
  int current = 0;
  for (int i = 1; i < categoryBox->count(); ++i)
    if (categoryBox->itemData(i).toString() == categoryFilter) {
      current = i;
      break;
    }
  categoryBox->setCurrentIndex(current);
  categoryBox->setVisible(!cats.isEmpty());

  const QList<AdminBusinessProfile> shown = filtered();
  // Matches against the total: 3 of 12 profiles reads "3 / 12".
  searchCount->setText(u"%1 / %2"_s.arg(shown.size()).arg(profiles->size()));
  const std::optional<AdminBusinessProfile> selected = selectedProfile();
  QStandardItemModel *rows = list->rows();
  rows->clear();
  for (const AdminBusinessProfile &p : shown) {
    auto *item = new QStandardItem;
    item->setData(p.businessName.isEmpty() ? u"Untitled business"_s : p.businessName, admin_groups::TitleRole);
    // Blank parts are skipped so that no separator is left hanging: "Food - In review", or just
    // "In review" without a category.
    QStringList parts;
    for (const QString &part : {p.category, admin_business::statusLabel(p.status)})
      if (!part.trimmed().isEmpty()) parts << part;
    item->setData(parts.join(u" - "_s), admin_groups::SubtitleRole);
    item->setData(u"storefront"_s, admin_groups::IconRole);
    item->setData(admin_business::statusColor(p.status), admin_groups::IconColourRole);
    item->setData(true, admin_groups::ChevronRole);
    // Compared by id, since selected is a copy; a selection hidden by the filters highlights no
    // row.
    item->setData(selected && selected->id == p.id, admin_groups::HighlightRole);
    item->setData(p.id, admin_groups::IdRole);
    rows->appendRow(item);
  }
  list->fitRows();
  const bool any = !shown.isEmpty();
  layoutArea->showMatches(any);
  // With no match the pane keeps its last profile, and showMatches has already been told that
  // there is none. When there is a match, selectedProfile has at least the first one to give.
  if (any && selected) detailPane->setProfile(*selected);
  layoutArea->applyWidth();
}
