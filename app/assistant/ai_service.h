#pragma once
// The client of the assistant backend: every /api/ai/... call but the reading jobs goes through it. It
// keeps no state; every instance uses the app's one API client.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "app/assistant/kesu_document.h"
#include "kit/task.h"
#include "kit/value.h"

// The location that goes with a prompt.
struct TalvikAiLocation {
  QString state;
  QString lga;
  QString city;
  QString address;
  std::optional<double> latitude;
  std::optional<double> longitude;
  QString mapsUrl;

  // Only what is known: trimmed texts that are not empty, coordinates with 7 decimals.
  kit::Map toJson() const;
};

// One file sent inside a prompt.
struct TalvikAiDocument {
  QString name;
  QString mimeType;
  QString base64Data;
  qint64 size = 0;

  kit::Map toJson() const;
};

struct TalvikAiResponse {
  QString answer;
  QString source;
  qint64 totalTokens = 0;
  qint64 outputTokens = 0;
  qint64 freeInputRemaining = 0;
  qint64 freeOutputRemaining = 0;
  qint64 freeInputTotal = 0;
  qint64 freeOutputTotal = 0;
  bool research = false;
  QStringList sources;
  QList<KesuOrder> orders;
  QList<KesuDocument> documents;

  // The whole reply object; KesuTypeError for a field of the wrong type.
  static TalvikAiResponse fromJson(const kit::Map &reply);
};

struct TalvikAiAskOptions {
  QList<TalvikAiDocument> documents;
  kit::List history;  // {"role", "text"} objects
  TalvikAiLocation location;
  bool research = false;
  std::optional<QString> screenContextId;
};

// A file the backend built from markdown, and how many pages, sections or slides it holds.
struct KesuPdfResult {
  QByteArray bytes;
  QString filename;
  qint64 pageCount = 0;
};
struct KesuWordDocumentResult {
  QByteArray bytes;
  QString filename;
  qint64 sectionCount = 0;
};
struct KesuSlideDeckResult {
  QByteArray bytes;
  QString filename;
  qint64 slideCount = 0;
};

// What the assistant has learned of the person's interests; only the switch is kept.
struct KesuInterests {
  bool optOut = false;
};

class AiService {
 public:
  AiService() = default;

  kit::Task<TalvikAiResponse> ask(QString prompt, TalvikAiAskOptions options = {}) const;
  // None on any failure.
  kit::Task<std::optional<KesuUsage>> fetchUsage() const;
  // Buys `tokens`, paid from the wallet with the held PIN token. `idempotencyKey` names the purchase: a
  // retry of the same purchase passes the same key, and the server charges it once. Returns the
  // purchased tokens now held.
  kit::Task<qint64> purchaseTokens(qint64 tokens, QString idempotencyKey) const;
  kit::Task<KesuInterests> fetchInterestProfile() const;

  // The answer's markdown as a file; every failure is recorded and thrown as a sentence for the user
  // (KesuInsufficientBalanceException for the balance refusal).
  kit::Task<KesuPdfResult> exportPdf(QString markdown) const;
  kit::Task<KesuWordDocumentResult> exportWordDocument(QString markdown) const;
  kit::Task<KesuSlideDeckResult> exportSlideDeck(QString markdown) const;
  kit::Task<void> clearInterestProfile(bool learnAgain) const;

  // The headers every call sends; fails with the sign-in sentences when no ID token can be had.
  kit::Task<QHash<QString, QString>> authJsonHeaders() const;

  // The body of ask, keys in the order the backend reads them.
  static kit::Map askBody(const QString &prompt, const TalvikAiAskOptions &options);
  // A fresh key for a new purchase.
  static QString newIdempotencyKey();

  static inline const QString signInAgain = QStringLiteral("Sign in again to use Kesu.");
  static inline const QString signInUnconfirmed = QStringLiteral(
      "Talvik could not confirm your sign-in on this device. Check your connection, or sign out and back in, then "
      "try again.");
  static inline const QString couldNotAnswer = QStringLiteral("Kesu could not answer right now.");
  static inline const QString tookTooLong = QStringLiteral("Kesu took too long to respond. Please try again.");
  static inline const QString couldNotPurchase = QStringLiteral("Could not complete this purchase.");
  static inline const QString couldNotChangeProfile = QStringLiteral("Could not change what Kesu has noticed.");
};
