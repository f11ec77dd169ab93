/*
 * Plain value types that carry server figures from a reply to the widgets. Each top-level report
 * has a static fromMap that builds it from the reply's map, and the small structs are the rows of
 * its lists. Counts start at 0 and lists empty, so a default-made record looks just like a report
 * of nothing; code that must show "not loaded yet" has to keep the record in an optional, as the
 * dashboard does.
 */
#pragma once
// What the dashboard shows, as the server counts it: the headline figures, sign-ups, activation, the
// platforms and devices people use, and what the assistant consumed.

#include <QList>
#include <QString>

#include <optional>
#include <utility>

#include "kit/value.h"

struct AdminDashboardMetrics {
  qint64 profiles = 0;
  qint64 businessProfiles = 0;
  qint64 pendingKyc = 0;
  qint64 chats = 0;
  qint64 groups = 0;
  qint64 messages = 0;
  qint64 openReports = 0;
  qint64 activeCalls = 0;
  qint64 unsentNotifications = 0;
  qint64 auditRecords = 0;
  qint64 adminAccounts = 0;
  qint64 profileCorrections = 0;
  qint64 securityResets = 0;
  qint64 openDeletionRequests = 0;
  qint64 heldWithdrawals = 0;
  qint64 videoViews = 0;
  qint64 verifiedContacts = 0;
  qint64 googleAdsSignups = 0;

  static AdminDashboardMetrics fromMap(const kit::Map &m);
};

// This struct and the other small rows without a fromMap are filled by position, so a new field
// belongs at the end, with its reader added in the parent's fromMap.
struct AdminCountrySignupStat {
  QString country;
  qint64 count = 0;
};
struct AdminStateSignupStat {
  QString state;
  qint64 count = 0;
};
struct AdminSignupDailyStat {
  QString label;  // "Tue 4"
  qint64 signups = 0;
};

struct AdminDashboardUserInsights {
  qint64 totalUsers = 0;
  qint64 signupsLast24Hours = 0;
  qint64 signupsLast7Days = 0;
  qint64 signupsLast30Days = 0;
  qint64 onlineNow = 0;
  qint64 activeLast24Hours = 0;
  qint64 signInsLast24Hours = 0;
  QList<AdminCountrySignupStat> countries;
  QList<AdminStateSignupStat> states;
  qint64 usersWithState = 0;
  QList<AdminSignupDailyStat> dailySignups;
  bool capped = false;

  static AdminDashboardUserInsights fromMap(const kit::Map &m);
};

struct AdminActivation {
  qint64 signedUp = 0;
  qint64 verified = 0;
  qint64 everFunded = 0;
  qint64 everMovedMoney = 0;
  qint64 verifiedPercent = 0;
  qint64 fundedPercent = 0;
  qint64 activatedPercent = 0;
  qint64 sameDay = 0;
  // Empty when the reply holds null; 0.0 is a real measurement.
  std::optional<double> median;
  std::optional<double> p90;
  qint64 measured = 0;
  qint64 fundedButNeverMoved = 0;
  qint64 movedWithoutEverFunding = 0;

  static AdminActivation fromMap(const kit::Map &m);
};

// fromMap returns these four fields as a braced list, so their order must stay as it is there.
struct AdminPlatformStat {
  QString platform;
  qint64 devices = 0;
  qint64 users = 0;
  qint64 activeUsers = 0;

  QString label() const;
  static AdminPlatformStat fromMap(const kit::Map &m);
};

struct AdminPlatformBreakdown {
  QList<AdminPlatformStat> platforms;
  qint64 usersWithKnownDevice = 0;
  qint64 totalProfiles = 0;
  qint64 usersWithNoDevice = 0;
  qint64 usersOnMultiplePlatforms = 0;

  static AdminPlatformBreakdown fromMap(const kit::Map &m);
};

struct AdminDevice {
  QString deviceId;
  QString displayName;
  QString platform;
  QString label;
  QString manufacturer;
  QString model;
  QString osVersion;
  QString browser;
  // Empty when the reply gave no boolean, so test for false explicitly: an empty value is not an
  // emulator.
  std::optional<bool> physicalDevice;  // false: an emulator
  QString lastSeenIp;
  QString lastSeenCountry;
  // Kept as the text the server sent, not parsed; the device list shows its first ten characters.
  std::optional<QString> lastSeenAt;
  std::optional<QString> updatedAt;

  QString title() const;
  static AdminDevice fromMap(const kit::Map &m);
};

struct AdminDeviceList {
  QList<AdminDevice> devices;
  // The totals the server reports beside the list. The devices page subtracts withDetails from
  // matching: 40 and 28 leave 12 devices without details.
  qint64 matching = 0;
  qint64 withDetails = 0;
  qint64 withIp = 0;

  static AdminDeviceList fromMap(const kit::Map &m);
};

struct AdminAiBusinessUsage {
  QString businessId;
  qint64 images = 0;
  qint64 videos = 0;
};

struct AdminAiConsumption {
  qint64 calls = 0;
  qint64 failedCalls = 0;
  qint64 inputTokens = 0;
  qint64 outputTokens = 0;
  // An integer amount in kobo, copied without conversion, so whoever displays it has to do the
  // scaling.
  qint64 chargedToUsersKobo = 0;
  qint64 images = 0;
  qint64 videos = 0;
  qint64 activeUsers = 0;
  qint64 documentsProduced = 0;
  QList<std::pair<QString, qint64>> byMode;  // in the reply's order
  QList<AdminAiBusinessUsage> topBusinesses;

  static AdminAiConsumption fromMap(const kit::Map &data);
};
