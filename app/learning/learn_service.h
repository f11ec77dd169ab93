#pragma once
// The learning centre's client of the backend: the catalogue read straight from the document store
// (learnTracks, learnModules), and the learner's progress from the learning API. Nothing is cached:
// every call reads again.

#include <QList>
#include <QString>

#include "app/learning/learn_records.h"
#include "kit/task.h"

class LearnService {
 public:
  // Every track, by `order`.
  kit::Task<QList<LearnTrack>> tracks() const;
  // The modules of a track that are not retired, by `order`.
  kit::Task<QList<LearnModule>> modules(QString trackId) const;
  kit::Task<LearnProgress> progress() const;

  // A learning API call (`path` after "/api"): the whole reply on status 200 with `status` true, else
  // the reply's `message` or `failure`. Sent without "Authorization" when nobody is signed in.
  static kit::Task<kit::Map> send(QByteArray method, QString path, kit::Map body, QString failure);
};
