#include "app/business/kesu_business_context_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <tuple>

#include "app/business/brandkit/brand_details_section.h"
#include "app/business/verification/business_verification_section.h"
#include "app/business/verification/verification_badge.h"
#include "app/common/app_cloud.h"
#include "app/common/business_card.h"
#include "app/common/errors/error_handler.h"
#include "app/common/page_header.h"
#include "app/shell/navigation/destinations.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/completer.h"

using namespace Qt::StringLiterals;

namespace {

QLineEdit *workspaceField(const QString &label, QVBoxLayout *into, QWidget *parent, const QString &objectName) {
  auto *l = new QLabel(label, parent);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  into->addWidget(l);
  auto *field = new QLineEdit(parent);
  field->setObjectName(objectName);
  into->addWidget(field);
  return field;
}

}  // namespace

KesuBusinessContextScreen::KesuBusinessContextScreen(std::optional<QString> businessId, Form form, QWidget *parent)
    : QWidget(parent), business(std::move(businessId)), shownAs(form) {
  setObjectName(QStringLiteral("KesuBusinessContextScreen"));
  if (business && business->isEmpty()) business.reset();
  id = shownBusinessId();
  auto *header = new PageHeader(QStringLiteral("Business"), this);
  header->setBackVisible(shownAs == Form::page);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  if (id.isEmpty()) {
    layout->addStretch(1);
    return;
  }

  const BusinessColumn page = businessScrollColumn(this, 10);
  QScrollArea *scroll = page.scroll;
  QWidget *holder = page.holder;
  QVBoxLayout *column = page.column;

  // The summary: the business's name and the level staff gave it, live.
  auto *summary = new QHBoxLayout;
  title = new QLabel(u"Your business"_s, holder);
  title->setObjectName(u"workspaceTitle"_s);
  title->setTextFormat(Qt::PlainText);
  QFont tf = title->font();
  tf.setPixelSize(20);
  tf.setBold(true);
  title->setFont(tf);
  summary->addWidget(title, 1);
  levelBadge = new VerificationBadgeFor(id, holder);
  summary->addWidget(levelBadge);
  column->addLayout(summary);
  auto *team = new QPushButton(u"Team"_s, holder);
  team->setObjectName(u"workspaceTeam"_s);
  connect(team, &QPushButton::clicked, this, [this] { openTeam(); });
  auto *money = new QPushButton(u"Business wallet"_s, holder);
  money->setObjectName(u"workspaceWallet"_s);
  connect(money, &QPushButton::clicked, this, [this] {
    const QString shownName = title ? title->text() : QString();
    Destinations::open(this, u"KesuBusinessContextScreen.wallet"_s, destination::businessWalletConsent,
                       destination::BusinessWalletConsentPage{id, shownName == u"Your business"_s ? QString() : shownName});
  });
  // The business's money and books: the team, the wallet, its health and its reports, two to a line so
  // that no label is cut at phone width.
  auto *workspaceActions = new QGridLayout;
  workspaceActions->setHorizontalSpacing(8);
  workspaceActions->setVerticalSpacing(8);
  workspaceActions->addWidget(team, 0, 0);
  workspaceActions->addWidget(money, 0, 1);
  int place = 2;
  for (const auto &[label, name, where] : {std::tuple{u"Profit && loss"_s, u"workspaceHealth"_s, destination::businessHealth},
                                           std::tuple{u"Reports"_s, u"workspaceReports"_s, destination::businessReports}}) {
    auto *open = new QPushButton(label, holder);
    open->setObjectName(name);
    connect(open, &QPushButton::clicked, this, [this, where] {
      Destinations::open(this, u"KesuBusinessContextScreen.books"_s, where, destination::BusinessBooksPage{id});
    });
    workspaceActions->addWidget(open, place / 2, place % 2);
    ++place;
  }
  // The letterheads, letters and cards, made in the business's own colours.
  auto *brand = new QPushButton(u"Letterhead && cards"_s, holder);
  brand->setObjectName(u"workspaceBrandKit"_s);
  connect(brand, &QPushButton::clicked, this, [this] {
    Destinations::open(this, u"KesuBusinessContextScreen.brandKit"_s, destination::brandKit, destination::BrandKitPage{id});
  });
  workspaceActions->addWidget(brand, place / 2, place % 2);
  ++place;
  // Marketing pictures and videos made from the business's templates.
  auto *marketing = new QPushButton(u"Create an image"_s, holder);
  marketing->setObjectName(u"workspaceMarketing"_s);
  connect(marketing, &QPushButton::clicked, this, [this] {
    Destinations::open(this, u"KesuBusinessContextScreen.marketing"_s, destination::createImage, destination::CreateImagePage{id});
  });
  workspaceActions->addWidget(marketing, place / 2, place % 2);
  ++place;
  column->addLayout(workspaceActions);

  auto *details = new QVBoxLayout;
  name = workspaceField(u"Business name"_s, details, holder, u"workspaceName"_s);
  address = workspaceField(u"Business address"_s, details, holder, u"workspaceAddress"_s);
  phone = workspaceField(u"Contact phone"_s, details, holder, u"workspacePhone"_s);
  email = workspaceField(u"Contact email"_s, details, holder, u"workspaceEmail"_s);
  for (QLineEdit *f : {name, address, phone, email}) f->setReadOnly(!isOwner());
  problem = new QLabel(holder);
  problem->setObjectName(u"workspaceProblem"_s);
  problem->hide();
  details->addWidget(problem);
  column->addLayout(details);
  column->addWidget(new BrandDetailsSection(id, isOwner(), holder));

  QPointer<KesuBusinessContextScreen> self(this);
  section = new BusinessVerificationSection(id, isOwner(), {name, address, phone, email},
                                            [self]() -> kit::Task<bool> {
                                              if (!self) co_return false;
                                              auto saving = self->saveDetails();
                                              const bool saved = co_await saving;
                                              co_return saved;
                                            },
                                            holder);
  column->addWidget(section);
  column->addStretch(1);
  layout->addWidget(scroll, 1);

  if (cloud::Firestore *db = AppCloud::firestore(); db && !id.contains(u'/'))
    profileSub = db->doc(u"businessProfiles/"_s + id)
                     .snapshots()
                     .listen(
                         this, [this](const cloud::DocumentSnapshot &doc) { showProfile(doc.exists() ? doc.data() : kit::Map{}); },
                         [](std::exception_ptr) {});
}

