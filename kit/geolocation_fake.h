#pragma once
// A scripted position source for tests: the answers are fields, moves are pushed by the test.

#include <memory>

#include "kit/geolocation.h"

namespace kit::fakes {

class FakeGeolocation : public GeolocationFacility {
 public:
  bool serviceEnabled = true;
  GeoPermission permission = GeoPermission::whileInUse;
  GeoPermission requestAnswer = GeoPermission::whileInUse;  // what the prompt answers
  std::optional<GeoFix> lastKnown;
  std::optional<GeoFix> nextFix;  // the answer to currentPosition
  QString failWith;               // a GeolocationError code for currentPosition instead
  int permissionRequests = 0;
  int positionRequests = 0;
  std::chrono::milliseconds lastTimeLimit{0};
  double lastDistanceFilter = -1;
  int streamsOpened = 0;

  FakeGeolocation() { controller.setOnListen([this] { filter = std::make_unique<GeoDistanceFilter>(lastDistanceFilter); }); }

  bool isServiceEnabled() override { return serviceEnabled; }
  GeoPermission checkPermission() override { return permission; }
  GeoPermission requestPermission() override {
    ++permissionRequests;
    permission = requestAnswer;
    return permission;
  }
  std::optional<GeoFix> lastKnownPosition() override { return lastKnown; }
  Task<GeoFix> currentPosition(bool, std::chrono::milliseconds timeLimit) override {
    ++positionRequests;
    lastTimeLimit = timeLimit;
    if (!failWith.isEmpty()) throw GeolocationError(failWith, failWith);
    if (!nextFix) throw GeolocationError(QStringLiteral("failed"), QStringLiteral("no fix"));
    co_return *nextFix;
  }
  Stream<GeoFix> positionStream(bool, double distanceFilterMetres) override {
    ++streamsOpened;
    lastDistanceFilter = distanceFilterMetres;
    return controller.stream();
  }

  // The device is at this point now; listeners hear it when it passes the stream's distance filter.
  void moveTo(double lat, double lng, double accuracy = 5) {
    const GeoFix fix{lat, lng, accuracy, 0, 0, QDateTime::currentDateTimeUtc()};
    if (!controller.hasListener()) return;
    if (filter && !filter->accept(fix)) return;
    controller.add(fix);
  }
  void failStream(const QString &code) { controller.addError(GeolocationError(code, code)); }
  bool watching() const { return controller.hasListener(); }

 private:
  StreamController<GeoFix> controller;
  std::unique_ptr<GeoDistanceFilter> filter;
};

}  // namespace kit::fakes
