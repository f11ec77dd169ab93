#pragma once
// The records that the assistant's answers carry and the whole app shares: a generated file, an order
// the backend prepared at a business and its lines, the token allowance, and the refusal for lack of
// tokens or wallet balance. Read from the backend's replies by the tolerant rules of each field.

#include <QList>
#include <QString>

#include <stdexcept>

#include "kit/value.h"

// A reply value of the wrong JSON type where a field needs one ("totalKobo" given as text).
class KesuTypeError : public std::runtime_error {
 public:
  explicit KesuTypeError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

// The readers the records share.
namespace kesu_read {
// The value's text form; `def` when missing or null.
QString text(const kit::Value &v, const QString &def = {});
// The text form parsed as a base-10 integer: 12 and "12" read 12; 12.0, "12.5", other text or nothing: `def`.
qint64 integerFromText(const kit::Value &v, qint64 def = 0);
// A JSON number truncated toward zero; `def` when missing; KesuTypeError for any other value.
qint64 number(const kit::Value &v, const char *key, qint64 def = 0);
// True only for the boolean true.
bool flag(const kit::Value &v);
// The objects of a list (others skipped); missing: empty; KesuTypeError when present and not a list.
QList<kit::Map> objects(const kit::Value &v, const char *key);
// The non-empty texts of a list; missing: empty; KesuTypeError when present and not a list.
QStringList textsOf(const kit::Value &v, const char *key);
}  // namespace kesu_read

struct KesuDocument {
  QString title = QStringLiteral("Document");
  QString kind = QStringLiteral("document");
  QString url;
  QString filename = QStringLiteral("document.pdf");

  static KesuDocument fromJson(const kit::Map &json);
  kit::Map toJson() const;
  // The documents of a reply value whose address is https or a file of the configured cloud, in order.
  static QList<KesuDocument> listFrom(const kit::Value &value);
  static bool fromKnownPlace(const QString &url);
  bool operator==(const KesuDocument &) const = default;
};

struct KesuOrderItem {
  QString name;
  qint64 quantity = 1;
  QString price;  // unit price ready to show
  QString line;   // line total ready to show

  static KesuOrderItem fromJson(const kit::Map &json);
  kit::Map toJson() const;
  bool operator==(const KesuOrderItem &) const = default;
};

struct KesuOrder {
  QString orderId;
  QString businessId;  // the business's id: its owner's user id
  QString businessName;
  QList<KesuOrderItem> items;
  QString total;  // as the backend wrote it
  qint64 totalKobo = 0;
  QString narration;

  static KesuOrder fromJson(const kit::Map &json);
  kit::Map toJson() const;
  bool operator==(const KesuOrder &) const = default;
};

struct KesuUsage {
  qint64 freeInputRemaining = 0;
  qint64 freeOutputRemaining = 0;
  qint64 freeInputTotal = 0;
  qint64 freeOutputTotal = 0;
  qint64 purchasedTokensRemaining = 0;
  qint64 tokenRateKobo = 1;
  qint64 minTokenPurchase = 10'000;
  qint64 maxTokenPurchase = 5'000'000;
  bool hasPurchasedTokens = false;
  qint64 maxReplyOutputTokens = 32'768;
  qint64 maxSlidesOutputTokens = 4'096;

  static KesuUsage fromJson(const kit::Map &json);
  KesuUsage copyWithFreeTokens(qint64 freeInputRemaining, qint64 freeInputTotal, qint64 freeOutputRemaining,
                               qint64 freeOutputTotal) const;
  bool operator==(const KesuUsage &) const = default;
};

// The user has run out of tokens or wallet balance; `message` is the refusal's sentence.
class KesuInsufficientBalanceException : public std::runtime_error {
 public:
  explicit KesuInsufficientBalanceException(const QString &message)
      : std::runtime_error(message.toStdString()), message(message) {}
  QString message;
};
