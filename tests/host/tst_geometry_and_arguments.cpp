/*
 * Pins down the arithmetic that places and scales the window, and the conversion of command-line
 * text. Sizes are worked out in logical units from a work area in physical pixels, then scaled
 * back, so rounding matters at both steps. The argument tests cover how malformed text is replaced
 * by an empty string.
 */
#include "host/command_line.h"
#include "host/geometry.h"
#include "host/win32_window.h"
#include "support/test_main.h"

#include <QTest>

using namespace host;

// Lets the struct be a test data column and be read back with QFETCH; the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(host::InitialGeometry)

class GeometryTest : public QObject {
  Q_OBJECT
 private slots:
  void initialGeometry_data() {
    QTest::addColumn<QRect>("area");  // left, top, width, height in physical pixels
    QTest::addColumn<double>("dpi");
    QTest::addColumn<InitialGeometry>("expected");
    // The window is centred: (1920 - 1280) / 2 = 320 and (1040 - 820) / 2 = 110.
    QTest::newRow("1920x1040 at 96") << QRect(0, 0, 1920, 1040) << 96.0 << InitialGeometry{320, 110, 1280, 820};
    // At least 20 units stay free on each side, so the height is 728 - 40 = 688.
    QTest::newRow("1366x728 at 96") << QRect(0, 0, 1366, 728) << 96.0 << InitialGeometry{43, 20, 1280, 688};
    // At scale 1.5 the area is 1280 by 693 logical units; less 40 each way, that leaves 1240 by
    // 653.
    QTest::newRow("1920x1040 at 144") << QRect(0, 0, 1920, 1040) << 144.0 << InitialGeometry{20, 20, 1240, 653};
    // A taskbar at the top or left: the size follows the work area, the origin the screen's corner.
    QTest::newRow("taskbar left") << QRect(60, 0, 1860, 1080) << 96.0 << InitialGeometry{290, 130, 1280, 820};
    QTest::newRow("taskbar top") << QRect(0, 48, 1366, 720) << 96.0 << InitialGeometry{43, 20, 1280, 680};
    QTest::newRow("no DPI counts as 96") << QRect(0, 0, 1366, 728) << 0.0 << InitialGeometry{43, 20, 1280, 688};
    QTest::newRow("empty work area") << QRect(0, 0, 0, 0) << 96.0 << InitialGeometry{10, 10, 1280, 820};
    QTest::newRow("tiny work area") << QRect(0, 0, 30, 20) << 96.0 << InitialGeometry{20, 20, -10, -20};
  }
  void initialGeometry() {
    QFETCH(QRect, area);
    QFETCH(double, dpi);
    QFETCH(InitialGeometry, expected);
    // The far edges are added up by hand because QRect::right() and bottom() lie one pixel short
    // of left + width and top + height.
    const WorkArea work{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
    const InitialGeometry g = ComputeInitialGeometry(work, ScaleForDpi(dpi));
    QCOMPARE(QRect(g.x, g.y, g.width, g.height), QRect(expected.x, expected.y, expected.width, expected.height));
  }

  void minimumSizeAndScaling() {
    QCOMPARE(MinimumTrackingSize(96), QSize(380, 600));
    QCOMPARE(MinimumTrackingSize(144), QSize(570, 900));
    QCOMPARE(MinimumTrackingSize(120), QSize(475, 750));
    QCOMPARE(MinimumTrackingSize(0), QSize(380, 600));
    // Fractions are cut off, not rounded: 653 * 1.5 = 979.5 becomes 979, and below 43 * 1.25 =
    // 53.75 becomes 53.
    QCOMPARE(ScaleToPhysical({20, 20}, {1240, 653}, 1.5), QRect(30, 30, 1860, 979));
    QCOMPARE(ScaleToPhysical({43, 20}, {1281, 687}, 1.25), QRect(53, 25, 1601, 858));
  }

  void titleBarFollowsTheDarkPreference() {
    QCOMPARE(DarkTitleBarFor(std::nullopt), std::optional<bool>());
    QCOMPARE(DarkTitleBarFor(1u), std::optional<bool>(true));
    QCOMPARE(DarkTitleBarFor(0u), std::optional<bool>(false));
    // Only the value 1 means dark; other numbers count as light, and a missing value stays
    // missing.
    QCOMPARE(DarkTitleBarFor(2u), std::optional<bool>(false));
  }
};

class ArgumentsTest : public QObject {
  Q_OBJECT
 private slots:
  void utf16ToUtf8() {
    QCOMPARE(Utf16ToUtf8(nullptr), std::string());
    QCOMPARE(Utf16ToUtf8(u""), std::string());
    QCOMPARE(Utf16ToUtf8(u"plain"), std::string("plain"));
    // Covers two-, three- and four-byte sequences; the last character is the surrogate pair D83A
    // DD00 in UTF-16.
    QCOMPARE(Utf16ToUtf8(u"\u014B\u2713\U0001E900"), std::string("\xC5\x8B\xE2\x9C\x93\xF0\x9E\xA4\x80"));
    // One unpaired surrogate empties the whole result, including the valid letters around it.
    const char16_t lone_high[] = {u'a', 0xD83A, u'b', 0};
    const char16_t lone_low[] = {0xDD00, 0};
    const char16_t high_at_end[] = {u'x', 0xD83A, 0};
    QCOMPARE(Utf16ToUtf8(lone_high), std::string());
    QCOMPARE(Utf16ToUtf8(lone_low), std::string());
    QCOMPARE(Utf16ToUtf8(high_at_end), std::string());
    // At most 32,767 units are read.
    std::u16string longText(40000, u'a');
    QCOMPARE(Utf16ToUtf8(longText.c_str()).size(), size_t(32767));
  }

  void readArguments() {
    const char *none[] = {"/usr/bin/Talvik"};
    QVERIFY(ReadCommandLineArguments(1, none).empty());
    // A count of zero comes with a null array, so not even the program's name may be read.
    QVERIFY(ReadCommandLineArguments(0, nullptr).empty());
    const char *two[] = {"/usr/bin/Talvik", "--open", "two words"};
    QCOMPARE(ReadCommandLineArguments(3, two), (std::vector<std::string>{"--open", "two words"}));
    // Bytes that are not text keep their place as an empty string.
    const char *bad[] = {"Talvik", "a", "\xff\xfe", "\xC5\x8B", "\xED\xA0\x80"};
    // FF and FE never occur in UTF-8, and ED A0 80 would encode a surrogate, so both become empty
    // while the later arguments keep their positions.
    QCOMPARE(ReadCommandLineArguments(5, bad), (std::vector<std::string>{"a", "", "\xC5\x8B", ""}));
  }
};

TALVIK_TEST(GeometryTest)
TALVIK_TEST(ArgumentsTest)
#include "tst_geometry_and_arguments.moc"
