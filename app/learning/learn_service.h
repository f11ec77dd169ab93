#pragma once
// The learning centre's client of the backend: the catalogue read straight from the document store
// (learnTracks, learnModules, learnLessons), and everything about the learner from the learning API:
// progress, the "seen" mark of an article, the check of the learner's own work, quizzes and exams.
// Nothing is cached: every call reads again. Every instance shares the lessons marked read in this run
// (per signed-in account) and the "seen" posts still on their way.

#include <QList>
#include <QString>

#include <optional>

#include "app/business/payable_business.h"
#include "app/learning/learn_records.h"
#include "kit/task.h"

class LearnService {
 public:
  // Every track, by `order`.
  kit::Task<QList<LearnTrack>> tracks() const;
  // The modules of a track that are not retired, by `order`.
  kit::Task<QList<LearnModule>> modules(QString trackId) const;
  // The lessons of a module that are not retired, by `order`, their screen pictures at full addresses.
  kit::Task<QList<LearnLesson>> lessons(QString moduleId) const;
  // A picture the cloud serves is named in the catalogue by its path ("/api/learn/screens/counter.png"):
  // it is read from the cloud this app talks to (`apiBase`, by default the app's own API), whichever
  // address that has. A full address stays as it is.
  static QString pictureAddress(const QString &url, const QString &apiBase = QString());
  // Waits for the "seen" posts already sent, then adds the lessons this account read in this run.
  kit::Task<LearnProgress> progress() const;
  // Counts the lesson done on this device at once; completes when the post has finished; never fails.
  kit::Task<void> markArticleRead(QString lessonId) const;
  kit::Task<LessonCheckResult> checkLesson(QString lessonId) const;
  kit::Task<QuizAttempt> startQuiz(QString moduleId) const;
  kit::Task<QuizResult> submitQuiz(QString attemptId, kit::Map answers) const;
  kit::Task<QuizAttempt> startExam(QString trackId, QString nameOnCertificate) const;
  kit::Task<QuizResult> submitExam(QString attemptId, kit::Map answers) const;
  // The business a lesson's action works on: the learner's own business profile, else the first
  // business the learner is an active member of (waiting at most 10 s for that list); none without.
  kit::Task<std::optional<PayableBusiness>> myBusiness() const;

  // A learning API call (`path` after "/api"): the whole reply on status 200 with `status` true, else
  // the reply's `message` or `failure`. Sent without "Authorization" when nobody is signed in.
  static kit::Task<kit::Map> send(QByteArray method, QString path, kit::Map body, QString failure);
};
