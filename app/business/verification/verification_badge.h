#pragma once
// The level pill of a verified business ("Gold verified"), drawn only for an approved business with a
// level; VerificationBadgeFor follows one business's verification live, so a reviewer's decision shows
// at once.

#include <QColor>
#include <QWidget>

#include <optional>

#include "app/business/kyc_service.h"
#include "kit/stream.h"

class VerificationBadge : public QWidget {
  Q_OBJECT
 public:
  explicit VerificationBadge(BusinessVerification verification = {}, QWidget *parent = nullptr);
  void setVerification(const BusinessVerification &verification);
  // Empty while nothing is drawn.
  QString text() const;
  bool isShown() const { return !text().isEmpty(); }
  static QColor colorOf(VerificationLevel level);
  static QString textOf(VerificationLevel level);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  BusinessVerification shown;
};

class VerificationBadgeFor : public QWidget {
  Q_OBJECT
 public:
  explicit VerificationBadgeFor(QString businessId, QWidget *parent = nullptr);
  VerificationBadge *badge() const { return pill; }
  bool hasValue() const { return arrived; }

 private:
  BusinessKycService service;
  VerificationBadge *pill;
  bool arrived = false;
  kit::Subscription verification;
};
