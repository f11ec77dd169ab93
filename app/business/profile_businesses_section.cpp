/*
 * Shows the businesses tied to a person's profile, following the user document live. Each delivery
 * of the document passes through delivered, which reads the hidden flag and the roles and starts
 * loadAll when the list of business ids has changed. loadAll collects the businesses through
 * lookups kept per id, and show rebuilds the whole block from the resulting batch, the flag and
 * the roles. The owner's switch writes the flag to the same document through setHidden, and the
 * new value comes back through delivered.
 */
#include "app/business/profile_businesses_section.h"

#include <QCheckBox>
#include <QFrame>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/business/business_directory_service.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/media/app_network_image.h"
#include "app/common/text/display_text.h"
#include "app/shell/navigation/destinations.h"
#include "cloud/firestore/firestore.h"
#include "kit/errors.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// A business's logo, 44 by 44 with rounded corners, or its initial on the secondary container colour.
class ProfileBusinessLogo : public QWidget {
 public:
  ProfileBusinessLogo(const PayableBusiness &business, QWidget *parent) : QWidget(parent), letter(initialOf(business.businessName)) {
    setFixedSize(44, 44);
    if (!business.logoUrl.isEmpty()) {
      AppNetworkImageOptions o;
      o.width = 44;
      o.height = 44;
      // The image is a child lying over the painted box, so the box is what shows where the image
      // paints nothing.
      auto *image = new AppNetworkImage(business.logoUrl, o, this);
      image->setGeometry(rect());
    }
    hasLogo = !business.logoUrl.isEmpty();
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const kit::ColorScheme &c = kit::theme().colors;
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(box, c.secondaryContainer);
    // With a logo address the initial is left out, even before the image has arrived.
    if (hasLogo) return;
    QFont f = font();
    f.setPixelSize(18);
    f.setWeight(QFont::ExtraBold);
    p.setFont(f);
    p.setPen(c.primary);
    p.drawText(rect(), Qt::AlignCenter, letter);
  }

 private:
  QString letter;
  bool hasLogo = false;
};

// A rounded row that opens the business's page when tapped.
class ProfileBusinessRow : public QFrame {
 public:
  ProfileBusinessRow(PayableBusiness business, QWidget *parent) : QFrame(parent), business(std::move(business)) {
    setObjectName(u"profileBusiness"_s);
    setCursor(Qt::PointingHandCursor);
    // The parameter has the same name as the member and has already been moved from, so the member
    // must be named through this.
    setAccessibleName(this->business.businessName);
    kit::setThemedStyleSheet(this, [](const kit::ThemeData &t) {
      return u"QFrame#profileBusiness { background: %1; border: 1px solid %2; border-radius: 20px; }"_s.arg(
          t.colors.surface.name(), t.colors.outlineVariant.name());
    });
  }

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    // A release outside the row does nothing, so a press can be called off by dragging away.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    Destinations::open(this, u"ProfileBusinessesSection.open"_s, destination::businessPage, business, u"BusinessPageScreen"_s);
  }

 private:
  PayableBusiness business;
};

