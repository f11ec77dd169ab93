#pragma once
// The block of a profile that lists the learning certificates the person holds, each opening its public
// verification page. It follows the person's user document live, where only the backend writes
// `certificates`, and takes no space while nothing is to be shown.

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

#include "kit/stream.h"
#include "kit/value.h"

class QVBoxLayout;

// The display title of a certificate code.
QString certificateTitleForCode(const QString &code);

class ProfileCertificatesSection : public QWidget {
  Q_OBJECT
 public:
  explicit ProfileCertificatesSection(QString userId, QWidget *parent = nullptr);
  ~ProfileCertificatesSection() override;

  struct Entry {
    QString number;
    QString code;
  };
  // The certificates a user document shows, highest rank first: entries with a number, neither
  // withdrawn nor expired.
  static QList<Entry> shownOf(const std::optional<kit::Map> &userDocument);

  QStringList rowTitles() const;
  QStringList rowNumbers() const;

 private:
  void delivered(const std::optional<kit::Map> &userDocument);

  QString userId;
  kit::Subscription user;
  QVBoxLayout *column;
  QList<Entry> shown;
};
