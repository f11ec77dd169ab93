/*
 * Turns a stored request map into a VerificationRequest and gives each status its stored name.
 */
#include "app/accounts/verification/verification_request.h"

VerificationRequest VerificationRequest::fromMap(const kit::Map &map) {
  VerificationRequest r;
  const QString status = map.value(QStringLiteral("status")).asString();
  if (status == QLatin1String("approved"))
    r.status = VerificationRequestStatus::approved;
  else if (status == QLatin1String("declined"))
    r.status = VerificationRequestStatus::declined;
  r.reason = map.value(QStringLiteral("reason")).asString();
  // Anything but a string leaves the note unset, which keeps a missing note distinct from an empty
  // one.
  const kit::Value note = map.value(QStringLiteral("decisionNote"));
  if (note.isString()) r.decisionNote = note.toString();
  return r;
}

// Returns the same words that fromMap recognises, so the two must change together.
QString VerificationRequest::statusName(VerificationRequestStatus status) {
  switch (status) {
    case VerificationRequestStatus::pending: return QStringLiteral("pending");
    case VerificationRequestStatus::approved: return QStringLiteral("approved");
    case VerificationRequestStatus::declined: return QStringLiteral("declined");
  }
  return QStringLiteral("pending");
}