// One business: logo, name, "Role · Verified business" and a chevron; a tap opens its page.
QWidget *profileBusinessRow(const PayableBusiness &business, const QString &role, QWidget *parent) {
  auto *row = new ProfileBusinessRow(business, parent);
  auto *line = new QHBoxLayout(row);
  line->setContentsMargins(12, 10, 12, 10);
  line->setSpacing(12);
  line->addWidget(new ProfileBusinessLogo(business, row));
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto *name = new QLabel(row);
  name->setObjectName(u"profileBusinessName"_s);
  // The name is stored data; as plain text, any markup in it is shown as typed.
  name->setTextFormat(Qt::PlainText);
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  name->setText(business.businessName);
  // With the Ignored policy the label's text no longer sets its width, so a long name cannot push
  // the row wider than the profile; 40 pixels is the least it keeps.
  name->setMinimumWidth(40);
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  texts->addWidget(name);
  auto *sub = new QHBoxLayout;
  sub->setSpacing(4);
  auto *mark = new QLabel(row);
  kit::Icons::showThemed(mark, u"verified"_s, &kit::ColorScheme::primary, 14);
  sub->addWidget(mark);
  auto *roleLine = new QLabel(ProfileBusinessesSection::roleLabel(role) + u" · Verified business"_s, row);
  roleLine->setObjectName(u"profileBusinessRole"_s);
  roleLine->setTextFormat(Qt::PlainText);
  roleLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  kit::setThemedColor(roleLine, &kit::ColorScheme::onSurfaceVariant);
  sub->addWidget(roleLine, 1);
  texts->addLayout(sub);
  line->addLayout(texts, 1);
  auto *chevron = new QLabel(row);
  kit::Icons::showThemed(chevron, u"chevron_right"_s, &kit::ColorScheme::onSurfaceVariant, 20);
  line->addWidget(chevron);
  return row;
}

}  // namespace

ProfileBusinessesSection::ProfileBusinessesSection(QString uid, bool isOwnProfile, QWidget *parent)
    : QWidget(parent), userId(std::move(uid)), ownProfile(isOwnProfile), column(new QVBoxLayout(this)) {
  setObjectName(u"ProfileBusinessesSection"_s);
  column->setContentsMargins(0, 0, 0, 0);
  // Stays hidden until a batch with at least one business has loaded; without a database or a user
  // id that never happens.
  hide();
  cloud::Firestore *db = AppCloud::firestore();
  if (!db || userId.isEmpty()) return;
  user = db->doc(u"users/"_s + userId)
             .snapshots()
             .listen(
                 this,
                 [this](const cloud::DocumentSnapshot &doc) {
                   // A missing document is passed on as an empty map, which still leads to a
                   // lookup of the person's own business.
                   delivered(doc.exists() ? std::optional<kit::Map>(doc.data()) : std::optional<kit::Map>(kit::Map{}));
                 },
                 [this](std::exception_ptr) { delivered(kit::Map{}); });
}

ProfileBusinessesSection::~ProfileBusinessesSection() = default;

// For user u1 with the links b1 as manager, b1 again as owner, and b2 without a role, the result
// is u1 owner, b1 manager, b2 staff. Because u1 is in the list from the start, a link back to the
// person's own id is dropped as a duplicate and cannot change the owner role. Entries that are not
// maps or have no business id are skipped.
QList<ProfileBusinessesSection::Link> ProfileBusinessesSection::linksOf(const QString &uid, const std::optional<kit::Map> &doc) {
  QList<Link> out{{uid, u"owner"_s}};
  if (!doc) return out;
  const kit::Value links = doc->value(u"businessLinks"_s);
  if (!links.isList()) return out;
  for (const kit::Value &entry : links.asList()) {
    if (!entry.isMap()) continue;
    const kit::Map m = entry.asMap();
    const kit::Value id = m.value(u"businessId"_s);
    const QString businessId = id.isNull() ? QString() : id.asString();
    if (businessId.isEmpty()) continue;
    if (std::any_of(out.begin(), out.end(), [&](const Link &l) { return l.businessId == businessId; })) continue;
    const kit::Value role = m.value(u"role"_s);
    out.push_back({businessId, role.isNull() ? u"staff"_s : role.asString()});
  }
  return out;
}

// Any role other than owner and manager, "staff" and unknown ones included, reads "Team member".
QString ProfileBusinessesSection::roleLabel(const QString &role) {
  if (role == u"owner"_s) return u"Owner"_s;
  if (role == u"manager"_s) return u"Manager"_s;
  return u"Team member"_s;
}

