#pragma once
// Growth partners as the console reads them: the roster with its totals, one partner, one pending
// application. Texts as stored, absent numbers 0 (tier 1), a value of the wrong kind fails the parse.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "app/admin/admin_records.h"
#include "app/common/invite_service.h"
#include "kit/value.h"

namespace admin_partner_records {

// The state for a whole-state territory; otherwise the area and the state, the empty ones left out.
inline QString territoryOf(const QString &type, const QString &state, const QString &lga) {
  if (type == QLatin1String("state")) return state;
  QStringList parts;
  if (!lga.isEmpty()) parts << lga;
  if (!state.isEmpty()) parts << state;
  return parts.join(QStringLiteral(", "));
}

// The host name of the product's web site ("talvik.app").
inline QString siteHost() { return QUrl(InviteService::webSite()).host(); }

}  // namespace admin_partner_records

struct Partner {
  QString partnerId;
  QString name;
  QString type;
  QString state;
  QString lga;
  QString status;
  QString referralCode;
  QString referralLink;
  QString welcomeEmailStatus = QStringLiteral("not_sent");
  qint64 activationCount = 0;
  qint64 totalEarnedKobo = 0;
  qint64 tier = 1;

  QString territory() const { return admin_partner_records::territoryOf(type, state, lga); }
  // The code goes in as it is: codes are letters and digits.
  QString shareLink() const {
    return referralLink.isEmpty() ? InviteService::webSite() + QStringLiteral("/join?ref=") + referralCode : referralLink;
  }

  static Partner fromMap(const kit::Map &m) {
    using namespace admin_records;
    Partner p;
    p.partnerId = text(m, QStringLiteral("partnerId"));
    p.name = text(m, QStringLiteral("name"));
    p.type = text(m, QStringLiteral("type"));
    p.state = text(m, QStringLiteral("state"));
    p.lga = text(m, QStringLiteral("lga"));
    p.status = text(m, QStringLiteral("status"));
    p.referralCode = text(m, QStringLiteral("referralCode"));
    p.referralLink = text(m, QStringLiteral("referralLink"));
    p.welcomeEmailStatus = text(m, QStringLiteral("welcomeEmailStatus"), QStringLiteral("not_sent"));
    p.activationCount = whole(m, QStringLiteral("activationCount"));
    p.totalEarnedKobo = whole(m, QStringLiteral("totalEarnedKobo"));
    p.tier = whole(m, QStringLiteral("tier"), 1);
    return p;
  }
};

struct PartnerApplication {
  QString applicationId;
  QString name;
  QString phone;
  QString email;
  QString type;
  QString state;
  QString lga;
  QString about;
  qint64 competingApplications = 0;

  QString territory() const { return admin_partner_records::territoryOf(type, state, lga); }

  static PartnerApplication fromMap(const kit::Map &m) {
    using namespace admin_records;
    PartnerApplication a;
    a.applicationId = text(m, QStringLiteral("applicationId"));
    a.name = text(m, QStringLiteral("name"));
    a.phone = text(m, QStringLiteral("phone"));
    a.email = text(m, QStringLiteral("email"));
    a.type = text(m, QStringLiteral("type"));
    a.state = text(m, QStringLiteral("state"));
    a.lga = text(m, QStringLiteral("lga"));
    a.about = text(m, QStringLiteral("about"));
    a.competingApplications = whole(m, QStringLiteral("competingApplications"));
    return a;
  }
};

struct PartnerRoster {
  QList<Partner> partners;
  qint64 activations = 0;
  qint64 paidKobo = 0;
  qint64 bountyKobo = 0;  // the commission per activated user
  bool programEnabled = false;

  static PartnerRoster fromMap(const kit::Map &m) {
    using namespace admin_records;
    PartnerRoster r;
    for (const kit::Map &p : maps(m, QStringLiteral("partners"))) r.partners << Partner::fromMap(p);
    const kit::Value &totalsValue = m.value(QStringLiteral("totals"));
    if (!totalsValue.isNull() && !totalsValue.isMap()) throw kit::FormatError(QStringLiteral("totals is not an object"));
    const kit::Map totals = mapOf(m, QStringLiteral("totals"));
    r.activations = whole(totals, QStringLiteral("activations"));
    r.paidKobo = whole(totals, QStringLiteral("paidKobo"));
    r.bountyKobo = whole(m, QStringLiteral("bountyKobo"));
    r.programEnabled = flag(m, QStringLiteral("programEnabled"));
    return r;
  }
};
