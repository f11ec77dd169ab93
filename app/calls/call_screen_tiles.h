#pragma once
// The call body's pieces: participant photos, voice and video tiles, and the layouts that place them
// (a full photo, a grid, a spotlight, two pictures with a floating self view, the speaker stage).

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "app/calls/call_screen.h"
#include "app/calls/call_screen_view.h"

class QWidget;
namespace kit {
class MediaRoom;
struct MediaParticipant;
}  // namespace kit

namespace call_tiles {

inline const QColor pageBackground(0x0B, 0x14, 0x1A);
inline const QColor hangUpRed(0xDC, 0x26, 0x26);
inline const QColor brandBlue(0x00, 0x6D, 0x9C);
inline const QColor speakingBlue(0x00, 0xA6, 0xD6);
inline const QColor encryptedGreen(0x1F, 0x9D, 0x55);

// The profile of `uid`; an empty one (empty name) when none is loaded.
CallParticipantProfile profileOf(const CallProfiles &profiles, const QString &uid);
// A remote participant's name: the profile's, else the room's, else the identity, else "Participant".
QString remoteLabel(const kit::MediaParticipant &participant, const CallProfiles &profiles);
// The picture bytes of a preview text; empty when it is not Base64 of a picture.
QByteArray previewBytes(const QString &preview);

struct BodyContent {
  QString kind;  // as CallScreenView::layoutKind
  QList<CallTile> tiles;
  bool wide = false;
  QString title;
  QString message;
  std::optional<QString> featured;
  std::optional<QString> pinned;
  QStringList banners;
  kit::MediaRoom *room = nullptr;
  int topInset = 0;
  std::function<void(const QString &identity)> onThumbnail;
};

// Replaces what `body` shows with `content`, laid out to the body's size and again on every resize.
void fillBody(QWidget *body, const BodyContent &content);
// Repaints the tiles of `body` with the speaking states of `tiles`.
void updateSpeaking(QWidget *body, const QList<CallTile> &tiles);

}  // namespace call_tiles
