// How the call page reports a call's health: statistics every 30 seconds, the network route once, and
// the audio devices. Best effort: every failure is dropped.
#include <cmath>

#include "app/calls/call_screen.h"
#include "app/common/app_cloud.h"
#include "app/calls/call_connection_diagnostics.h"
#include "app/calls/call_telemetry.h"
#include "kit/platform.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace call_stats {

qint64 millis(double seconds) { return std::llround(seconds * 1000); }

// The local audio sender's report, with the round-trip time of the connection path in place of the
// sender's own when the path knows it.
void addSender(kit::Map &metrics, const kit::MediaRoomStats &stats) {
  // Each reading is added only when present, so a missing one leaves its key out and is not taken
  // for zero.
  if (!stats.audioSender) return;
  const auto &up = *stats.audioSender;
  if (up.roundTripTime) metrics.insert(u"rttMs"_s, millis(*up.roundTripTime));
  if (up.jitter) metrics.insert(u"upJitterMs"_s, millis(*up.jitter));
  if (up.packetsLost) metrics.insert(u"upLost"_s, *up.packetsLost);
  if (up.packetsSent) metrics.insert(u"upSent"_s, *up.packetsSent);
}

void addReceiver(kit::Map &metrics, const kit::MediaRoomStats &stats) {
  for (const auto &remote : stats.remotes) {
    if (!remote.audio) continue;
    const auto &down = *remote.audio;
    if (down.jitter) metrics.insert(u"downJitterMs"_s, millis(*down.jitter));
    if (down.packetsLost) metrics.insert(u"downLost"_s, *down.packetsLost);
    if (down.packetsReceived) metrics.insert(u"downReceived"_s, *down.packetsReceived);
    // Concealed samples as a percentage of all samples at 48000 per second, to one decimal: 1000
    // over 10 seconds is 1000 / 480000 = 0.00208, times 1000 rounds to 2, divided by 10 gives 0.2.
    // The test for a duration above zero prevents a division by zero.
    if (down.concealedSamples && down.totalSamplesDuration && *down.totalSamplesDuration > 0)
      metrics.insert(u"patchedPct"_s,
                     std::round(*down.concealedSamples / (*down.totalSamplesDuration * 48000.0) * 1000.0) / 10.0);
    return;  // the first remote audio only
  }
}

// An id missing from the list, or a device without a label, is shown by its raw id, so the report
// still tells which one was selected.
QString shownDevice(const QList<kit::MediaDevice> &devices, const QString &selected) {
  if (selected.isEmpty()) return u"system default"_s;
  for (const auto &d : devices)
    if (d.id == selected) return d.label.isEmpty() ? d.id : d.label;
  return selected;
}

}  // namespace call_stats

using namespace call_stats;

kit::Map CallScreen::statsMetrics(const kit::MediaRoomStats &stats) {
  kit::Map metrics;
  addSender(metrics, stats);
  addReceiver(metrics, stats);
  if (stats.audioSender) {
    const CallConnectionPath path = callConnectionPathFrom(stats.audioSenderReports);
    // Must follow addSender, as the same key is written again: with 80 from the sender and 65 from
    // the path, 65 is reported. Without a path value the sender's stays.
    if (path.rttMs) metrics.insert(u"rttMs"_s, qint64(*path.rttMs));
  }
  return metrics;
}

QString CallScreen::audioDevicesDetail(const QList<kit::MediaDevice> &inputs, const QList<kit::MediaDevice> &outputs,
                                       const QString &selectedInput, const QString &selectedOutput) {
  QStringList mics;
  for (const auto &d : inputs) mics << d.label;
  QString detail = u"in: "_s + shownDevice(inputs, selectedInput) + u" | out: "_s + shownDevice(outputs, selectedOutput) +
                   u" | mics: "_s + mics.join(u", "_s);
  // The microphone names come last, so the cut takes them first. A text of 600 characters ends up
  // at 483: 480 and the dots.
  if (detail.size() > 480) detail = detail.left(480) + u"..."_s;
  return detail;
}

void CallScreen::startStatsSampling() {
  // statsTimer also marks that sampling has begun: a second call returns here, which keeps the
  // route report from being sent again. The first statistics come after 30 seconds, when the timer
  // first fires.
  if (statsTimer) return;
  kit::detach(recordConnectionPath(), u"CallScreen.recordConnectionPath"_s);
  statsTimer = std::make_unique<kit::Timer>();
  connect(statsTimer.get(), &kit::Timer::timeout, this, [this] { kit::detach(sampleStats(), u"CallScreen.sampleStats"_s); });
  statsTimer->start(30s, true);
}

kit::Task<void> CallScreen::recordConnectionPath() {
  QPointer<CallScreen> alive(this);
  auto pause = kit::delay(3s);
  co_await pause;
  // The page, the room or the call may have ended during the pause, so all three are tested after
  // it. The page is tested again after the statistics, before its members are used.
  if (!alive || !mediaRoom || s.ended) co_return;
  try {
    const QString region = mediaRoom->serverRegion();
    auto sampling = mediaRoom->statistics();
    const kit::MediaRoomStats stats = co_await sampling;
    if (!alive) co_return;
    const CallConnectionPath path =
        stats.audioSender ? callConnectionPathFrom(stats.audioSenderReports) : CallConnectionPath{};
    // Region and path share one text; with neither known it reads "unknown unknown".
    const QString reason = (region.isEmpty() ? u"unknown"_s : region) + u" "_s + path.path.value_or(u"unknown"_s);
    kit::Map metrics;
    if (path.rttMs) metrics.insert(u"rttMs"_s, qint64(*path.rttMs));
    auto writing = telemetry().record(u"route"_s, reason, {}, {}, CallTelemetry::networkLabel(), metrics);
    co_await writing;
  } catch (...) {
  }
}

kit::Task<void> CallScreen::sampleStats() {
  if (!mediaRoom || s.ended) co_return;
  QPointer<CallScreen> alive(this);
  try {
    auto sampling = mediaRoom->statistics();
    const kit::MediaRoomStats stats = co_await sampling;
    if (!alive) co_return;
    auto writing = telemetry().record(u"stats"_s, {}, {}, {}, CallTelemetry::networkLabel(), statsMetrics(stats));
    co_await writing;
  } catch (...) {
  }
}

void CallScreen::recordAudioDevices(const QString &type) {
  auto *media = AppCloud::platform().mediaRoom.get();
  if (!media) return;
  try {
    const auto inputs = media->devices(kit::MediaDeviceKind::audioInput);
    const auto outputs = media->devices(kit::MediaDeviceKind::audioOutput);
    // The room's own selection goes first; without a room the platform's is used, so the report
    // does not depend on being connected.
    auto selected = [&](kit::MediaDeviceKind kind) {
      return mediaRoom ? mediaRoom->selectedDevice(kind) : media->selectedDevice(kind);
    };
    const QString detail = audioDevicesDetail(inputs, outputs, selected(kit::MediaDeviceKind::audioInput),
                                              selected(kit::MediaDeviceKind::audioOutput));
    // The counts go as separate numbers, so they stay whole even when the text is cut. The write
    // is not waited for.
    kit::detach(telemetry().record(type, {}, {}, {}, detail,
                                   kit::Map{{"inputs", qint64(inputs.size())}, {"outputs", qint64(outputs.size())}}),
                u"CallScreen.recordAudioDevices"_s);
  } catch (...) {
  }
}
