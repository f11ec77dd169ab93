/*
 * Builds the parts of the business workspace screen: logo, brand colour, personalisation switch,
 * summary card, verification tile and team section. Edits and taps are mostly handed to callbacks
 * given by the screen, while the switch, the tile and the team section talk to their own services.
 * Slow work runs in detached tasks or subscriptions, so a widget first shows a placeholder, a
 * disabled control or nothing, and fills in when the answer comes. Tasks check after each wait
 * that their widget still exists.
 */
#include "app/business/workspace/workspace_details_widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "app/assistant/ai_service.h"
#include "app/business/kyc_service.h"
#include "app/business/verification/verification_badge.h"
#include "app/business/workspace/kesu_business_context_service.h"
#include "app/common/app_cloud.h"
#include "app/common/business_card.h"
#include "app/common/errors/error_handler.h"
#include "app/common/talvik_verified_badge.h"
#include "app/shell/navigation/destinations.h"
#include "cloud/firestore/firestore.h"
#include "kit/completer.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace workspace {

namespace {

QLabel *workspaceHeading(const QString &text, QWidget *parent) { return businessText(text, 16, true, parent); }

}  // namespace

// ---- The round logo ----

BusinessLogo::BusinessLogo(const QString &url, int r, QWidget *parent) : QWidget(parent), radius(r) {
  setFixedSize(2 * r, 2 * r);
  if (url.trimmed().isEmpty()) return;
  QPointer<BusinessLogo> self(this);
  // The pointer and address are passed as parameters, not captured. The lambda object is gone once
  // this statement ends, while parameters are kept in the coroutine's own frame across the wait.
  kit::detach(
      [](QPointer<BusinessLogo> logo, QString address) -> kit::Task<void> {
        auto loading = KesuBusinessContextService::loadLogoBytes(address);
        const std::optional<QByteArray> bytes = co_await loading;
        // The logo may have been destroyed during the load; the QPointer is null in that case.
        if (!logo || !bytes) co_return;
        QImage image;
        if (!image.loadFromData(*bytes)) co_return;
        logo->picture = image;
        logo->update();
      }(self, url),
      "BusinessLogo.load");
}

void BusinessLogo::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ThemeData &theme = kit::ThemeHost::instance()->theme();
  QPainterPath circle;
  circle.addEllipse(rect());
  if (!picture.isNull()) {
    p.setClipPath(circle);
    // Scaled in device pixels so that it stays sharp on dense screens, and expanded so that the
    // shorter side fills the circle.
    const QImage scaled = picture.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Takes the centre of the scaled picture. At ratio 1 a 200 by 100 picture in a 68 by 68 logo
    // scales to 136 by 68, so the source starts at x = (136 - 68) / 2 = 34 and y = 0.
    const QRectF source((scaled.width() - width() * devicePixelRatioF()) / 2, (scaled.height() - height() * devicePixelRatioF()) / 2,
                        width() * devicePixelRatioF(), height() * devicePixelRatioF());
    p.drawImage(QRectF(rect()), scaled, source);
    return;
  }
  p.fillPath(circle, theme.colors.primaryContainer);
  // The icon is as wide as the radius and starts at half of it, which centres it: for radius 34 it
  // covers 17 to 51 of 68.
  p.drawPixmap(QRect(radius / 2, radius / 2, radius, radius), kit::Icons::pixmap(u"storefront"_s, theme.colors.primary, radius));
}

// ---- The logo row ----

