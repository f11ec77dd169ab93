#pragma once
// A caption over a selectable bank detail (an account number, a bank, a name), with an optional button
// beside it: the one look of the bank details the add-money screens show.

#include <QString>

class QWidget;

QWidget *accountDetailRow(const QString &label, const QString &value, bool emphasised, QWidget *trailing = nullptr,
                          int verticalMargin = 6);
