#pragma once
// The learning centre's records: the catalogue the backend keeps (tracks and their modules) and the
// learner's progress with the certificates earned. The app never writes any of them.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "kit/value.h"

// A text field takes the text form of what is stored; a whole number cuts a stored number toward zero
// and refuses any other type (kit::FormatError); a flag is true only for a stored boolean true.
struct LearnTrack {
  QString id;
  qint64 order = 0;
  QString code;
  QString title;
  QString certificateTitle;
  QString audience;
  QString summary;
  QString prerequisite;  // the id of the track whose certificate this track's exam needs
  qint64 plannedModules = 0;
  bool examOpen = false;
  bool standalone = false;

  static LearnTrack fromMap(const QString &id, const kit::Map &data);
};

struct LearnModule {
  QString id;
  QString trackId;
  qint64 order = 0;
  QString title;
  QString summary;
  QString icon;
  QStringList lessonIds;

  static LearnModule fromMap(const QString &id, const kit::Map &data);
};

struct LearnScreenShot {
  QString url;
  QString caption;
};

struct LearnLesson {
  QString id;
  qint64 order = 0;
  qint64 minutes = 5;
  QString title;
  QString article;  // markdown
  QString action = QStringLiteral("none");
  QString need;
  QString videoUrl;
  QList<LearnScreenShot> screens;  // only items with a non-empty url

  static LearnLesson fromMap(const QString &id, const kit::Map &data);
};

struct LearnCertificate {
  QString number;
  QString trackId;
  QString name;
  QString status = QStringLiteral("valid");
  std::optional<QDateTime> issuedAt;
  std::optional<QDateTime> expiresAt;

  // Not withdrawn, and without an expiry or expiring after now.
  bool isValid() const;
  // The public page that verifies it: the certificate site, "/cert/" and the number as one path segment.
  QString verifyUrl() const;

  static LearnCertificate fromMap(const kit::Map &data);
};

// The verification page of the certificate numbered `number` on the certificate site (where the cloud's
// public pages are served).
QString learnCertificateAddress(const QString &number);
// The certificate site without its scheme, as a learner reads it: "talvik.app", "127.0.0.1:8080".
QString learnCertificateSiteHost();

struct LearnProgress {
  QSet<QString> doneLessons;
  QSet<QString> practisedLessons;
  QHash<QString, qint64> quizBest;
  QSet<QString> passedModules;
  QList<LearnCertificate> certificates;

  // The first certificate of the track that is valid, in reply order; none when the learner holds none.
  std::optional<LearnCertificate> certificateFor(const QString &trackId) const;

  static LearnProgress fromMap(const kit::Map &reply);
};

struct QuizQuestion {
  QString id;
  QString question;
  QStringList options;

  static QuizQuestion fromMap(const kit::Map &data);
};

// A started quiz or exam.
struct QuizAttempt {
  QString attemptId;
  qint64 minutes = 30;
  QList<QuizQuestion> questions;

  static QuizAttempt fromMap(const kit::Map &reply);
};

struct QuizReviewItem {
  QString question;
  QStringList options;
  qint64 chosen = -1;  // -1: not answered
  std::optional<qint64> answer;
  bool right = false;
  QString explain;

  static QuizReviewItem fromMap(const kit::Map &data);
};

// A marked quiz or exam.
struct QuizResult {
  qint64 score = 0;
  qint64 total = 0;
  bool passed = false;
  bool modulePassed = false;
  std::optional<LearnCertificate> certificate;
  QList<QuizReviewItem> review;

  // The score as a whole percent of the total, halves away from zero; 0 of 0 is 0.
  qint64 percent() const;

  static QuizResult fromMap(const kit::Map &reply);
};

// The server's verdict on the learner's own work for a lesson.
struct LessonCheckResult {
  bool passed = false;
  bool modulePassed = false;
  QString message;

  static LessonCheckResult fromMap(const kit::Map &reply);
};
