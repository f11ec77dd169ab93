#pragma once
// The growth page's two summaries that the server assembles: the web-analytics overview of a period and
// the assistant's operations. It holds nothing of its own: every instance goes through the app's one
// API client.

#include "app/admin/growth/admin_growth_records.h"
#include "kit/task.h"

class AdminAnalyticsService {
 public:
  AdminAnalyticsService() = default;
  virtual ~AdminAnalyticsService() = default;

  // GET /admin/analytics/overview?days= (20 s). "Analytics unavailable." when refused without a reason,
  // "Analytics returned an invalid response." when accepted without an overview.
  virtual kit::Task<AdminAnalyticsOverview> loadOverview(int days);
  // GET /admin/kesu/overview (20 s). "Kesu operations unavailable." or "Kesu operations returned an
  // invalid response.".
  virtual kit::Task<AdminKesuOperationsOverview> loadKesuOperations();
};
