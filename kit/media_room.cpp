/*
 * Maps two media room enums to fixed text; a value without a name of its own comes out as unknown.
 */
#include "kit/media_room.h"

namespace kit {

QString mediaConnectionQualityName(MediaConnectionQuality quality) {
  switch (quality) {
    case MediaConnectionQuality::lost: return QStringLiteral("lost");
    case MediaConnectionQuality::poor: return QStringLiteral("poor");
    case MediaConnectionQuality::good: return QStringLiteral("good");
    case MediaConnectionQuality::excellent: return QStringLiteral("excellent");
    case MediaConnectionQuality::unknown: break;
  }
  // Reached by unknown and by a number outside the enum; with no default label, compilers can warn
  // about an unhandled enumerator.
  return QStringLiteral("unknown");
}

QString mediaDisconnectReasonText(MediaDisconnectReason reason) {
  // Stays in place for unknown or an out-of-range value, giving "DisconnectReason.unknown".
  const char *name = "unknown";
  switch (reason) {
    case MediaDisconnectReason::unknown: break;
    case MediaDisconnectReason::clientInitiated: name = "clientInitiated"; break;
    case MediaDisconnectReason::participantRemoved: name = "participantRemoved"; break;
    case MediaDisconnectReason::duplicateIdentity: name = "duplicateIdentity"; break;
    case MediaDisconnectReason::roomDeleted: name = "roomDeleted"; break;
    case MediaDisconnectReason::serverShutdown: name = "serverShutdown"; break;
    case MediaDisconnectReason::signalClose: name = "signalClose"; break;
    case MediaDisconnectReason::joinFailure: name = "joinFailure"; break;
  }
  // With roomDeleted this yields "DisconnectReason.roomDeleted"; the app reads this text, so
  // renaming an enumerator must not alter its string.
  return QStringLiteral("DisconnectReason.") + QLatin1String(name);
}

}  // namespace kit
