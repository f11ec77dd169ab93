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

// A spoken prompt written down.
struct HausaTranscription {
  QString transcript;
};

struct KesuGeneratedImage {
  QByteArray bytes;
  QString filename;
  QString mimeType;
  qint64 remaining = 0;  // images left this month
  qint64 monthlyLimit = 0;
};

struct KesuVideoJob {
  QString state = QStringLiteral("rendering");
  QString videoUrl;
  QString message;
  bool isReady() const { return state == QLatin1String("ready"); }
  bool isRendering() const { return state == QLatin1String("rendering"); }
};

struct KesuMediaAllowance {
  QString plan = QStringLiteral("free");
  bool imagesAllowed = false;
  qint64 imagesRemaining = 0;
  qint64 imagesMonthlyLimit = 0;
  bool videosAllowed = false;
  qint64 videosRemaining = 0;
  qint64 videosMonthlyLimit = 0;
  bool videosAvailable = true;
  QString videosUnavailableMessage;

  // The reply's "data"; KesuTypeError for a count that is not a number.
  static KesuMediaAllowance fromJson(const kit::Map &data);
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

  // A spoken prompt (the recorder's bytes and format) in "auto" or a language code.
  kit::Task<HausaTranscription> transcribeVoice(QByteArray audio, QString format, QString languageCode) const;
  // A marketing picture made within the monthly allowance; `businessId` and `purpose` may be empty.
  kit::Task<KesuGeneratedImage> generateImage(QString businessId, QString prompt, QString purpose) const;
  // Starts a marketing video; its job id, empty when the reply named none.
  kit::Task<QString> startVideo(QString businessId, QString prompt, QString purpose) const;
  // Never fails: anything but a readable answer is the still-rendering job.
  kit::Task<KesuVideoJob> pollVideo(QString jobId) const;
  // Never fails: anything but a readable answer is the default allowance.
  kit::Task<KesuMediaAllowance> fetchMediaAllowance(QString businessId) const;

  // The bytes of a file the backend produced: from "downloadUrl" when that gives them, else the
  // inline "base64"; fails with `noFile` when neither is there.
  static kit::Task<QByteArray> fileBytes(kit::Map data, QString noFile);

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
  static inline const QString couldNotTranscribe = QStringLiteral("Kesu could not write down that voice prompt.");
  static inline const QString transcriptionTookTooLong =
      QStringLiteral("Voice transcription took too long. Please try again.");
  static inline const QString couldNotCreateImage = QStringLiteral("Kesu could not create that image.");
  static inline const QString noImage = QStringLiteral("Kesu did not return an image.");
  static inline const QString couldNotStartVideo = QStringLiteral("Kesu could not start that video.");
  static inline const QString couldNotChangeProfile = QStringLiteral("Could not change what Kesu has noticed.");
};
