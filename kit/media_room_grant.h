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
  QString roomToken;    // the room's access token

  bool isValid() const { return !room.isEmpty() && !identity.isEmpty() && !roomToken.isEmpty(); }

  static QString encode(const MediaRoomGrant &g) {
    const QJsonObject o{{QStringLiteral("r"), g.room}, {QStringLiteral("i"), g.identity}, {QStringLiteral("n"), g.name},
                        {QStringLiteral("s"), g.serverToken}, {QStringLiteral("t"), g.roomToken}};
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
    return g;
  }
};

// The display name a participant joins the media server with carries its identity.
inline QString mediaDisplayOf(const QString &identity, const QString &name) {
  return QString::fromUtf8(
      QJsonDocument(QJsonObject{{QStringLiteral("i"), identity}, {QStringLiteral("n"), name}}).toJson(QJsonDocument::Compact));
}

// (identity, name) of a display name.
inline std::pair<QString, QString> mediaIdentityOf(const QString &display) {
  const QJsonObject o = QJsonDocument::fromJson(display.toUtf8()).object();
  if (o.isEmpty()) return {QString(), display};
  return {o.value(QStringLiteral("i")).toString(), o.value(QStringLiteral("n")).toString()};
}

}  // namespace kit
