#pragma once
// The job that finishes a posted Flow video: a video waits as "processing" until the cloud has checked
// its file with ffprobe, made a copy that starts playing before it has fully arrived, baked the chosen
// colour filter into it, and made its poster; then it is "ready". A file that is broken or lies outside
// its owner's folder, or one that failed three times, ends "failed".
//
// One video at a time per node. Which node works on which video is decided by leases in
// `flowProcessing/{videoId}` (no client may read or write them), so nodes sharing a database never
// process one video twice and a node that dies lets go of its video when the lease runs out.

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

#include "cloud/local/media/flow_media.h"
#include "kit/task.h"

namespace cloud::local {

class Files;
class Store;

struct FlowProcessingOptions {
  flow_media::Programs programs{};
  int maxAttempts = 3;
  std::chrono::milliseconds lease{std::chrono::minutes(20)};  // longer than any one video takes
  std::chrono::milliseconds retryAfter{std::chrono::seconds(30)};
  int programTimeoutMs = 15 * 60 * 1000;
};

class FlowProcessing : public QObject {
 public:
  using Options = FlowProcessingOptions;
  FlowProcessing(Store &store, Files &files, Options options = {}, QObject *parent = nullptr);

  // Starts on the next waiting video unless one is under way here; for the interval job.
  void poke();
  // Processes the oldest waiting video whose lease is free; false when there was none (or this node is
  // already busy with one).
  kit::Task<bool> processNext();
  bool busy() const { return working; }

  // The id of the lease collection; the job's own, closed to clients.
  static inline const QString leases = QStringLiteral("flowProcessing");

 private:
  struct Outcome;
  kit::Task<Outcome> process(QString videoId, kit::Map video);
  void settle(const QString &videoId, const kit::Map &video, const Outcome &outcome, int attempts);

  Store &store;
  Files &files;
  Options options;
  bool working = false;
  // Gone with this object: a video still under way when the cloud closes finds it and stops.
  std::shared_ptr<bool> life = std::make_shared<bool>(true);
};

}  // namespace cloud::local
