#pragma once
// Every date and time pattern the console prints with, in one place, so one table checks them all.

#include <QString>

namespace admin_dates {

inline const QString hoursMinutes = QStringLiteral("HH:mm");                                // 09:05
inline const QString hoursMinutesSeconds = QStringLiteral("HH:mm:ss");                      // 09:05:07
inline const QString dayMonth = QStringLiteral("d MMM");                             // 19 Dec
inline const QString dayMonthClock = QStringLiteral("d MMM, HH:mm");                 // 19 Dec, 09:05
inline const QString dayMonthClockSeconds = QStringLiteral("d MMM, HH:mm:ss");       // 19 Dec, 09:05:07
inline const QString dayMonthYear = QStringLiteral("d MMM yyyy");                    // 19 Dec 2026
inline const QString dayMonthYearClockSeconds = QStringLiteral("d MMM yyyy, HH:mm:ss");
inline const QString monthYear = QStringLiteral("MMMM yyyy");                        // December 2026
inline const QString monthDay = QStringLiteral("MMM d");                             // Dec 19
inline const QString monthDayClock = QStringLiteral("MMM d, HH:mm");                 // Dec 19, 09:05
inline const QString monthDayYearClockSeconds = QStringLiteral("MMM d, yyyy HH:mm:ss");
inline const QString monthDayYearTwelveHour = QStringLiteral("MMM d, yyyy - h:mm AP");  // Dec 19, 2026 - 9:05 AM
inline const QString weekdayDayMonth = QStringLiteral("ddd d MMM");                  // Sat 19 Dec
inline const QString fileDay = QStringLiteral("yyyyMMdd");                           // 20261219
inline const QString isoDay = QStringLiteral("yyyy-MM-dd");                          // 2026-12-19

}  // namespace admin_dates
