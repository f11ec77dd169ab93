// How a stored status reads, and the presets that decide how a text status looks.
#include <QTest>

#include "app/stories/story_page_layout.h"
#include "app/stories/story_record.h"
#include "kit/errors.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

// Checks how StoryRecord::fromMap turns a stored map into a record, then the plain functions that
// turn a record's strings into colours, font sizes, weights, alignments and preview bytes. The
// slots share no state, so they can run in any order. A slot with a _data partner runs once for
// each row that partner adds.
class StoryRecordTest : public QObject {
  Q_OBJECT
 private slots:
  void aDocumentWithOnlyAnOwnerIsAPlainTextStatus() {
    const StoryRecord r = StoryRecord::fromMap(u"s1"_s, {{"ownerId", "ada"}}, true);
    QCOMPARE(r.id, u"s1"_s);
    QCOMPARE(r.ownerId, u"ada"_s);
    QVERIFY(r.text.isEmpty() && !r.isImage() && !r.isVideo() && !r.hasMedia() && !r.isRepost());
    // A missing style field reads as a usable default instead of an empty string. The second
    // colour is the exception: empty means that none was stored.
    QCOMPARE(r.backgroundColor, u"#075E54"_s);
    QCOMPARE(r.backgroundColor2, QString());
    QCOMPARE(r.textAlign, u"center"_s);
    QCOMPARE(r.fontStyle, u"classic"_s);
    QCOMPARE(r.viewCount, 0);
    QCOMPARE(r.repostCount, 0);
    QVERIFY(!r.allowRepost);
    // The flag is the third argument of fromMap and does not come from the map.
    QVERIFY(r.viewedByMe);
  }

  void valuesAreReadTolerantlyButCountsMustBeNumbers() {
    // Text fields accept other types, so the number 42 becomes the id "42" and a null text is
    // allowed. Counts accept numbers only.
    const StoryRecord r = StoryRecord::fromMap(
        u"s"_s, {{"ownerId", 42}, {"text", kit::Value()}, {"viewCount", 3.9}, {"repostCount", 2}, {"allowRepost", "true"},
                 {"reactionCounts", kit::Map{{"like", 1}}}, {"repostOfStoryId", "src"}, {"createdAt", "nonsense"}},
        false);
    QCOMPARE(r.ownerId, u"42"_s);
    QCOMPARE(r.viewCount, 3);  // truncated
    QCOMPARE(r.repostCount, 2);
    QVERIFY(!r.allowRepost);  // only the boolean true allows it
    QVERIFY(r.isRepost());
    QVERIFY(qAbs(r.createdDate().secsTo(QDateTime::currentDateTime())) < 60);  // unreadable: now
    // Each map spoils one numeric field. The last shows that the values inside reactionCounts are
    // checked too, not just that the field is a map.
    for (const kit::Map &bad : std::initializer_list<kit::Map>{{{"viewCount", "3"}},
                                                               {{"repostCount", true}},
                                                               {{"mediaSize", "big"}},
                                                               {{"reactionCounts", "x"}},
                                                               {{"reactionCounts", kit::Map{{"like", "1"}}}}})
      QVERIFY_THROWS_EXCEPTION(kit::FormatError, StoryRecord::fromMap(u"s"_s, bad, false));
  }