// Returns the one shared result for a business, starting its read on the first request. The entry
// is stored before the read begins, so a second request made meanwhile waits on the same read. A
// failed read stays stored too, and later waiters get the same error.
std::shared_ptr<ProfileBusinessesSection::Lookup> ProfileBusinessesSection::lookupOf(const QString &businessId) {
  if (auto found = lookups.value(businessId)) return found;
  auto lookup = std::make_shared<Lookup>();
  lookups.insert(businessId, lookup);
  kit::detach(
      [](std::shared_ptr<Lookup> into, QString id) -> kit::Task<void> {
        // The completer and the id come in as parameters, not captures: parameters are copied into
        // the coroutine's frame, while captures would vanish with the temporary lambda at the
        // first suspension.
        try {
          auto loading = BusinessDirectoryService().load(id);
          std::optional<PayableBusiness> business = co_await loading;
          into->complete(std::move(business));
        } catch (...) {
          // The error goes to whoever waits on the lookup, so it surfaces in loadAll.
          into->completeError(std::current_exception());
        }
      }(lookup, businessId),
      u"ProfileBusinessesSection._load"_s);
  return lookup;
}

// Takes in one state of the user document. A change of only the flag or a role keeps the loaded
// batch and just redraws it; a change in the ids or their order starts a new batch.
void ProfileBusinessesSection::delivered(const std::optional<kit::Map> &doc) {
  const kit::Value flag = doc ? doc->value(u"businessLinksHidden"_s) : kit::Value();
  // Only a stored true hides the list; an absent flag or one of another type counts as shown.
  hidden = flag.isBool() && flag.asBool();
  roles.clear();
  QStringList ids;
  for (const Link &link : linksOf(userId, doc)) {
    roles.insert(link.businessId, link.role);
    ids << link.businessId;
  }
  // The ids joined in order, such as "u1,b1,b2", identify a batch.
  const QString key = ids.join(u',');
  if (!batchStarted || key != batchKey) {
    batchKey = key;
    batchStarted = true;
    // The old rows must go at once, since they belong to another list of ids; the block stays
    // hidden until the new batch is in.
    batch.reset();
    kit::detach(loadAll(key, ids), u"ProfileBusinessesSection._loadAll"_s);
  }
  show();
}

// Gathers the businesses one after another, so the rows keep the order of the links. The key tells
// this run whether it is still the current one: if the ids change from "u1,b1" to "u1,b2" while it
// waits, its result is thrown away, so a slow older run cannot replace a newer one.
kit::Task<void> ProfileBusinessesSection::loadAll(QString key, QStringList ids) {
  kit::Alive alive(this);
  QList<PayableBusiness> found;
  try {
    for (const QString &id : ids) {
      auto waiting = lookupOf(id)->future();
      const std::optional<PayableBusiness> business = co_await waiting;
      if (!alive) co_return;
      // A lookup that found nothing, or a business without a name, gets no row but does not fail
      // the batch.
      if (business && !business->businessName.isEmpty()) found << *business;
    }
  } catch (...) {
    // One failed lookup hides the whole section.
    if (!alive || key != batchKey) co_return;
    batch.reset();
    show();
    co_return;
  }
  if (!alive || key != batchKey) co_return;
  batch = found;
  show();
}

QString ProfileBusinessesSection::title() const { return heading ? heading->text() : QString(); }
// Empty on other people's profiles, where no hint is built.
QString ProfileBusinessesSection::hint() const { return hintLabel ? hintLabel->text() : QString(); }

// Read from the labels on screen, so it is empty while the block is hidden.
QStringList ProfileBusinessesSection::rowNames() const {
  QStringList out;
  if (content)
    for (QLabel *l : content->findChildren<QLabel *>(u"profileBusinessName"_s)) out << l->text();
  return out;
}

QStringList ProfileBusinessesSection::rowLines() const {
  QStringList out;
  if (content)
    for (QLabel *l : content->findChildren<QLabel *>(u"profileBusinessRole"_s)) out << l->text();
  return out;
}

