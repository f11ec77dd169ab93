#pragma once
// The report as the server builds it from the ledger: its markdown, its spoken summary and its PDF.

#include <QByteArray>
#include <QString>

#include "cloud/business/business_health.h"
#include "kit/task.h"

struct ServerReport {
  QString markdown;
  QString speech;
  QByteArray pdf;
  QString fileName;  // "talvik-weekly-report.pdf"
};

class BusinessReportClient {
 public:
  // Fails with the server's sentence, or "Could not build the PDF. Please try again." when it gives
  // none; "Sign in again." when signed out.
  kit::Task<ServerReport> fetch(QString businessId, ReportPeriod period) const;
};
