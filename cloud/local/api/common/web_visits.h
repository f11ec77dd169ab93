#pragma once
// Views of the cloud's own public pages (a payment link, a certificate, a shared document), recorded as
// the server serves them, and the web-analytics overview of a period counted from those records.
//
// A visitor is a keyed hash of the caller's address and user agent (the key is a server-only secret):
// neither is stored. A visitor's views form one session while each comes within 30 minutes of the one
// before on the same West Africa day; otherwise the view starts a new session, which takes its device
// class from the user agent and its source from the Referer's host. Crawlers are not counted.
//
// What a flood of requests can add is capped: a visitor records at most 60 views an hour, an address
// 300, and the whole cloud 20,000 a day; views past a cap are served and not recorded, and a recorded
// view adds at most four documents.

#include <QString>

#include <utility>

#include "cloud/local/api/http_types.h"
#include "cloud/local/store/store.h"
#include "kit/value.h"

namespace cloud::local::web_visits {

inline constexpr qint64 visitorViewsPerHour = 60;
inline constexpr qint64 addressViewsPerHour = 300;
inline constexpr qint64 viewsPerDay = 20000;

// Records the view when `response` served the page (status 200, HTML). Never throws: a view that cannot be
// recorded leaves the page as it is.
void record(Store &store, const Request &request, const Response &response);

// A public page's handler whose served pages are recorded.
template <typename Handler>
auto counted(Store *store, Handler handler) {
  return [store, h = std::move(handler)](const Request &r) -> Response {
    Response out = h(r);
    record(*store, r, out);
    return out;
  };
}

// "mobile", "tablet", "desktop", or "unknown" without a user agent.
QString deviceClass(const QString &userAgent);

// The overview of the `days` West Africa days up to today, as the growth page reads it: setupRequired
// while no view was ever recorded.
kit::Map overview(Store &store, int days);

}  // namespace cloud::local::web_visits
