#pragma once
// One record per message the backend sends out to a person (codes and notices by e-mail, SMS and
// WhatsApp), sent or refused, for the console's messaging report. Server-only.

#include <QString>

#include <optional>

namespace cloud::local {

class Store;

struct Delivery {
  QString provider;
  QString channel;    // "email", "sms", "whatsapp"
  QString purpose;    // "verification", "password_reset", ...
  QString recipient;  // stored masked
  QString senderId;   // the account it was sent for, when there is one
  bool failed = false;
  QString error;
  std::optional<int> httpStatus;
  qint64 latencyMs = 0;
};

// Never throws: a send is not undone because its record could not be written.
void recordDelivery(Store &store, const Delivery &delivery);

}  // namespace cloud::local