LogoPicker::LogoPicker(const QString &url, bool busy, std::function<void()> pick, std::function<void()> remove, QWidget *parent)
    : QWidget(parent) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new BusinessLogo(url, 34, this));
  auto *words = new QVBoxLayout;
  words->addWidget(businessText(u"Business logo"_s, 15, true, this));
  words->addWidget(businessText(u"Optional. Kesu can include it in polished business documents."_s, 13, false, this));
  pickBtn = new QPushButton(busy ? u"Uploading..."_s : url.isEmpty() ? u"Upload logo"_s : u"Replace logo"_s, this);
  pickBtn->setObjectName(u"workspaceLogoPick"_s);
  kit::Icons::showThemed(pickBtn, kit::ThemedIcon(u"upload"_s, &kit::ColorScheme::onPrimary, 18));
  pickBtn->setEnabled(!busy);
  connect(pickBtn, &QPushButton::clicked, this, [pick] { pick(); });
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(pickBtn);
  // An empty remove callback means there is no remove button at all, so removeBtn can stay unset.
  if (remove) {
    removeBtn = new QPushButton(this);
    removeBtn->setObjectName(u"workspaceLogoRemove"_s);
    removeBtn->setToolTip(u"Remove logo"_s);
    removeBtn->setAccessibleName(u"Remove logo"_s);
    removeBtn->setFlat(true);
    kit::Icons::showThemed(removeBtn, kit::ThemedIcon(u"delete"_s, &kit::ColorScheme::error, 20));
    removeBtn->setEnabled(!busy);
    connect(removeBtn, &QPushButton::clicked, this, [remove] { remove(); });
    buttons->addWidget(removeBtn);
  }
  buttons->addStretch(1);
  words->addLayout(buttons);
  row->addLayout(words, 1);
}

// ---- The brand colour ----

const QStringList &BrandColorPicker::swatches() {
  static const QStringList list{u"006D9C"_s, u"0F7A46"_s, u"1F3A5F"_s, u"8A1C2B"_s,
                                u"0E7C7B"_s, u"6B3FA0"_s, u"B7791F"_s, u"2D2D2D"_s};
  return list;
}

// Accepts six hex digits in either case, with or without "#" and with blanks around them.
// "#0f7a46" gives a colour; the short form "#fff" and half-typed text give none.
std::optional<QColor> BrandColorPicker::parse(const QString &text) {
  static const QRegularExpression hex(u"^#?([0-9a-fA-F]{6})$"_s);
  const auto m = hex.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  return QColor(u"#"_s + m.captured(1));
}

// The start text is set before textChanged is connected, so opening the picker reports nothing;
// refresh is called once by hand at the end to draw the first state.
BrandColorPicker::BrandColorPicker(const QString &start, std::function<void(const QString &)> changed, QWidget *parent)
    : QWidget(parent), report(std::move(changed)) {
  auto *box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(businessText(u"Brand color"_s, 14, true, this));
  auto *row = new QHBoxLayout;
  for (int i = 0; i < swatches().size(); ++i) {
    auto *swatch = new QPushButton(this);
    swatch->setObjectName(u"brandSwatch"_s + QString::number(i));
    swatch->setFixedSize(32, 32);
    swatch->setAccessibleName(u"#"_s + swatches().at(i));
    connect(swatch, &QPushButton::clicked, this, [this, i] { tapSwatch(i); });
    swatchButtons << swatch;
    row->addWidget(swatch);
  }
  row->addStretch(1);
  box->addLayout(row);
  auto *exact = new QHBoxLayout;
  preview = new QWidget(this);
  preview->setFixedSize(24, 24);
  exact->addWidget(preview);
  hexCtrl = new QLineEdit(start, this);
  hexCtrl->setObjectName(u"workspaceBrandHex"_s);
  hexCtrl->setPlaceholderText(u"#006D9C"_s);
  hexCtrl->setAccessibleName(u"Exact hex color (optional)"_s);
  hexCtrl->setMinimumWidth(0);
  exact->addWidget(hexCtrl, 1);
  box->addWidget(businessText(u"Exact hex color (optional)"_s, 13, false, this));
  box->addLayout(exact);
  // Each edit redraws, but only blank text or a full colour is reported. While "0F7A4" is being
  // typed the caller keeps its last value, and the sixth digit sends "0F7A46". Blank is reported
  // so that the colour can be cleared.
  connect(hexCtrl, &QLineEdit::textChanged, this, [this](const QString &text) {
    refresh();
    if (text.trimmed().isEmpty() || parse(text)) report(text.trimmed());
  });
  refresh();
}

// Upper-cases the text to match the list, so "0f7a46" finds index 1. The result is -1 when no
// swatch matches, and refresh then rings none.
int BrandColorPicker::ringedSwatch() const {
  const QString current = hexCtrl->text().trimmed().toUpper();
  return int(swatches().indexOf(current));
}

