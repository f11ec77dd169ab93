// The local copies that the desktop's players open for stored media: fetched through the test cloud's
// file server with the download token checked, one copy for every form of an address, one fetch for
// callers that ask at once, and the oldest copies let go once the cache passes its size.
#include <QDir>
#include <QFile>
#include <QTest>

#include "app/common/media/playable_media.h"
#include "cloud/local/files/files.h"
#include "cloud/local/local_cloud.h"
#include "support/app_testbed.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using talvik::test::AppTestbed;

namespace {

QString stored(AppTestbed &bed, const QString &path, const QByteArray &bytes) {
  bed.cloud().files().put(path, bytes);
  return bed.cloud().files().downloadUrl(path);
}

QByteArray contentsOf(const QUrl &url) {
  QFile f(url.toLocalFile());
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList cacheFiles() { return QDir(PlayableMedia::folder()).entryList(QDir::Files); }

}  // namespace

class PlayableMediaTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { QDir(PlayableMedia::folder()).removeRecursively(); }

  void storedAddressesPlayFromOneCheckedCopy() {
    AppTestbed bed;
    bed.signInAs(u"ada"_s);
    const QString location = stored(bed, u"chats/c1/ada/clip.mp4"_s, "not really a video");
    const QUrl loopback = bed.cloud().files().resolveUrl(QUrl(location));
    QCOMPARE(PlayableMedia::copyPath(location), PlayableMedia::copyPath(loopback.toString()));
    QVERIFY(PlayableMedia::copyPath(location).endsWith(u".mp4"_s));

    // Two players ask at once: one fetch, one file, nothing half-written left behind.
    auto first = PlayableMedia::url(location);
    auto second = PlayableMedia::url(loopback.toString());
    const QUrl a = kit::test::await(std::move(first));
    const QUrl b = kit::test::await(std::move(second));
    QVERIFY(a.isLocalFile());
    QCOMPARE(a, b);
    QCOMPARE(contentsOf(a), QByteArray("not really a video"));
    QCOMPARE(cacheFiles().size(), 1);

    // Known already: the same copy, even when the file server no longer has the file.
    bed.cloud().files().remove(u"chats/c1/ada/clip.mp4"_s);
    QCOMPARE(kit::test::await(PlayableMedia::url(location)), a);
  }

  void otherAddressesGoAsTheyAre_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("web") << u"https://media.test/v.mp4"_s;
    QTest::newRow("local file") << QUrl::fromLocalFile(u"/tmp/clip.mp4"_s).toString();
    QTest::newRow("loopback, not the file server") << u"http://127.0.0.1:9/clip.mp4"_s;
  }
  void otherAddressesGoAsTheyAre() {
    QFETCH(QString, address);
    AppTestbed bed;
    QVERIFY(PlayableMedia::copyPath(address).isEmpty());
    QCOMPARE(kit::test::await(PlayableMedia::url(address)), QUrl(address));
    QVERIFY(cacheFiles().isEmpty());
  }

  void aWrongTokenOrAMissingFileFetchesNothing_data() {
    QTest::addColumn<bool>("forged");
    QTest::newRow("wrong token") << true;
    QTest::newRow("file gone") << false;
  }
  void aWrongTokenOrAMissingFileFetchesNothing() {
    QFETCH(bool, forged);
    AppTestbed bed;
    QString location = stored(bed, u"chats/c1/ada/secret.mp4"_s, "private bytes");
    if (forged)
      location = location.left(location.lastIndexOf(u'=') + 1) + u"0123456789abcdef0123456789abcdef"_s;
    else
      bed.cloud().files().remove(u"chats/c1/ada/secret.mp4"_s);
    bool refused = false;
    try {
      kit::test::await(PlayableMedia::url(location));
    } catch (const std::exception &) {
      refused = true;
    }
    QVERIFY(refused);
    QVERIFY(cacheFiles().isEmpty());
  }

  void theOldestCopiesGoOnceTheCacheIsFull() {
    AppTestbed bed;
    QVERIFY(QDir().mkpath(PlayableMedia::folder()));
    // Three earlier copies of 200 MB each (sparse), oldest first; and a file that is not a copy.
    QStringList earlier;
    for (int i = 0; i < 3; ++i) {
      const QString path = PlayableMedia::folder() + u'/' + QString(64, QChar(u'a' + i)) + u".mp4"_s;
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(qint64(200) * 1024 * 1024));
      f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600 + i * 60), QFileDevice::FileModificationTime);
      earlier << path;
    }
    QFile other(PlayableMedia::folder() + u"/notes.txt"_s);
    QVERIFY(other.open(QIODevice::WriteOnly) && other.resize(qint64(300) * 1024 * 1024));
    other.close();
    // A new copy passes the limit: the oldest goes, the others and what is not a copy stay.
    kit::test::await(PlayableMedia::url(stored(bed, u"chats/c1/ada/new.mp4"_s, "fresh")));
    QVERIFY(!QFile::exists(earlier[0]));
    QVERIFY(QFile::exists(earlier[1]) && QFile::exists(earlier[2]));
    QVERIFY(QFile::exists(other.fileName()));
    QCOMPARE(cacheFiles().size(), 4);
  }
};

TALVIK_TEST(PlayableMediaTest)
#include "tst_playable_media.moc"
