#pragma once
// What a media room join token carries: the backend writes it, the media room client reads it. To the
// app it is an opaque text.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <utility>

namespace kit {

struct MediaRoomGrant {
  QString room;
  QString identity;
  QString name;
  QString serverToken;  // the media server's own access token
  QString roomToken;    // this person's access token for the room
  QString publisherId;  // the id the room knows this person by, fixed by the backend
  QString claim;        // the backend's signature of mediaIdentityClaimText for this person (base64)
  QString verifyKey;    // the backend's public key that checks everyone's claims (base64)

  bool isValid() const { return !room.isEmpty() && !identity.isEmpty() && !roomToken.isEmpty(); }

  static QString encode(const MediaRoomGrant &g) {
    const QJsonObject o{{QStringLiteral("r"), g.room}, {QStringLiteral("i"), g.identity}, {QStringLiteral("n"), g.name},
                        {QStringLiteral("s"), g.serverToken}, {QStringLiteral("t"), g.roomToken},
                        {QStringLiteral("p"), g.publisherId}, {QStringLiteral("c"), g.claim}, {QStringLiteral("k"), g.verifyKey}};
    return QString::fromLatin1(QJsonDocument(o).toJson(QJsonDocument::Compact)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  }

  // Empty fields when the token cannot be read.
  static MediaRoomGrant decode(const QString &token) {
    const auto bytes = QByteArray::fromBase64Encoding(token.toLatin1(),
                                                      QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    MediaRoomGrant g;
    if (!bytes) return g;
    const QJsonObject o = QJsonDocument::fromJson(*bytes).object();
    g.room = o.value(QStringLiteral("r")).toString();
    g.identity = o.value(QStringLiteral("i")).toString();
    g.name = o.value(QStringLiteral("n")).toString();
    g.serverToken = o.value(QStringLiteral("s")).toString();
    g.roomToken = o.value(QStringLiteral("t")).toString();
    g.publisherId = o.value(QStringLiteral("p")).toString();
    g.claim = o.value(QStringLiteral("c")).toString();
    g.verifyKey = o.value(QStringLiteral("k")).toString();
    return g;
  }
};

// What the backend signs for each participant of a room: a display name or publisher id alone proves
// nothing, as any participant can choose them.
inline QByteArray mediaIdentityClaimText(const QString &room, const QString &publisherId, const QString &identity,
                                         const QString &name) {
  return QJsonDocument(QJsonObject{{QStringLiteral("room"), room}, {QStringLiteral("id"), publisherId},
                                   {QStringLiteral("identity"), identity}, {QStringLiteral("name"), name}})
      .toJson(QJsonDocument::Compact);
}

// The display name a participant joins the media server with: who it says it is, and the claim that
// shows it.
struct MediaDisplay {
  QString identity;
  QString name;
  QString claim;
};

inline QString mediaDisplayOf(const MediaDisplay &d) {
  return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("i"), d.identity}, {QStringLiteral("n"), d.name},
                                                     {QStringLiteral("c"), d.claim}})
                               .toJson(QJsonDocument::Compact));
}

inline MediaDisplay mediaDisplayFrom(const QString &display) {
  const QJsonObject o = QJsonDocument::fromJson(display.toUtf8()).object();
  return {o.value(QStringLiteral("i")).toString(), o.value(QStringLiteral("n")).toString(), o.value(QStringLiteral("c")).toString()};
}

}  // namespace kit
