/*
 * Follows one user document at a time and turns its snapshots and errors into state plus a
 * changed() signal.
 */
#include "app/accounts/live_user_document.h"

#include <QPointer>

#include "app/common/app_cloud.h"

LiveUserDocument::LiveUserDocument(QObject *parent) : QObject(parent) {}

void LiveUserDocument::watch(const QString &uid) {
  // The old listener goes before the fields are reset, so the previous user's document no longer
  // feeds them.
  listener.remove();
  userId = uid;
  current = State::waiting;
  found = false;
  cached = false;
  fields = {};
  if (uid.isEmpty()) {
    emit changed();
    return;
  }
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) {
    current = State::failed;
    emit changed();
    return;
  }
  QPointer<LiveUserDocument> self(this);
  listener = db->collection(QStringLiteral("users")).doc(uid).addSnapshotListener(
      [self](const cloud::DocumentSnapshot &snapshot) {
        if (!self) return;
        self->current = State::ready;
        self->found = snapshot.exists();
        self->cached = snapshot.metadata().isFromCache;
        self->fields = snapshot.data();
        emit self->changed();
      },
      [self](const cloud::FirestoreError &) {
        // Data of the last snapshot stays in place; the state alone tells that the read failed.
        if (!self) return;
        self->current = State::failed;
        emit self->changed();
      },
      true);
  emit changed();
}
