#pragma once
// The business details and brand that the assistant writes into documents: one aiBusinessProfiles
// document per business (its owner's uid), and the logo in the business's own folder of the file store.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

#include "kit/task.h"
#include "kit/value.h"

struct KesuBusinessContext {
  QString businessName;
  QString industry;
  QString description;
  QString contactPhone;
  QString contactEmail;
  QString address;
  QString website;
  QString socialHandle;
  QString paymentInstructions;
  QString logoUrl;
  QString brandColorHex;
  QString documentFont;

  // Each key's text form; a missing or null key is the empty text. Nothing is trimmed.
  static KesuBusinessContext fromMap(const kit::Map &map);
  // The twelve keys in their order, each trimmed.
  kit::Map toMap() const;
  bool operator==(const KesuBusinessContext &) const = default;
};

// A picture the user picked: its file name and bytes.
struct PickedLogo {
  QString name;
  QByteArray bytes;
};

class KesuBusinessContextService {
 public:
  static constexpr qint64 maxLogoBytes = 5'242'880;
  static constexpr std::chrono::milliseconds logoLoadLimit{10'000};

  // No id: the signed-in user's own business.
  explicit KesuBusinessContextService(std::optional<QString> businessId = std::nullopt);

  // The business this service reads and writes; empty when there is no id and nobody is signed in.
  QString businessId() const;

  // None without an id or without a stored document; a read's error passes on.
  kit::Task<std::optional<KesuBusinessContext>> get() const;
  // Merge-writes the trimmed keys and the local time of the save.
  kit::Task<void> save(KesuBusinessContext context) const;
  // Stores the logo as ai-business-logos/{businessId}/logo.{ext} and returns its address with a version.
  kit::Task<QString> uploadLogo(PickedLogo file) const;
  // The picture's bytes, or none for a blank address, a reply other than 200, an error or no reply in
  // time. Never throws.
  static kit::Task<std::optional<QByteArray>> loadLogoBytes(QString url);

  // The logo object's extension and content type for a picked file name.
  static QString logoExtension(const QString &fileName);
  static QString logoContentType(const QString &extension);
  static QString withVersion(const QString &url, qint64 epochMs);

 private:
  std::optional<QString> given;
};
