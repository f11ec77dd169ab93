#pragma once
// Stores records of caught failures in `clientErrors` for the signed-in user. Nothing here throws and
// nothing waits for the write.

#include <QString>

#include <exception>

#include "kit/value.h"

namespace cloud {
class Auth;
class Firestore;
}  // namespace cloud

class ClientErrorLog {
 public:
  ClientErrorLog() = delete;

  // The clients the records go through; set once at start-up. Without them nothing is stored.
  static void attach(cloud::Firestore *db, cloud::Auth *auth);

  static void record(const QString &context, const QString &errorText, const kit::Map &extra = {});
  static void record(const QString &context, const std::exception_ptr &error, const kit::Map &extra = {});
  // A stored document at `path` that no reader can parse: recorded once per run, however often it is met.
  static void recordUnreadable(const QString &context, const QString &path, const std::exception &error);

  // An error's text without its leading "Exception:", "Error:" or "StateError:" marker.
  static QString reason(const QString &errorText);
  static QString reason(const std::exception_ptr &error);

  static constexpr int maxContextLength = 120;
  static constexpr int maxMessageLength = 600;
  static constexpr int maxExtraTextLength = 120;
};
