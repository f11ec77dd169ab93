/*
 * Reduces a list of WebRTC statistics reports to a round-trip time and a path label. One candidate
 * pair is chosen first; it gives the time, with the remote-inbound reports as fallback, and its
 * local candidate id leads to the report that names the protocol and relay use.
 */
#include "app/calls/call_connection_diagnostics.h"

#include <cmath>

CallConnectionPath callConnectionPathFrom(const QList<kit::MediaStatsReport> &reports) {
  const kit::MediaStatsReport *pair = nullptr;
  for (const auto &r : reports) {
    if (r.type != QLatin1String("candidate-pair")) continue;
    if (!r.values.value(QStringLiteral("nominated")).asBool() && !r.values.value(QStringLiteral("selected")).asBool()) continue;
    // The first nominated or selected pair holds until a succeeded one replaces it; among several
    // succeeded pairs the last wins.
    if (!pair || r.values.value(QStringLiteral("state")).asString() == QLatin1String("succeeded")) pair = &r;
  }
  std::optional<double> rtt;
  if (pair) {
    const kit::Value &current = pair->values.value(QStringLiteral("currentRoundTripTime"));
    if (current.isDouble() || current.isInt()) rtt = current.asDouble();
  }
  if (!rtt) {
    for (const auto &r : reports) {
      if (r.type != QLatin1String("remote-inbound-rtp")) continue;
      const kit::Value &v = r.values.value(QStringLiteral("roundTripTime"));
      if (v.isDouble() || v.isInt()) {
        rtt = v.asDouble();
        break;
      }
    }
  }
  CallConnectionPath out;
  // The statistics give seconds: 0.0456 becomes 46 ms.
  if (rtt) out.rttMs = int(std::lround(*rtt * 1000));
  const QString localId = pair ? pair->values.value(QStringLiteral("localCandidateId")).asString() : QString();
  if (localId.isEmpty()) return out;
  for (const auto &r : reports) {
    if (r.id != localId) continue;
    const bool relay = r.values.value(QStringLiteral("candidateType")).asString() == QLatin1String("relay");
    // For a relay, relayProtocol comes first: "tcp" there gives "tcp/relay" even when protocol
    // says "udp".
    QString protocol = relay ? r.values.value(QStringLiteral("relayProtocol")).asString() : QString();
    if (protocol.isEmpty()) protocol = r.values.value(QStringLiteral("protocol")).asString();
    if (protocol.isEmpty()) protocol = QStringLiteral("unknown");
    out.path = protocol + (relay ? QStringLiteral("/relay") : QStringLiteral("/direct"));
    break;
  }
  return out;
}