// Goes through the text field, so a tap redraws and reports by the same path as typing. Setting
// the text it already holds emits no change and reports nothing.
void BrandColorPicker::tapSwatch(int index) {
  if (index >= 0 && index < swatches().size()) hexCtrl->setText(swatches().at(index));
}

void BrandColorPicker::refresh() {
  const int ringed = ringedSwatch();
  for (int i = 0; i < swatchButtons.size(); ++i)
    swatchButtons[i]->setStyleSheet(u"QPushButton { background: #%1; border-radius: 16px; border: %2; min-width: 0px; padding: 0px; }"_s.arg(
        swatches().at(i), i == ringed ? u"3px solid palette(highlight)"_s : u"1px solid rgba(0,0,0,40)"_s));
  // Light grey stands in for text that is not a full colour, the blank field included.
  const QColor shown = parse(hexCtrl->text()).value_or(QColor(0xE0, 0xE0, 0xE0));
  preview->setStyleSheet(u"background: %1; border-radius: 12px;"_s.arg(shown.name()));
}

// ---- Personalised answers ----

PersonalisationSwitch::PersonalisationSwitch(QWidget *parent) : QWidget(parent) {
  // This local layout hides the checkbox member of the same name, so the member has to be reached
  // through this->box in this constructor.
  auto *box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  this->box = new QCheckBox(u"Personalised answers from Kesu"_s, this);
  this->box->setObjectName(u"workspacePersonalised"_s);
  this->box->setChecked(true);
  // Stays disabled until load has an answer, because the tick shown before that is only a default
  // and not the user's stored choice.
  this->box->setEnabled(false);
  box->addWidget(this->box);
  box->addWidget(businessText(u"Kesu tailors her answers to what you post publicly on Talvik. Switch off to stop this; she "
                              u"will still help you as before."_s,
                              13, false, this));
  // Uses clicked, which setChecked does not emit. Loading the stored choice or undoing a failed
  // change therefore cannot start another write.
  connect(this->box, &QCheckBox::clicked, this, [this](bool on) {
    if (!known || busy) return;
    kit::detach(set(on), "PersonalisationSwitch._set");
  });
  kit::detach(load(), "PersonalisationSwitch.load");
}

// The stored value is an opt-out, so it is inverted for the switch. If the request throws, known
// stays false and the switch stays disabled.
kit::Task<void> PersonalisationSwitch::load() {
  kit::Alive alive(this);
  AiService ai;
  auto asking = ai.fetchInterestProfile();
  const KesuInterests interests = co_await asking;
  if (!alive) co_return;
  known = true;
  box->setChecked(!interests.optOut);
  box->setEnabled(true);
}

// Shows the new choice at once, and blocks further clicks until the service has answered. On an
// error the tick goes back to the opposite of what was asked and a message is shown.
kit::Task<void> PersonalisationSwitch::set(bool on) {
  kit::Alive alive(this);
  busy = true;
  box->setEnabled(false);
  box->setChecked(on);
  try {
    AiService ai;
    auto clearing = ai.clearInterestProfile(on);
    co_await clearing;
  } catch (...) {
    // The widget may be gone by the time the error arrives, so neither the box nor the message may
    // use it without this test.
    if (alive) {
      box->setChecked(!on);
      ErrorHandler::show(this, std::current_exception(), {.message = u"Could not change that. Please try again."_s});
    }
  }
  if (!alive) co_return;
  busy = false;
  box->setEnabled(true);
}

// ---- The summary card ----

