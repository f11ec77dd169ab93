/*
 * Shows a person's learning certificates as a heading and a stack of clickable cards, kept in step
 * with their user document in Firestore. The constructor starts a listener whose snapshots and
 * errors both end in delivered, which filters and sorts the raw map through shownOf, stores the
 * result and rebuilds the layout from it. The row getters read that same stored list, so they
 * match the cards. A certificate's code decides its title and, by a separate rule, its place in
 * the order.
 */
#include "app/learning/profile_certificates_section.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "app/common/app_cloud.h"
#include "app/common/platform_url.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/ui/icons.h"

using namespace Qt::StringLiterals;

namespace {

// Ranks by the last character of the code: an ending of E gives 3, one of U gives 0. Any other
// ending, S among them, gives -1 and so sorts below the ranked ones. The empty check has to come
// first, because back() needs at least one character.
int certificateRankOfCode(const QString &code) {
  if (code.isEmpty()) return -1;
  switch (code.back().unicode()) {
    case 'E': return 3;
    case 'M': return 2;
    case 'T': return 1;
    case 'U': return 0;
    default: return -1;
  }
}

// One certificate: a dark card that opens the verification page when clicked.
class CertificateRowCard : public QFrame {
 public:
  CertificateRowCard(const ProfileCertificatesSection::Entry &entry, QWidget *parent) : QFrame(parent), number(entry.number) {
    setObjectName(u"CertificateRow"_s);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(u"#CertificateRow { background: #2E3239; border-radius: 16px; }"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    auto *badge = new QLabel(this);
    badge->setFixedSize(40, 40);
    badge->setStyleSheet(u"background: #0A86C8; border-radius: 20px;"_s);
    badge->setPixmap(kit::Icons::pixmap(u"workspace_premium"_s, QColor(0xFF, 0xFF, 0xFF), 22));
    badge->setAlignment(Qt::AlignCenter);
    row->addWidget(badge);
    auto *texts = new QVBoxLayout;
    auto *title = new QLabel(certificateTitleForCode(entry.code), this);
    title->setStyleSheet(u"color: white; font-weight: bold;"_s);
    title->setWordWrap(true);
    auto *numberLine = new QLabel(entry.number, this);
    numberLine->setStyleSheet(u"color: #5FD0F5; letter-spacing: 1px;"_s);
    texts->addWidget(title);
    texts->addWidget(numberLine);
    row->addLayout(texts, 1);
    auto *verified = new QLabel(this);
    verified->setPixmap(kit::Icons::pixmap(u"verified"_s, QColor(0x5F, 0xD0, 0xF5), 22));
    row->addWidget(verified);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    // Acting on release lets a person press, drag off the card and let go without opening
    // anything.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    openPlatformUrl(learnCertificateAddress(number));
  }

 private:
  // A copy of its own, because the entry passed in belongs to a list that the section replaces on
  // the next delivery.
  QString number;
};

}  // namespace

QString certificateTitleForCode(const QString &code) {
  // The prefix is tested before the last letter, which would otherwise claim some of these codes:
  // one starting with TCKP and ending in E would be titled as an Engineer.
  if (code.toUpper().startsWith(u"TCKP"_s)) return u"Talvik Certified Kesu Super Intelligence Professional"_s;
  if (!code.isEmpty()) {
    switch (code.back().unicode()) {
      case 'U': return u"Talvik Certified Platform User"_s;
      case 'T': return u"Talvik Certified Platform Technician"_s;
      case 'M': return u"Talvik Certified Platform Manager"_s;
      case 'E': return u"Talvik Certified Platform Engineer"_s;
      // The Selling track's certificate, under the title its certificate page prints.
      case 'S': return u"Certified Talvik Seller"_s;
      default: break;
    }
  }
  return u"Talvik Certified"_s;
}

ProfileCertificatesSection::ProfileCertificatesSection(QString uid, QWidget *parent)
    : QWidget(parent), userId(std::move(uid)), column(new QVBoxLayout(this)) {
  setObjectName(u"ProfileCertificatesSection"_s);
  column->setContentsMargins(0, 0, 0, 16);
  // Hidden until delivered finds something to show, so the early return below, without a cloud or
  // a user id, leaves the section taking no space.
  hide();
  cloud::Firestore *db = AppCloud::firestore();
  // Tests the member, since the uid parameter has already been moved from.
  if (!db || userId.isEmpty()) return;
  user = db->doc(u"users/"_s + userId)
             .snapshots()
             .listen(
                 this,
                 [this](const cloud::DocumentSnapshot &doc) {
                   // A document that does not exist is passed on as nullopt, just like a listener
                   // error, and clears whatever rows were there.
                   delivered(doc.exists() ? std::optional<kit::Map>(doc.data()) : std::nullopt);
                 },
                 [this](std::exception_ptr) { delivered(std::nullopt); });
}

ProfileCertificatesSection::~ProfileCertificatesSection() = default;

QList<ProfileCertificatesSection::Entry> ProfileCertificatesSection::shownOf(const std::optional<kit::Map> &doc) {
  QList<Entry> out;
  if (!doc) return out;
  const kit::Value list = doc->value(u"certificates"_s);
  if (!list.isList()) return out;
  // Read once, so that every entry is judged against the same moment.
  const QDateTime now = kit::Clock::now();
  for (const kit::Value &item : list.asList()) {
    if (!item.isMap()) continue;
    const kit::Map m = item.asMap();
    const kit::Value numberValue = m.value(u"number"_s);
    const QString number = numberValue.isNull() ? QString() : numberValue.asString();
    if (number.isEmpty()) continue;
    // A withdrawn certificate is no certificate: the profile must not vouch for it.
    if (m.value(u"status"_s).asString() == u"revoked"_s) continue;
    const kit::Value expires = m.value(u"expiresAt"_s);
    if (expires.isString()) {
      const std::optional<QDateTime> at = kit::parseIso(expires.toString());
      // An expiry equal to now already counts as expired. An entry whose expiry is not a string,
      // or does not parse, is kept.
      if (at && at->isValid() && *at <= now) continue;
    }
    const kit::Value code = m.value(u"code"_s);
    out << Entry{number, code.isNull() ? QString() : code.asString()};
  }
  // The comparison is reversed to put the highest rank first, and the stable sort keeps document
  // order among equals: endings T, S, E, T come out as E, T, T, S.
  std::stable_sort(out.begin(), out.end(),
                   [](const Entry &a, const Entry &b) { return certificateRankOfCode(a.code) > certificateRankOfCode(b.code); });
  return out;
}

QStringList ProfileCertificatesSection::rowTitles() const {
  QStringList out;
  for (const Entry &e : shown) out << certificateTitleForCode(e.code);
  return out;
}

QStringList ProfileCertificatesSection::rowNumbers() const {
  QStringList out;
  for (const Entry &e : shown) out << e.number;
  return out;
}

void ProfileCertificatesSection::delivered(const std::optional<kit::Map> &doc) {
  shown = shownOf(doc);
  // takeAt hands over the layout item but not its widget, so both are disposed of here. The widget
  // goes through deleteLater, which leaves it alive until control is back in the event loop.
  while (QLayoutItem *item = column->takeAt(0)) {
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
  setVisible(!shown.isEmpty());
  if (shown.isEmpty()) return;
  auto *heading = new QLabel(u"Talvik Certified"_s, this);
  heading->setStyleSheet(u"font-weight: bold;"_s);
  column->addWidget(heading);
  for (const Entry &e : shown) column->addWidget(new CertificateRowCard(e, this));
}
