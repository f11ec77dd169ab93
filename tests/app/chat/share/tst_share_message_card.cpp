// The shared post and flow card: what it shows from the share map and what a tap opens.

#include <QBuffer>
#include <QLabel>
#include <QTest>

#include "app/chat/share/share_message_card.h"
#include "support/kit_metatypes.h"
#include "support/test_main.h"

using Opens = ShareMessageCard::Opens;

namespace share_card_tests {

// Builds cards from share maps and checks the texts, the picture and the tap target that come out.
// Each data row pairs a map with what it should give, and one test function runs the rows through
// a card and through the static opensFor, which needs only the map. The helper here encodes a real
// 8 by 6 image, so the rows can tell a preview that decodes from one that does not.
QString tinyJpegBase64() {
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QString::fromLatin1(bytes.toBase64());
}

}  // namespace share_card_tests

using share_card_tests::tinyJpegBase64;

class ShareMessageCardTest : public QObject {
  Q_OBJECT
 private slots:
  void showsWhatTheMapCarries_data() {
    QTest::addColumn<kit::Map>("ref");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("opens");
    // The spaces around the title are trimmed: " Dance " is expected as "Dance".
    QTest::newRow("flow without preview")
        << kit::Map{{"type", "flow"}, {"id", "v1"}, {"title", " Dance "}, {"authorName", "Bola"}}
        << false << "TALVIK FLOW" << "Dance" << "Bola" << "Watch on Flow" << int(Opens::flowVideo);
    QTest::newRow("flow with preview")
        << kit::Map{{"type", "flow"}, {"id", "v1"}, {"title", "Dance"}, {"previewBase64", tinyJpegBase64()}}
        << true << "TALVIK FLOW" << "Dance" << "" << "Watch on Flow" << int(Opens::flowVideo);
    QTest::newRow("flow with broken preview")
        << kit::Map{{"type", "flow"}, {"id", "v1"}, {"title", "Dance"}, {"previewBase64", "%%not base64%%"}}
        << false << "TALVIK FLOW" << "Dance" << "" << "Watch on Flow" << int(Opens::flowVideo);
    // The address in imageUrl gives a flow no picture, and with neither title nor snippet the body
    // is empty while label and action stay.
    QTest::newRow("flow never uses imageUrl")
        << kit::Map{{"type", "flow"}, {"id", "v1"}, {"imageUrl", "http://127.0.0.1:9/x.jpg"}}
        << false << "TALVIK FLOW" << "" << "" << "Watch on Flow" << int(Opens::flowVideo);
    // A null title counts as missing, so the snippet becomes the body. The preview is valid on
    // purpose: a post shows no picture even then.
    QTest::newRow("post with snippet")
        << kit::Map{{"type", "post"}, {"id", "p1"}, {"title", kit::Value()}, {"snippet", "Opening words"}, {"authorName", "Ada"},
                    {"previewBase64", tinyJpegBase64()}}
        << false << "TALVIK POST" << "Opening words" << "Ada" << "Open the post" << int(Opens::feedPost);
    // An unknown type borrows the post's wording but opens nothing, although it has an id. The
    // next row is the reverse case: a known type without an id.
    QTest::newRow("other type") << kit::Map{{"type", "story"}, {"id", "s1"}, {"snippet", "x"}}
                                << false << "TALVIK POST" << "x" << "" << "Open the post" << int(Opens::nothing);
    QTest::newRow("no id") << kit::Map{{"type", "post"}, {"snippet", "x"}}
                           << false << "TALVIK POST" << "x" << "" << "Open the post" << int(Opens::nothing);
  }
  void showsWhatTheMapCarries() {
    QFETCH(kit::Map, ref);
    QFETCH(bool, picture);
    QFETCH(QString, label);
    QFETCH(QString, body);
    QFETCH(QString, author);
    QFETCH(QString, action);
    QFETCH(int, opens);
    ShareMessageCard card(ref);
    QCOMPARE(card.width(), 260);
    QCOMPARE(card.hasPicture(), picture);
    QCOMPARE(card.labelText()->text(), label);
    // The body and author labels may be null, which counts here as the row's empty text.
    QCOMPARE(card.bodyText() ? card.bodyText()->text() : QString(), body);
    QCOMPARE(card.authorText() ? card.authorText()->text() : QString(), author);
    QCOMPARE(card.actionText()->text(), action);
    QCOMPARE(int(ShareMessageCard::opensFor(ref)), opens);
  }

  // Sixty words, word0 to word59, make 410 characters, far more than three lines of a 260 pixel
  // card hold. The card puts its own line breaks into the label's text, so splitting at them
  // counts the lines shown.
  void aLongSnippetKeepsToThreeLines() {
    QString words;
    for (int i = 0; i < 60; ++i) words += QStringLiteral("word%1 ").arg(i);
    ShareMessageCard card(kit::Map{{"type", "post"}, {"id", "p"}, {"snippet", words}});
    const QStringList lines = card.bodyText()->text().split(u'\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.last().endsWith(QChar(0x2026)));
  }
};

TALVIK_TEST(ShareMessageCardTest)
#include "tst_share_message_card.moc"
