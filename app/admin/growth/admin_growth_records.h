#pragma once
// What the growth page shows, as the server counts it: the web-analytics overview (or that it still has
// to be set up), the assistant's operations, the anonymous sign-up funnel of a period and the pulse of
// the newest chat messages.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

#include "kit/value.h"

struct AdminAnalyticsTotals {
  qint64 activeUsers = 0, newUsers = 0, sessions = 0, pageViews = 0, engagementSeconds = 0;
};
struct AdminAnalyticsDaily {
  QString date;
  qint64 sessions = 0;
};
struct AdminAnalyticsPage {
  QString path = QStringLiteral("/");
  QString title = QStringLiteral("Untitled page");
  qint64 pageViews = 0;
};
struct AdminAnalyticsChannel {
  QString channel = QStringLiteral("Unassigned");
  qint64 sessions = 0;
};
struct AdminAnalyticsCountry {
  QString country = QStringLiteral("Unknown");
  qint64 activeUsers = 0, newUsers = 0;
};
struct AdminAnalyticsDevice {
  QString device = QStringLiteral("Unknown");
  qint64 activeUsers = 0, pageViews = 0;
};
struct AdminAnalyticsSource {
  QString source = QStringLiteral("Unassigned");
  qint64 sessions = 0, newUsers = 0;
};

struct AdminAnalyticsOverview {
  bool setupRequired = false;
  qint64 days = 30;
  std::optional<QDateTime> generatedAt;
  AdminAnalyticsTotals totals;
  QList<AdminAnalyticsDaily> daily;
  QList<AdminAnalyticsPage> topPages;
  QList<AdminAnalyticsChannel> channels;
  QList<AdminAnalyticsCountry> countries;
  QList<AdminAnalyticsDevice> devices;
  QList<AdminAnalyticsSource> sources;

  static AdminAnalyticsOverview fromMap(const kit::Map &m);
};

struct AdminKesuUsageSummary {
  qint64 completedRequests = 0, cachedRequests = 0, providerTokens = 0, chargedKobo = 0;
};
struct AdminKesuBusinessSummary {
  qint64 profilesConfigured = 0, cashbookRecords = 0, moneyInKobo = 0, moneyOutKobo = 0;
};

struct AdminKesuOperationsOverview {
  std::optional<QDateTime> generatedAt;
  AdminKesuUsageSummary ai;
  AdminKesuBusinessSummary business;
  qint64 kesuPoolKobo = 0;
  qint64 payoutFeeRevenueKobo = 0;
  bool truncated = false;

  static AdminKesuOperationsOverview fromMap(const kit::Map &m);
};

// The period's sums of the per-day funnel counts; maps in the server's key order.
struct AdminSignupFunnel {
  qint64 days = 0;
  qint64 opened = 0;
  qint64 adOpened = 0;
  QList<std::pair<QString, qint64>> steps, ad, errors, platformsOpened;

  qint64 step(const QString &key) const;
  qint64 adStep(const QString &key) const;
  static AdminSignupFunnel fromMap(const kit::Map &m);
  bool operator==(const AdminSignupFunnel &) const = default;
};

// Counts over the newest messages of all chats (the sample).
struct AdminChatPulse {
  qint64 sample = 0, last24Hours = 0, payments = 0, media = 0, deleted = 0, uniqueChats = 0, replies = 0, reactions = 0;

  static AdminChatPulse fromMap(const kit::Map &m);
  bool operator==(const AdminChatPulse &) const = default;
};
