#pragma once
// The card-terminal desk's records of money and access, as the administration API answers them: who
// may run the desk, the month's report, uncertain card sales to check and the card processor's
// notifications. Each is read once from a reply and never changes.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "kit/value.h"

struct PosAccessPerson {
  QString uid;
  QString displayName;
  QString email;
  QString phoneNumber;
  QString username;
  bool isAdmin = false;
  bool posOperator = false;
  std::optional<QDateTime> posOperatorGrantedAt;  // local time
  QString posOperatorGrantedByName;
  QString posOperatorReason;

  // The e-mail, else "@" and the user name, else the phone number (possibly empty).
  QString contact() const;
  static PosAccessPerson fromMap(const kit::Map &m);
};

struct PosAccessList {
  QList<PosAccessPerson> operators;
  QList<PosAccessPerson> admins;
  static PosAccessList fromMap(const kit::Map &m);
};

// One terminal's month, or the month's totals.
struct PosReportRow {
  QString serial;
  QString terminalId;
  QString businessName;  // the business's name, else its id
  qint64 approvedCount = 0;
  qint64 approvedKobo = 0;
  qint64 declinedCount = 0;
  qint64 uncertainCount = 0;  // held for checking, not counted until resolved
  qint64 settledKobo = 0;
  qint64 mscKobo = 0;       // the card fees
  qint64 oliveShareKobo = 0;  // OlivePay's PTO and PTSP shares together
  qint64 orvaneKobo = 0;     // the company's share of the fees
  static PosReportRow fromMap(const kit::Map &m);
};

struct PosMonthlyReport {
  PosReportRow totals;  // serial "Total"
  qint64 terminalCount = 0;
  qint64 deployed = 0;
  qint64 active = 0;  // took a card in the month
  QList<PosReportRow> rows;
  static PosMonthlyReport fromMap(const kit::Map &m);
};

// A card sale whose outcome nobody knows, waiting for staff to check it with the processor.
struct PosCheckView {
  QString id;
  QString businessId;
  QString businessName;
  QString terminalId;
  QString stan;
  QString rrn;
  qint64 amountKobo = 0;
  QString result;
  QString responseCode;
  QString message;
  QString createdAt;  // as the server sent it
  static PosCheckView fromMap(const kit::Map &m);
};

// One notification of the card processor and what the server made of it.
struct PosEventView {
  QString key;
  QString type;
  QString code;
  QString responseMessage;
  qint64 amountKobo = 0;
  QString serial;
  QString terminalId;
  QString rrn;
  QString stan;
  QString cardScheme;
  QString pan;
  QString state;
  QString businessId;
  QString fundingReference;
  QString counterSaleId;
  std::optional<QDateTime> receivedAt;  // local time

  // A purchase the card's bank approved.
  bool approved() const { return type == QLatin1String("PURCHASE") && code == QLatin1String("00"); }
  static PosEventView fromMap(const kit::Map &m);
};
