#pragma once
// What the console's business pages read: the assistant's business workspaces with their recent
// activity, and the rows of the businesses list that the server computes.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/business/cashbook/kesu_bookkeeping_service.h"
#include "app/business/documents/kesu_business_invoice.h"
#include "app/business/workspace/kesu_business_operations_service.h"
#include "kit/value.h"

struct AdminKesuBusinessProfile {
  QString id;  // the document id: the owner's user id
  QString businessName, industry, description, contactPhone, contactEmail, address, website, socialHandle,
      paymentInstructions, logoUrl, updatedAt;

  QString searchableText() const;
  static AdminKesuBusinessProfile fromDoc(const QString &id, const kit::Map &data);
};

struct AdminKesuBusinessActivity {
  QList<KesuBusinessOperation> operations;  // newest first, at most 20
  QList<KesuBusinessInvoice> invoices;      // every kind of document, newest first, at most 20
  QList<KesuCashEntry> cashEntries;         // newest first, at most 50
  qint64 moneyInKobo = 0;
  qint64 moneyOutKobo = 0;
  std::optional<qint64> balanceKobo;  // none without a wallet document or balance
};

struct AdminBusinessRow {
  QString businessId, name, ownerName, ownerEmail;
  bool hasWorkspace = false, hasProfile = false;
  QString profileStatus, kycStatus;
  bool verified = false, walletEnabled = false;
  qint64 balanceKobo = 0;
  QString plan = QStringLiteral("free"), purchasedPlan = QStringLiteral("free");
  std::optional<QDateTime> planExpiresAt;
  bool planExpired = false;
  qint64 seats = 1;
  QString lastActivityAt, category;
  bool isBusiness = true;
  QString verificationStage = QStringLiteral("none");
  bool ownerBvnVerified = false;
  QStringList sameNameAs;

  bool isPaid() const { return plan != QStringLiteral("free"); }
  QString searchText() const;
  // "Free", "Gold until 5 Mar", "Silver ended 12 Jan", "Gold until".
  QString planText() const;
  static AdminBusinessRow fromMap(const kit::Map &map);
};

// The text with its first character upper-cased.
QString adminCapitalised(const QString &text);
