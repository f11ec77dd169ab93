/*
 * Builds four tabs over one shared BrandKitService and feeds them from the business's profile
 * document. Each snapshot goes through showProfile, which settles the saved design and passes it
 * to the letterhead, business card and ID card tabs; the letter tab takes nothing from it. An
 * empty profile is shown first, so the tabs have a design before any snapshot arrives or when none
 * can be listened to. The screen registers itself as a navigation destination at static
 * initialisation.
 */
#include "app/business/brandkit/brand_kit_screen.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/business/brandkit/brand_kit_tabs.h"
#include "app/common/app_cloud.h"
#include "app/common/page_header.h"
#include "app/shell/navigation/destinations.h"
#include "cloud/firestore/firestore.h"

using namespace Qt::StringLiterals;

namespace {

// A tab's content in a scrolling page, its column at most 640 wide.
QScrollArea *brandKitPage(QWidget *content, QWidget *parent) {
  auto *scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the holder follow the viewport's width, without which the stretches below would have no
  // spare room to share.
  scroll->setWidgetResizable(true);
  auto *holder = new QWidget(scroll);
  auto *row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  content->setParent(holder);
  content->setMaximumWidth(640);
  // The content takes nearly all the width until it reaches its maximum, and the side stretches
  // share the rest: in a row of 1000 it gets 640, with 180 on each side.
  row->addWidget(content, 100);
  row->addStretch(1);
  scroll->setWidget(holder);
  return scroll;
}

}  // namespace

// The service is built from the businessId member, not from the moved id, so businessId must stay
// declared before service.
BrandKitScreen::BrandKitScreen(QString id, QWidget *parent) : QWidget(parent), businessId(std::move(id)), service(businessId) {
  setObjectName(u"BrandKitScreen"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new PageHeader(u"Letterhead and cards"_s, this));
  tabs = new QTabBar(this);
  tabs->setObjectName(u"brandKitTabs"_s);
  tabs->setExpanding(false);
  tabs->setUsesScrollButtons(true);
  for (const QString &t : {u"Letterhead"_s, u"Letter"_s, u"Business card"_s, u"ID card"_s}) tabs->addTab(t);
  layout->addWidget(tabs);
  pages = new QStackedLayout;
  letterhead = new LetterheadTab(&service);
  letter = new LetterTab(&service);
  card = new CardTab(&service);
  idCard = new IdCardTab(&service);
  // Pages must be added in the order of the tab titles above, because the tab's index is used
  // directly as the page's index.
  for (QWidget *tab : std::initializer_list<QWidget *>{letterhead, letter, card, idCard}) pages->addWidget(brandKitPage(tab, this));
  layout->addLayout(pages, 1);
  connect(tabs, &QTabBar::currentChanged, pages, &QStackedLayout::setCurrentIndex);
  showProfile({});
  // An empty id names no document, and a slash would change the depth of the path, so in both
  // cases the screen stays on the empty profile.
  if (cloud::Firestore *db = AppCloud::firestore(); db && !businessId.isEmpty() && !businessId.contains(u'/'))
    profileSub = db->doc(u"aiBusinessProfiles/"_s + businessId)
                     .snapshots()
                     .listen(
                         this, [this](const cloud::DocumentSnapshot &doc) { showProfile(doc.exists() ? doc.data() : kit::Map{}); },
                         [](std::exception_ptr) {});
}

BrandKitScreen::~BrandKitScreen() = default;

// The match is exact, so a stored Tide with a capital counts as unknown and gives the fallback.
QString BrandKitScreen::savedDesignOf(const kit::Map &profile) {
  const QString saved = profile.value(u"letterheadDesign"_s).asString();
  for (const BrandKitDesign &d : brandKitDesigns())
    if (d.key == saved) return saved;
  return u"tide"_s;
}

void BrandKitScreen::showProfile(const kit::Map &profile) {
  const QString saved = savedDesignOf(profile);
  // False when the fallback was used. The letterhead tab then shows tide but still offers to make
  // it the default.
  const bool defaultSaved = saved == profile.value(u"letterheadDesign"_s).asString();
  letterhead->showProfile(saved, defaultSaved, profile.value(u"brandColorHex"_s).asString());
  card->setSavedDesign(saved);
  idCard->setSavedDesign(saved);
}

namespace {
[[maybe_unused]] const bool brandKitDestination = Destinations::add<destination::BrandKitPage>(
    destination::brandKit, [](const destination::BrandKitPage &p) { return new BrandKitScreen(p.businessId); });
}  // namespace