  void theKindOfMedia_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<bool>("image");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("media");
    // The content type alone decides the kind, whatever its case. Whether there is media is a
    // separate question, answered by a non-blank address or a preview, so a video with neither is
    // still a video but has no media.
    QTest::newRow("video in capitals") << "Video/MP4" << "https://x/v" << "" << false << true << true;
    QTest::newRow("pdf is text") << "application/pdf" << "https://x/f" << "" << false << false << false;
    QTest::newRow("photo by its preview") << "image/jpeg" << "  " << "AAAA" << true << false << true;
    QTest::newRow("video with nothing") << "video/mp4" << "" << "" << false << true << false;
  }
  void theKindOfMedia() {
    QFETCH(QString, type);
    QFETCH(QString, url);
    QFETCH(QString, preview);
    const StoryRecord r =
        StoryRecord::fromMap(u"s"_s, {{"mediaContentType", type}, {"mediaUrl", url}, {"mediaPreviewBase64", preview}}, false);
    QTEST(r.isImage(), "image");
    QTEST(r.isVideo(), "video");
    QTEST(r.hasMedia(), "media");
  }

  void colours() {
    QCOMPARE(story::parseColor(u"#00405c"_s), QColor(0xFF00405C));
    QCOMPARE(story::parseColor(u"#00405c"_s).alpha(), 255);
    // A colour that cannot be read becomes the default background, the same one a record without a
    // colour gets.
    QCOMPARE(story::parseColor(u"blue"_s), QColor(0xFF075E54));
    // With eight digits the first two are the alpha, so 80 here is not part of the red.
    QCOMPARE(story::parseColor(u"#80FF0000"_s).alpha(), 0x80);
    QCOMPARE(storyBackgroundPresets().size(), 12);
    QCOMPARE(storyColorKey(storyBackgroundPresets()[0].first), u"#00405c"_s);
    QCOMPARE(storyColorKey(storyBackgroundPresets()[0].second), u"#007aae"_s);
    QCOMPARE(storyColorKey(storyBackgroundPresets()[11].second), u"#374151"_s);
  }

  void sizeAndWeightFollowTheLength_data() {
    QTest::addColumn<int>("chars");
    QTest::addColumn<double>("factor");
    QTest::addColumn<int>("cap");
    QTest::addColumn<bool>("isLong");
    // The rows sit on both sides of the limits. Size and the long flag change at different
    // lengths: 220 and 221 characters share the factor 0.68, but only 221 counts as long.
    QTest::newRow("60") << 60 << 1.0 << 900 << false;
    QTest::newRow("61") << 61 << 0.82 << 900 << false;
    QTest::newRow("220") << 220 << 0.68 << 900 << false;
    QTest::newRow("221") << 221 << 0.68 << 900 << true;
    QTest::newRow("281") << 281 << 0.56 << 800 << true;
    QTest::newRow("750") << 750 << 0.48 << 700 << true;
    QTest::newRow("751") << 751 << 0.42 << 600 << true;
  }
  void sizeAndWeightFollowTheLength() {
    QFETCH(int, chars);
    QFETCH(double, factor);
    // Each family emoji is one character however many code units it takes.
    QString text;
    // This emoji is three people and two joiners, eight code units. Counting units would make the
    // 60 row 480 long, well past the 221 that already counts as a long status.
    for (int i = 0; i < chars; ++i) text += u"👨‍👩‍👧"_s;
    QCOMPARE(statusFontSizeFor(text, 30), 30 * factor);
    QTEST(statusFontWeightCapFor(text), "cap");
    QTEST(story::isLongStatus(text), "isLong");
  }

  void fontPresetsAndAlignment() {
    // An id that matches no preset gives classic, which is also the style of a record that stores
    // none.
    QCOMPARE(storyFontPresetById(u"Bold"_s).id, u"classic"_s);
    QCOMPARE(storyFontPresetById(u"mono"_s).label, u"Mono"_s);
    const StoryTextStyle mono = storyFontPresetById(u"mono"_s).style(40, Qt::white);
    // A preset scales the size it is given: 40 becomes 32.8 for mono.
    QCOMPARE(mono.fontSize, 40 * 0.82);
    QCOMPARE(mono.weight, 700);
    QCOMPARE(mono.family, u"monospace"_s);
    QCOMPARE(mono.shadowColor.alpha(), 0x73);
    QCOMPARE(mono.color, QColor(Qt::white));
    QVERIFY(storyFontPresetById(u"elegant"_s).style(20, Qt::white).italic);
    // The cap only lowers a weight. 600 characters have a cap of 700, so 800 drops to 700, while
    // 600 under a cap of 900 stays as it is.
    QCOMPARE(story::capWeight(800, statusFontWeightCapFor(QString(600, u'x'))), 700);
    QCOMPARE(story::capWeight(600, 900), 600);
    QCOMPARE(storyTextAlignToKey(Qt::AlignLeft), u"left"_s);
    // Both directions fall back to the centre, so an alignment without a key, or a key without an
    // alignment, still gives a valid result.
    QCOMPARE(storyTextAlignToKey(Qt::AlignJustify), u"center"_s);
    QCOMPARE(storyTextAlignFromKey(u"right"_s), Qt::Alignment(Qt::AlignRight));
    QCOMPARE(storyTextAlignFromKey(u"middle"_s), Qt::Alignment(Qt::AlignHCenter));
  }

  void previews() {
    QCOMPARE(story::decodePreview(u"aGk="_s), std::optional<QByteArray>("hi"));
    // No preview and an unreadable one give the same empty result, so a caller needs one check for
    // both.
    QCOMPARE(story::decodePreview(QString()), std::nullopt);
    QCOMPARE(story::decodePreview(u"not base64!"_s), std::nullopt);
  }
};

TALVIK_TEST(StoryRecordTest)
#include "tst_story_record.moc"
