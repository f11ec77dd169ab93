/*
 * Declares a widget whose view is fixed at construction and whose title comes from its header.
 */
#pragma once
// The user's own profile and the settings hub.

#include <QWidget>

enum class ProfileView { profile, settings };

class PageHeader;

class ProfileScreen : public QWidget {
  Q_OBJECT
 public:
  enum class Form { tab, page };
  explicit ProfileScreen(ProfileView view = ProfileView::profile, Form form = Form::page, QWidget *parent = nullptr);
  ProfileView view() const { return shown; }
  QString title() const;

 private:
  ProfileView shown;
  // Parented to this widget, so Qt deletes it.
  PageHeader *header;
};