BusinessSummary::BusinessSummary(const QString &name, const QString &industry, const QString &logoUrl, const QString &businessId,
                                 std::function<void()> edit, QWidget *parent)
    : QWidget(parent), onEdit(edit) {
  auto *inner = new QWidget;
  auto *row = new QHBoxLayout(inner);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new BusinessLogo(logoUrl, 28, inner));
  auto *words = new QVBoxLayout;
  nameLabel = businessText(name.isEmpty() ? u"Set up your business profile"_s : name, 18, true, inner, u"workspaceTitle"_s);
  // Leaves room for two lines of the name, with 4 pixels to spare, so a long name cannot stretch
  // the card.
  nameLabel->setMaximumHeight(nameLabel->fontMetrics().lineSpacing() * 2 + 4);
  words->addWidget(nameLabel);
  levelBadge = new VerificationBadgeFor(businessId, inner);
  words->addWidget(levelBadge, 0, Qt::AlignLeft);
  if (!industry.isEmpty()) {
    QLabel *trade = businessText(industry, 13, false, inner, u"workspaceIndustry"_s);
    trade->setWordWrap(false);
    words->addWidget(trade);
  }
  row->addLayout(words, 1);
  if (edit) {
    editBtn = new QPushButton(inner);
    editBtn->setObjectName(u"workspaceEditDetails"_s);
    editBtn->setToolTip(u"Edit business details"_s);
    editBtn->setAccessibleName(u"Edit business details"_s);
    editBtn->setFlat(true);
    kit::Icons::showThemed(editBtn, kit::ThemedIcon(u"edit"_s, &kit::ColorScheme::primary, 20));
    connect(editBtn, &QPushButton::clicked, this, [edit] { edit(); });
    row->addWidget(editBtn, 0, Qt::AlignTop);
  }
  auto *box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(new BusinessCard(inner, 16, false, this));
  if (onEdit) {
    setCursor(Qt::PointingHandCursor);
    nameLabel->setToolTip(u"Edit business details"_s);
  }
}

QString BusinessSummary::nameText() const { return nameLabel->text(); }

