#pragma once
// The status viewer over a list of status owners, starting at one of them.

#include <QStringList>
#include <QWidget>

#include <optional>

class StoriesScreen : public QWidget {
  Q_OBJECT
 public:
  // An empty `presetOwners` list means the owners are loaded for `authorId`.
  StoriesScreen(QStringList presetOwners, int startIndex, QString authorId,
                std::optional<QString> storyId = std::nullopt, QWidget *parent = nullptr);

  const QStringList &presetOwners() const { return owners; }
  int startIndex() const { return start; }
  const QString &authorId() const { return author; }
  const std::optional<QString> &storyId() const { return story; }

 private:
  QStringList owners;
  int start;
  QString author;
  std::optional<QString> story;
};
