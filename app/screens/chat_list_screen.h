#pragma once
// The inbox: all of the user's chats (the home tab and the "/chats" page) or only the groups.

#include <QWidget>

class ChatListScreen : public QWidget {
  Q_OBJECT
 public:
  enum class Form { tab, page };
  explicit ChatListScreen(Form form = Form::page, bool groupsOnly = false, QWidget *parent = nullptr);
  bool groupsOnly() const { return groups; }
  Form form() const { return shownAs; }

 private:
  Form shownAs;
  bool groups;
};
