// Encode and decode of a ~1 MB document with kit::json and with QJsonDocument on the same text.
#include "kit/json.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Adds messages until the running size estimate reaches targetBytes, so the encoded length is only
// near the target. Every field is computed from the index i, with no randomness, so each run
// encodes the same content. The moduli vary the shape between messages: text mixes scripts, emoji
// and characters that need escaping, and whole and fractional numbers, nulls and nested maps all
// occur.
kit::Value buildDocument(qsizetype targetBytes) {
  const QStringList words{QString::fromUtf8("Ẹ kú àárọ̀"), QString::fromUtf8("payment received ✅"), "see you at 5pm",
                          QString::fromUtf8("𞤀𞤢𞤤 𞤆𞤵𞤤𞤢𞤪"), QString::fromUtf8("naira ₦2,500.00"),
                          QString::fromUtf8("👩🏽‍💻 shipping today"), "quote: \"ok\"\nthanks"};
  kit::List messages;
  qsizetype approx = 0;
  for (int i = 0; approx < targetBytes; ++i) {
    kit::Map reactions;
    // Zero to three reactions per message. Steps of 7 keep the keys distinct: i = 3 gives uid3,
    // uid10 and uid17.
    for (int r = 0; r < i % 4; ++r) reactions.insert(QStringLiteral("uid%1").arg(r * 7 + i % 13), QString::fromUtf8("👍"));
    const QString text = words[i % words.size()] + QLatin1Char(' ') + words[(i * 3) % words.size()];
    kit::Value message = kit::Map{
        {"id", QStringLiteral("msg_%1").arg(i, 6, 10, QLatin1Char('0'))},
        {"chatId", QStringLiteral("chat_%1").arg(i % 37)},
        {"senderId", QStringLiteral("user_%1").arg(i % 11)},
        {"type", i % 5 ? "text" : "payment"},
        {"text", text},
        {"amountKobo", qint64(i) * 12345},
        {"rate", 1.0 + i / 7.0},
        {"score", double(i % 100)},
        {"createdAt", QStringLiteral("2026-01-%1T10:%2:00.000Z").arg(1 + i % 28, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'))},
        {"readBy", kit::List{QStringLiteral("user_%1").arg(i % 11), QStringLiteral("user_%1").arg((i + 1) % 11)}},
        {"reactions", reactions},
        {"edited", i % 9 == 0},
        {"replyTo", i % 6 == 0 ? kit::Value(QStringLiteral("msg_%1").arg(i - 1)) : kit::Value()},
        {"location", kit::Map{{"lat", 6.5244 + i * 1e-5}, {"lng", 3.3792 - i * 1e-5}, {"accuracy", i % 50}}},
    };
    // A flat 350 for the other fields plus the text's length in UTF-16 units, which avoids
    // encoding each message just to size it. The true byte count is printed by main.
    approx += 350 + text.size();
    messages.push_back(std::move(message));
  }
  return kit::Map{{"version", 3}, {"exportedAt", "2026-01-31T12:00:00Z"}, {"messages", std::move(messages)}};
}

// Calls before() ahead of the clock on every run, so its cost stays out of the figure. The result
// is the middle of the sorted times, which a few slow runs barely move: with 21 runs it is index
// 10, ten on either side. runs must be at least 1, as an empty list has no middle.
template <typename F, typename Before>
double medianMs(int runs, F &&f, Before &&before) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    before();
    const auto start = std::chrono::steady_clock::now();
    f();
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

template <typename F>
double medianMs(int runs, F &&f) {
  return medianMs(runs, std::forward<F>(f), [] {});
}

}  // namespace

int main() {
  const kit::Value doc = buildDocument(1 << 20);
  const QByteArray text = kit::json::encode(doc);
  const QJsonDocument qtDoc = QJsonDocument::fromJson(text);
  // Both parsers must accept the text, and kit's decode must give back an equal value, before
  // anything is timed.
  if (qtDoc.isNull() || !(kit::json::decode(text) == doc)) {
    std::fprintf(stderr, "document does not round-trip\n");
    return 1;
  }
  const int runs = 21;
  // Collects sizes from the results and decides the exit code, so the compiler can't discard the
  // timed work as unused.
  qsizetype sink = 0;
  // The encoded bytes are a temporary that dies inside the lambda, so freeing them counts in both
  // encoders' times.
  const double kitEncode = medianMs(runs, [&] { sink += kit::json::encode(doc).size(); });
  const double qtEncode = medianMs(runs, [&] { sink += qtDoc.toJson(QJsonDocument::Compact).size(); });
  // The previous result is released before each timed run, for both.
  kit::Value kitResult;
  QJsonDocument qtResult;
  const double kitDecodeMs = medianMs(
      runs, [&] { kitResult = kit::json::decode(text); }, [&] { kitResult = kit::Value(); });
  const double qtDecodeMs = medianMs(
      runs, [&] { qtResult = QJsonDocument::fromJson(text); }, [&] { qtResult = QJsonDocument(); });
  sink += kitResult["messages"].toList().size() + qtResult.object().size();
  std::printf("document_bytes: %lld\n", static_cast<long long>(text.size()));
  std::printf("kit_encode_ms: %.2f\n", kitEncode);
  std::printf("kit_decode_ms: %.2f\n", kitDecodeMs);
  std::printf("qt_encode_ms: %.2f\n", qtEncode);
  std::printf("qt_decode_ms: %.2f\n", qtDecodeMs);
  // Below 1 means kit is faster over one encode plus one decode: 4 + 6 ms against 5 + 15 ms prints
  // 0.50.
  std::printf("json_vs_qt_ratio: %.2f\n", (kitDecodeMs + kitEncode) / (qtDecodeMs + qtEncode));
  return sink == 0 ? 1 : 0;
}