QString KesuBusinessContextScreen::shownBusinessId() const { return business.value_or(AppCloud::currentUid()); }

bool KesuBusinessContextScreen::isOwner() const { return !id.isEmpty() && id == AppCloud::currentUid(); }

void KesuBusinessContextScreen::showProfile(const kit::Map &p) {
  const QString stored = p.value(u"businessName"_s).asString().trimmed();
  title->setText(stored.isEmpty() ? u"Your business"_s : stored);
  if (seeded) return;  // what the owner is typing stays
  seeded = true;
  name->setText(p.value(u"businessName"_s).asString());
  address->setText(p.value(u"address"_s).asString());
  phone->setText(p.value(u"phoneNumber"_s).asString());
  email->setText(p.value(u"contactEmail"_s).asString());
}

QString KesuBusinessContextScreen::detailsProblem() const {
  if (name->text().trimmed().isEmpty()) return u"Add your business name."_s;
  if (address->text().trimmed().isEmpty()) return u"Add your business address."_s;
  return {};
}

kit::Task<bool> KesuBusinessContextScreen::saveDetails() {
  kit::Alive alive(this);
  const QString found = detailsProblem();
  problem->setText(found);
  problem->setVisible(!found.isEmpty());
  if (!found.isEmpty() || !isOwner()) co_return false;
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) co_return false;
  const kit::Map fields{{"businessName", name->text().trimmed()},
                        {"address", address->text().trimmed()},
                        {"phoneNumber", phone->text().trimmed()},
                        {"contactEmail", email->text().trimmed()},
                        {"updatedAt", kit::isoUtc(kit::Clock::nowUtc())}};
  try {
    auto writing = db->doc(u"businessProfiles/"_s + id).set(fields, cloud::SetOptions::mergeAll());
    co_await writing;
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = u"Could not save your business details."_s});
    co_return false;
  }
  co_return true;
}

void KesuBusinessContextScreen::openTeam() {
  const QString shownName = title ? title->text() : QString();
  Destinations::open(this, u"KesuBusinessContextScreen._openTeam"_s, destination::businessTeam,
                     destination::BusinessTeamPage{id, shownName == u"Your business"_s ? QString() : shownName});
}

namespace {
[[maybe_unused]] const bool kesuBusinessScreenDestination = Destinations::add<destination::KesuBusinessPage>(
    destination::kesuBusiness, [](const destination::KesuBusinessPage &p) {
      return new KesuBusinessContextScreen(p.businessId, KesuBusinessContextScreen::Form::page);
    });
}  // namespace