void BusinessSummary::mousePressEvent(QMouseEvent *event) {
  // Accepting the press keeps it from passing on to the parent widget; the edit itself waits for
  // the release.
  if (onEdit && event->button() == Qt::LeftButton) {
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void BusinessSummary::mouseReleaseEvent(QMouseEvent *event) {
  // Releasing outside the card cancels the click, as with a normal button.
  if (onEdit && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    event->accept();
    onEdit();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

// ---- The verification tile ----

VerifyBusinessTile::VerifyBusinessTile(const QString &businessId, bool owner, std::function<void()> tap, QWidget *parent)
    : QWidget(parent), isOwner(owner), onTap(std::move(tap)) {
  setObjectName(u"workspaceVerifyTile"_s);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 12, 8);
  seal = new TalvikVerifiedSeal(22, this);
  row->addWidget(seal);
  auto *words = new QVBoxLayout;
  title = businessText({}, 14, true, this, u"workspaceVerifyTitle"_s);
  body = businessText({}, 13, false, this, u"workspaceVerifyBody"_s);
  words->addWidget(title);
  words->addWidget(body);
  row->addLayout(words, 1);
  chevron = new QLabel(this);
  kit::Icons::showThemed(chevron, u"chevron_right"_s, &kit::ColorScheme::onSurfaceVariant, 20);
  row->addWidget(chevron);
  hide();
  cloud::Firestore *db = AppCloud::firestore();
  // A slash in the id would point the path at another document level, so such an id is not
  // watched.
  if (businessId.isEmpty() || businessId.contains(u'/') || !db) return;
  profile = db->doc(u"businessProfiles/"_s + businessId)
                .snapshots()
                .listen(
                    this, [this](const cloud::DocumentSnapshot &doc) { showProfile(doc.exists() ? doc.data() : kit::Map{}); },
                    [](std::exception_ptr) {});
}

// Draws one of three states: verified, in review, or not verified, where the last also covers a
// missing profile. It runs again for each snapshot, so every branch sets the visibility of the
// body and the chevron anew.
void VerifyBusinessTile::showProfile(const kit::Map &p) {
  arrived = true;
  // kycStatus wins whenever the key is present, even if its value is null; status is read only
  // when the key is absent.
  const kit::Value code = p.contains(u"kycStatus"_s) ? p.value(u"kycStatus"_s) : p.value(u"status"_s);
  const KycStatus status = kycStatusFromCode(code.isNull() ? std::nullopt : std::optional(code.asString()));
  // Either sign is enough: an approved code, or a status text of "verified" whatever kycStatus
  // says.
  const bool verified = status == KycStatus::approved || p.value(u"status"_s).asString() == u"verified"_s;
  seal->setVisible(verified);
  if (verified) {
    title->setText(u"Verified business"_s);
    body->hide();
    chevron->hide();
  } else if (status == KycStatus::pending) {
    title->setText(u"Verification in review"_s);
    body->setText(u"Talvik is checking your business. You will get the seal when it is done."_s);
    body->show();
    chevron->setVisible(isOwner);
  } else {
    title->setText(u"Verify your business"_s);
    body->setText(isOwner ? u"Earn the Talvik seal so customers trust where they are paying."_s : u"The owner can verify this business."_s);
    body->show();
    chevron->setVisible(isOwner);
  }
  // The hand cursor and the chevron show only for an owner who still has something to open.
  setCursor(isOwner && !verified ? Qt::PointingHandCursor : Qt::ArrowCursor);
  show();
}

QString VerifyBusinessTile::titleText() const { return title->text(); }
// Asks whether the label itself was hidden. isVisible would also be false while a parent is not
// yet shown, and the text would be lost then.
QString VerifyBusinessTile::bodyText() const { return body->isHidden() ? QString() : body->text(); }

void VerifyBusinessTile::mouseReleaseEvent(QMouseEvent *event) {
  // The title marks the finished state, so its wording matters here. "Verified business" stops the
  // tap, while "Verification in review" and "Verify your business" do not begin with "Verified"
  // and let it through.
  if (reactsToTaps() && !title->text().startsWith(u"Verified"_s) && rect().contains(event->position().toPoint()) && onTap) onTap();
}

// ---- The team section ----

QString TeamSection::summaryOf(const QList<BusinessMember> &team) {
  int active = 0, invited = 0;
  for (const BusinessMember &m : team) {
    if (m.role == BusinessRole::owner) continue;
    if (m.status == BusinessMemberStatus::active) ++active;
    else if (m.status == BusinessMemberStatus::invited) ++invited;
  }
  if (active == 0 && invited == 0) return u"Just you"_s;
  QStringList parts;
  if (active > 0) parts << QString::number(active) + (active == 1 ? u" person"_s : u" people"_s);
  if (invited > 0) parts << QString::number(invited) + u" invited"_s;
  return parts.join(u" · "_s);
}

TeamSection::TeamSection(const QString &businessId, std::function<QString()> businessName, QWidget *parent) : QWidget(parent) {
  auto *box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(workspaceHeading(u"Team"_s, this));
  box->addWidget(businessText(u"Let someone you trust record sales and issue invoices for this business. Managers may spend "
                              u"within the daily limit you set."_s,
                              13, false, this));
  manage = new QPushButton(u"Manage team  ·  Just you"_s, this);
  manage->setObjectName(u"workspaceTeam"_s);
  kit::Icons::showThemed(manage, kit::ThemedIcon(u"group"_s, &kit::ColorScheme::onPrimary, 18));
  // The name is fetched at the moment of the click, so the team page gets the current one and not
  // the one from when this section was built.
  connect(manage, &QPushButton::clicked, this, [this, businessId, businessName] {
    Destinations::open(this, u"KesuBusinessContextScreen._openTeam"_s, destination::businessTeam,
                       destination::BusinessTeamPage{businessId, businessName ? businessName().trimmed() : QString()});
  });
  box->addWidget(manage, 0, Qt::AlignLeft);
  // Without a business there is no team to watch, and the button keeps its first text, "Just you".
  if (businessId.isEmpty()) return;
  team = service.watchTeam(businessId).listen(
      this, [this](const QList<BusinessMember> &list) { manage->setText(u"Manage team  ·  "_s + summaryOf(list)); },
      [this](std::exception_ptr) { manage->setText(u"Manage team  ·  Just you"_s); });
}

QWidget *businessDetailsIntro(QWidget *parent) {
  auto *inner = new QWidget;
  auto *box = new QVBoxLayout(inner);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(businessText(u"Set up once. Kesu fills it in."_s, 16, true, inner));
  box->addWidget(businessText(u"Your details stay private. Kesu uses them for invoices, quotations, receipts, business bios, "
                              u"and other documents so you do not have to write them again."_s,
                              13, false, inner));
  return new BusinessCard(inner, 16, false, parent);
}

}  // namespace workspace
