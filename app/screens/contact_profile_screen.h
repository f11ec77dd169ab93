/*
 * Declares a page widget that keeps its own user model and hands it out read-only.
 */
#pragma once
// Another user's profile.

#include <QWidget>

#include "app/models/user_model.h"

class ContactProfileScreen : public QWidget {
  Q_OBJECT
 public:
  explicit ContactProfileScreen(UserModel user, QWidget *parent = nullptr);
  const UserModel &user() const { return person; }

 private:
  UserModel person;
};
