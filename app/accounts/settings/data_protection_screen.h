#pragma once
// A fixed page: how the account's data is protected, and which protection is still planned.

#include <QWidget>

class DataProtectionScreen : public QWidget {
  Q_OBJECT
 public:
  explicit DataProtectionScreen(QWidget *parent = nullptr);
  static constexpr int maxColumnWidth = 760;
};