// Rebuilds the block from scratch out of batch, roles and hidden. It has the same name as
// QWidget::show and hides it within this class.
void ProfileBusinessesSection::show() {
  if (content) {
    column->removeWidget(content);
    // Deletion is put off because the switch is a child of content, and this can run while its
    // click is still being handled.
    content->deleteLater();
    content = nullptr;
    // The accessors and setHidden test these pointers, so they must not outlive the old content.
    heading = hintLabel = nullptr;
    visible = nullptr;
  }
  shownRows = 0;
  // The batch is unset while loading or after a failure, and empty when no business was found;
  // both hide the block. A hidden list is still drawn for its owner, who needs the switch to turn
  // it on again.
  if ((hidden && !ownProfile) || !batch || batch->isEmpty()) {
    hide();
    return;
  }
  content = new QWidget(this);
  auto *box = new QVBoxLayout(content);
  box->setContentsMargins(0, 0, 0, 16);
  box->setSpacing(8);
  auto *top = new QHBoxLayout;
  heading = new QLabel(ownProfile ? u"My businesses"_s : u"Businesses"_s, content);
  heading->setObjectName(u"profileBusinessesTitle"_s);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  kit::setThemedColor(heading, &kit::ColorScheme::primary);
  top->addWidget(heading, 1);
  if (ownProfile) {
    auto *label = new QLabel(u"On my profile"_s, content);
    QFont small = label->font();
    small.setPixelSize(12);
    label->setFont(small);
    top->addWidget(label);
    visible = new QCheckBox(content);
    visible->setObjectName(u"profileBusinessesVisible"_s);
    visible->setAccessibleName(u"On my profile"_s);
    visible->setChecked(!hidden);
    // A delivery can rebuild the block during a save, and the new switch must then stay disabled
    // as well.
    visible->setEnabled(!busy);
    // The clicked signal comes from the user's action and not from setChecked, so drawing the
    // stored value never writes it back.
    connect(visible, &QCheckBox::clicked, this, [this](bool on) {
      kit::detach(setHidden(!on), u"ProfileBusinessesSection._setHidden"_s);
    });
    top->addWidget(visible);
  }
  box->addLayout(top);
  if (ownProfile) {
    hintLabel = new QLabel(hidden ? u"Only you see this list. Turn it on to let customers and contacts find your "
                                    u"businesses from your profile."_s
                                  : u"People who open your profile can see these and reach the business from here."_s,
                           content);
    hintLabel->setObjectName(u"profileBusinessesHint"_s);
    hintLabel->setWordWrap(true);
    kit::setThemedColor(hintLabel, &kit::ColorScheme::onSurfaceVariant);
    box->addWidget(hintLabel);
  }
  for (const PayableBusiness &business : *batch) {
    box->addWidget(profileBusinessRow(business, roles.value(business.id, u"staff"_s), content));
    ++shownRows;
  }
  column->addWidget(content);
  // The qualified name is essential: a plain show() would call this method again without end.
  QWidget::show();
}

// Saves the switch's new position. It does not touch the member hidden, which only delivered sets,
// so the screen follows what the document says. Calls made while a save is running are ignored.
kit::Task<void> ProfileBusinessesSection::setHidden(bool hide) {
  if (busy) co_return;
  busy = true;
  if (visible) visible->setEnabled(false);
  kit::Alive alive(this);
  try {
    cloud::Firestore *db = AppCloud::firestore();
    if (!db) throw kit::UserError(u"Could not change that setting."_s);
    auto saving = db->doc(u"users/"_s + userId).update(kit::Map{{u"businessLinksHidden"_s, hide}});
    co_await saving;
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), ShowOptions{u"Could not change that setting."_s});
  }
  // The profile may have been closed during the save, and then no member may be touched.
  if (!alive) co_return;
  busy = false;
  // The switch follows the stored document: after a failure it shows the stored value again.
  show();
}
