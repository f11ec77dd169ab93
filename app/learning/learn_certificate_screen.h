#pragma once
// One certificate the learner earned: its picture, title, holder, number and dates, whether it still
// stands, and the public address where anyone can check it; for a valid one also its PDF, adding it to a
// LinkedIn profile and sharing it. Works from the record it is given; reads nothing from the cloud.

#include <QString>
#include <QUrl>
#include <QWidget>

#include "app/learning/learn_records.h"

class QPushButton;
namespace kit {
class ProgressRing;
}

class LearnCertificateScreen : public QWidget {
  Q_OBJECT
 public:
  LearnCertificateScreen(LearnCertificate certificate, QString title, QWidget *parent = nullptr);

  // The addresses the screen opens.
  static QString imageUrl(const LearnCertificate &c);
  static QString pdfUrl(const LearnCertificate &c);
  static QUrl linkedInAddUrl(const LearnCertificate &c, const QString &title);
  static QUrl linkedInShareUrl(const LearnCertificate &c);
  static QUrl facebookShareUrl(const LearnCertificate &c);
  static QUrl xShareUrl(const LearnCertificate &c, const QString &title);
  static QString shareMessage(const QString &title);
  // "Issued 5 March 2025 · valid until 5 March 2027"; empty without an issue time.
  static QString datesLine(const LearnCertificate &c);

  // "Download PDF": ignored while the PDF is being opened; a failure offers "Try again".
  void openPdf();
  bool isOpeningPdf() const { return openingPdf; }

 private:
  void showPdfOpening(bool opening);
  // A share or profile address; a launcher that takes nothing counts as a failure.
  void openShare(const QUrl &address);
  void copyLink();

  LearnCertificate certificate;
  QString title;
  QPushButton *pdf = nullptr;
  kit::ProgressRing *pdfSpinner = nullptr;
  bool openingPdf = false;
};
