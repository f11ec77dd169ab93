#pragma once
// The partner application's one call: sent without sign-in; the backend checks the fields and keeps
// the rate limit.

#include <QString>

#include "kit/task.h"
#include "kit/value.h"

class PartnerApplicationService {
 public:
  PartnerApplicationService() = delete;

  struct Application {
    QString name;
    QString phone;
    QString type;  // "lga" or "state"
    QString state;
    QString email{};
    QString lga{};
    QString about{};
  };

  // The request body: email, lga and about only when not empty.
  static kit::Map body(const Application &a);
  // Completes on success; otherwise fails with the sentence to show.
  static kit::Task<void> submit(Application application);
  // The sentence of a refused reply (HTTP status and the reply's object).
  static QString refusal(const kit::Map &reply);
};
