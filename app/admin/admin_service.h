#pragma once
// The client of the administration API. Each console screen makes its own and hands it to the dialogs
// it opens. The server alone decides who is staff.

#include <QString>
#include <chrono>

#include "kit/errors.h"
#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

struct AdminRelease;
struct AdminReleasePushResult;
struct BusinessPortfolio;
namespace cloud {
class Query;
}

// A failure whose text is the server's own sentence, shown as it stands.
class AdminServerMessage : public kit::UserError {
 public:
  using kit::UserError::UserError;
};

class AdminService {
 public:
  AdminService() = default;
  virtual ~AdminService() = default;

  // The admin API's reply envelope. POST (60 s) and GET (30 s) with the signed-in user's token; the
  // reply map when the status is 200 and its `status` is the boolean true, else a kit::UserError with
  // its `message` (as text) or `fallback`. "Sign in again." when nobody is signed in (nothing is sent).
  // `path` follows the API base ("/admin/users/..."), its ids percent-encoded by the caller.
  static kit::Task<kit::Map> adminPost(QString path, kit::Map body, QString fallback);
  static kit::Task<kit::Map> adminGet(QString path, QList<std::pair<QString, QString>> query, QString fallback);
  static kit::Task<kit::Map> adminCall(QByteArray method, QString path, kit::Value body,
                                       QList<std::pair<QString, QString>> query, std::chrono::milliseconds timeout,
                                       QString fallback);
  // The envelope's reading of a reply: a trimmed empty body is an empty map; a body that is not a JSON
  // object throws kit::FormatError.
  static kit::Map decodeAdmin(int status, const QByteArray &raw, const QString &fallback);

  // Whether the signed-in user is a full administrator, live; false once and done when signed out.
  static kit::Stream<bool> watchIsAdmin();
  // The server's count of the query's documents.
  static kit::Task<qint64> count(cloud::Query query);
  // Upper bound of a prefix range query: values >= prefix and < prefix + this.
  static const QString &prefixCeiling();

  // ---- staff: account status and admin rights ----



  // ---- users: lookup, detail, timeline ----



  // ---- reports and deletion requests ----



  // ---- groups ----



  // ---- dashboard: counts, sign-ups, devices, assistant use ----



  // ---- activity monitor, messaging report and audit log ----



  // ---- broadcast accounts and releases ----

  // The saved release announcements, in the server's order (newest first). "Could not load
  // announcements."
  virtual kit::Task<QList<AdminRelease>> fetchReleases();
  // Saves a new announcement and makes it the one users see. "Could not save that announcement."
  virtual kit::Task<AdminRelease> saveRelease(QString audience, QString body, QString title, QString version);
  // With `dryRun` only counts who it would reach; otherwise sends it (once: the server refuses a second
  // push). 300 s. "Could not send that announcement."
  virtual kit::Task<AdminReleasePushResult> pushRelease(QString id, bool dryRun = false);



  // ---- money ----

  // Sends `amount` naira of a platform pool to a bank account. Fails with the server's sentence, "Could
  // not start this withdrawal." when it gives none, or "Sign in again." (nothing sent) when signed out.
  // A retry of the same withdrawal within 180 seconds carries the same idempotency key.
  virtual kit::Task<void> requestPoolWithdrawal(QString accountId, QString accountNumber, QString bankCode,
                                                double amount);
  // The health ratings of up to 100 businesses, graded by the server. Fails with the server's sentence,
  // "The portfolio could not be loaded." when it gives none, or "Sign in again." when signed out.
  virtual kit::Task<BusinessPortfolio> loadBusinessPortfolio();
};
