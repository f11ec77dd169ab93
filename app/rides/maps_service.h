#pragma once
// Places from text and coordinates: the nearest named place to a point, type-ahead suggestions, a
// suggested place's details and a text search near a point. It speaks the request and reply forms of
// a place service; on this product the local cloud answers them from its bundled list of places, whose
// positions are approximate.

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

#include "kit/task.h"
#include "kit/value.h"

class MapsException : public std::runtime_error {
 public:
  explicit MapsException(const QString &message) : std::runtime_error(message.toStdString()), text(message) {}
  const QString &message() const { return text; }

 private:
  QString text;
};

struct FoundPlace {
  QString id;
  QString displayName;
  QString formattedAddress;
  double latitude = 0;
  double longitude = 0;
  QString positionNote;  // the service's word on how exact the position is ("" when it says none)
  // None without a location of two numbers; kit::FormatError when a text field holds another kind.
  static std::optional<FoundPlace> fromJson(const kit::Map &place);
};

struct PlaceSuggestion {
  QString placeId;  // never empty
  QString mainText;
  QString secondaryText;
  static std::optional<PlaceSuggestion> fromJson(const kit::Map &prediction);
};

class MapsService {
 public:
  MapsService() = default;

  // Never fails: none when nothing is named within 120 m or the look-up fails.
  kit::Task<std::optional<FoundPlace>> nearest(double lat, double lng) const;
  kit::Task<QList<PlaceSuggestion>> suggest(QString input, std::optional<double> lat, std::optional<double> lng,
                                            QString sessionToken) const;
  kit::Task<std::optional<FoundPlace>> details(QString placeId, QString sessionToken) const;
  kit::Task<QList<FoundPlace>> search(QString query, double lat, double lng) const;

 private:
  // One request to the place service: `method` is "places:searchNearby", "places:autocomplete",
  // "places:searchText" or "places/" and an id; gives the reply's object.
  static kit::Task<kit::Map> call(QString method, std::optional<kit::Map> body, QString fieldMask,
                                  QList<std::pair<QString, QString>> query);
  static kit::Task<QList<FoundPlace>> post(QString method, kit::Map body);
};
