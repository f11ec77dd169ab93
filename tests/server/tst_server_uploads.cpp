// Files written in pieces through talvik-cloud's routes, as an outside client with an account sends
// them: what arrives, who may add to a session, what can be read before the end, and the size limits
// of the folders.
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

#include "cloud/local/files/file_uploads.h"
#include "cloud/storage/storage_location.h"
#include "server/cloud_server.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "tests/server/server_client.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;
using cloud::server::CloudServer;

namespace server_upload_tests {

constexpr qint64 pieceMib = 1024 * 1024;

struct Uploader {
  QString uid, idToken;
};

QByteArray patternedBytes(qint64 n) {
  QByteArray b(n, Qt::Uninitialized);
  for (qint64 i = 0; i < n; ++i) b[i] = char((i * 131 + i / 7919) % 251);
  return b;
}

}  // namespace server_upload_tests

using namespace server_upload_tests;

class ServerUploadsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir;
  std::unique_ptr<CloudServer> server;
  std::unique_ptr<WireClient> http;

  Uploader signUp(const QString &name) {
    const WireReply r = http->post(u"/v1/auth/signUp"_s, kit::Map{{"email", name + u"@example.com"_s}, {"password", "correct horse 9"}});
    return Uploader{r.json["user"]["uid"].asString(), r.json["idToken"].asString()};
  }
  WireReply begin(const QString &path, qint64 size, const QString &token, const QString &type = u"video/mp4"_s) {
    return http->post(u"/v1/files/uploads/begin"_s,
                      kit::Map{{"path", path}, {"size", size}, {"contentType", type}, {"cacheControl", "public, max-age=60"}},
                      token);
  }
  WireReply append(const QString &session, qint64 offset, const QByteArray &piece, const QString &token) {
    return http->postBytes(u"/v1/files/uploads/append?session=%1&offset=%2"_s.arg(session).arg(offset), piece, token);
  }
  WireReply finish(const QString &session, const QString &token) {
    return http->post(u"/v1/files/uploads/finish"_s, kit::Map{{"session", session}}, token);
  }
  WireReply location(const QString &path, const QString &token) {
    return http->post(u"/v1/files/location"_s, kit::Map{{"path", path}}, token);
  }
  std::pair<int, QByteArray> download(const QString &path, const QString &token) {
    const QString at = location(path, token).json["location"].asString();
    return http->fetchBytes(cloud::resolveStorageUrl(QUrl(at), QUrl(server->baseUrl())));
  }

 private slots:
  void init() {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    CloudServer::Options o;
    o.folder = dir->path();
    o.accounts.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
    o.accounts.memLimit = crypto_pwhash_MEMLIMIT_MIN;
    server = std::make_unique<CloudServer>(std::move(o));
    server->start();
    http = std::make_unique<WireClient>(server->baseUrl());
  }
  void cleanup() {
    http.reset();
    server.reset();
    dir.reset();
  }

  // 20 MB in 1 MiB pieces (the last one short) arrives byte for byte, and nothing is at the path, to
  // be read or located, until the last piece is in and the upload finished.
  void aLargeUploadInPiecesArrivesWhole() {
    const Uploader ada = signUp(u"ada"_s);
    const QString path = u"explore_media/%1/1.mp4"_s.arg(ada.uid);
    const QByteArray bytes = patternedBytes(20'000'000);
    const WireReply begun = begin(path, bytes.size(), ada.idToken);
    QCOMPARE(begun.status, 200);
    const QString session = begun.json["session"].asString();
    QVERIFY(session.size() >= 32);
    qint64 sent = 0;
    while (sent < bytes.size()) {
      const QByteArray piece = bytes.mid(sent, pieceMib);
      const WireReply r = append(session, sent, piece, ada.idToken);
      QCOMPARE(r.status, 200);
      sent += piece.size();
      QCOMPARE(r.json["received"].asInt(), sent);
      if (sent == 10 * pieceMib) {
        // Halfway: a piece sent again or out of order is refused, and the path holds nothing yet.
        QCOMPARE(append(session, 0, bytes.left(pieceMib), ada.idToken).status, 400);
        QCOMPARE(finish(session, ada.idToken).status, 400);
        QCOMPARE(http->post(u"/v1/files/metadata"_s, kit::Map{{"path", path}}, ada.idToken).json["file"].isNull(), true);
        QCOMPARE(location(path, ada.idToken).status, 404);
      }
    }
    const WireReply done = finish(session, ada.idToken);
    QCOMPARE(done.status, 200);
    QCOMPARE(done.json["file"]["contentType"].asString(), u"video/mp4"_s);
    QCOMPARE(done.json["file"]["cacheControl"].asString(), u"public, max-age=60"_s);
    const auto [status, body] = download(path, ada.idToken);
    QCOMPARE(status, 200);
    QCOMPARE(body.size(), bytes.size());
    QVERIFY(body == bytes);
    // The session ended with the finish.
    QCOMPARE(append(session, sent, "x", ada.idToken).status, 404);
    QCOMPARE(server->cloud().files().uploads().openSessions(), 0);
  }

  // Another account cannot add to, finish or drop a session, even knowing its id; signed out or with
  // a forged token the routes answer nothing. The owner's upload goes on untouched.
  void aSessionIsItsOwnersAlone() {
    const Uploader ada = signUp(u"ada"_s);
    const Uploader bola = signUp(u"bola"_s);
    const QString path = u"explore_media/%1/2.mp4"_s.arg(ada.uid);
    const QString session = begin(path, 8, ada.idToken).json["session"].asString();
    QCOMPARE(append(session, 0, "ada:", ada.idToken).status, 200);

    const WireReply added = append(session, 4, "bola", bola.idToken);
    QCOMPARE(added.status, 404);
    QCOMPARE(added.code(), u"object-not-found"_s);
    QCOMPARE(finish(session, bola.idToken).status, 404);
    QCOMPARE(http->post(u"/v1/files/uploads/abort"_s, kit::Map{{"session", session}}, bola.idToken).status, 404);
    QCOMPARE(append(session, 4, "anon", QString()).status, 401);
    QCOMPARE(append(session, 4, "forg", ada.idToken + u'x').status, 401);
    // Nor may bola begin one where a whole upload of theirs could not go.
    QCOMPARE(begin(path, 8, bola.idToken).status, 403);

    QCOMPARE(append(session, 4, "mine", ada.idToken).status, 200);
    QCOMPARE(finish(session, ada.idToken).status, 200);
    QCOMPARE(download(path, ada.idToken).second, QByteArray("ada:mine"));
  }

  // An upload that never finishes leaves nothing readable, and dropping it leaves no part behind.
  void anUnfinishedUploadIsNotReadable() {
    const Uploader ada = signUp(u"ada"_s);
    const QString path = u"explore_media/%1/3.mp4"_s.arg(ada.uid);
    const QString session = begin(path, 3 * pieceMib, ada.idToken).json["session"].asString();
    QCOMPARE(append(session, 0, patternedBytes(2 * pieceMib), ada.idToken).status, 200);
    QCOMPARE(location(path, ada.idToken).status, 404);
    QVERIFY(!server->cloud().files().metadata(path));
    QCOMPARE(http->post(u"/v1/files/uploads/abort"_s, kit::Map{{"session", session}}, ada.idToken).status, 200);
    QCOMPARE(append(session, 2 * pieceMib, patternedBytes(pieceMib), ada.idToken).status, 404);
    QCOMPARE(finish(session, ada.idToken).status, 404);
    QCOMPARE(location(path, ada.idToken).status, 404);
    QVERIFY(QDir(server->cloud().files().partFolder()).entryList(QDir::Files).isEmpty());
  }

  // The folders' limits hold for pieces as for whole uploads: a session larger than the folder takes
  // is refused at the start, and no piece may pass the size the session began with.
  void piecesCannotPassTheLimits() {
    const Uploader ada = signUp(u"ada"_s);
    const QString video = u"explore_media/%1/4.mp4"_s.arg(ada.uid);
    const WireReply tooBig = begin(video, 190 * pieceMib + 1, ada.idToken);
    QCOMPARE(tooBig.status, 403);
    QCOMPARE(tooBig.code(), u"unauthorized"_s);
    QCOMPARE(begin(video, 190 * pieceMib, ada.idToken).status, 200);
    // A status picture may be 20 MiB; the same bytes as a video may not be.
    const QString picture = u"story_media/%1/5.jpg"_s.arg(ada.uid);
    QCOMPARE(begin(picture, 20 * pieceMib + 1, ada.idToken, u"image/jpeg"_s).status, 403);
    QCOMPARE(begin(picture, 56 * pieceMib, ada.idToken, u"video/mp4"_s).status, 403);

    const QString session = begin(picture, 1000, ada.idToken, u"image/jpeg"_s).json["session"].asString();
    QCOMPARE(append(session, 0, patternedBytes(600), ada.idToken).status, 200);
    const WireReply past = append(session, 600, patternedBytes(401), ada.idToken);
    QCOMPARE(past.status, 400);
    QCOMPARE(past.code(), u"invalid-argument"_s);
    QCOMPARE(append(session, 600, patternedBytes(400), ada.idToken).status, 200);
    QCOMPARE(finish(session, ada.idToken).status, 200);
    QCOMPARE(server->cloud().files().metadata(picture)->size, qint64(1000));

    // Folders no rule opens stay closed to pieces as well.
    QCOMPARE(begin(u"closed/x.bin"_s, 10, ada.idToken).status, 403);
    QCOMPARE(begin(video, -1, ada.idToken).status, 400);
  }

  // One account cannot hold open sessions without end, each claiming disk for its part.
  void openSessionsAreBounded() {
    const Uploader ada = signUp(u"ada"_s);
    const QString path = u"explore_media/%1/6.mp4"_s.arg(ada.uid);
    for (int i = 0; i < cloud::local::FileUploads::maxOpenPerCaller; ++i) QCOMPARE(begin(path, 10, ada.idToken).status, 200);
    const WireReply refused = begin(path, 10, ada.idToken);
    QCOMPARE(refused.status, 429);
    QCOMPARE(refused.code(), u"resource-exhausted"_s);
  }
};

TALVIK_TEST(ServerUploadsTest)
#include "tst_server_uploads.moc"
