#pragma once
// The location of a chat location message: a one-off position, a place, or a live location that moves
// until its end time. Stored as the `location` map of the message; this class owns that map's format
// and the texts and links made from it.

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

#include "kit/value.h"

class SharedLocation {
 public:
  enum class Kind { current, place, live };

  SharedLocation() = default;
  SharedLocation(Kind kind, double lat, double lng, double accuracy, QString name, QString address, QString placeId,
                 QDateTime updatedAt, std::optional<QDateTime> liveUntil = std::nullopt, bool stopped = false);

  // None when the map is missing or its coordinates are unusable; the other fields fall back.
  static std::optional<SharedLocation> fromMap(const std::optional<kit::Map> &map);
  kit::Map toMap() const;
  // UTC at whole seconds: "YYYY-MM-DDTHH:MM:SS.000Z".
  static QString isoSeconds(const QDateTime &time);
  static QString kindName(Kind kind);

  Kind kind() const { return k; }
  double lat() const { return la; }
  double lng() const { return ln; }
  double accuracy() const { return acc; }
  const QString &name() const { return placeName; }
  const QString &address() const { return placeAddress; }
  const QString &placeId() const { return place; }
  const QDateTime &updatedAt() const { return updated; }
  const std::optional<QDateTime> &liveUntil() const { return until; }
  bool stopped() const { return isStopped; }

  bool isLive() const { return k == Kind::live; }
  // Judged at `at`, the current time when none is given; false at the end time itself.
  bool isLiveActive(std::optional<QDateTime> at = std::nullopt) const;
  QString title() const;
  QString coordinatesLabel() const;  // "6.524379, 3.379206"
  QString previewText() const;
  QString fallbackText() const;
  QUrl googleMapsUri() const;
  QUrl directionsUri() const;
  // What a forward carries: a live location becomes a still "current" one at its last position.
  SharedLocation forwardedCopy() const;

  bool operator==(const SharedLocation &) const = default;

 private:
  Kind k = Kind::place;
  double la = 0;
  double ln = 0;
  double acc = 0;
  QString placeName;
  QString placeAddress;
  QString place;
  QDateTime updated;
  std::optional<QDateTime> until;
  bool isStopped = false;
};

// What the location picker pops with: the chosen location and, for a live one, how long it is shared.
struct LocationPickResult {
  SharedLocation location;
  std::optional<std::chrono::seconds> duration;  // live locations only

  // How the result travels through the navigator.
  kit::Value toValue() const;
  static std::optional<LocationPickResult> fromValue(const kit::Value &value);
};

// Driving directions to a point in the maps site: /maps/dir/ with api 1, the destination and driving.
QUrl drivingDirectionsUri(double lat, double lng);

// Whether this desktop has an application for map addresses: one registered for geo: links among the
// installed applications. Asked once a process; setMapsApplicationPresent overrides the answer (tests).
bool mapsApplicationPresent();
void setMapsApplicationPresent(std::optional<bool> answer);
