#pragma once
// The sign-in screens' shape: a scrolling area whose content is one column of at most 420 pixels in the
// middle of the page.

class QVBoxLayout;

// Adds the scrolling area to `outer` (stretching) and returns the column's layout.
QVBoxLayout *addCentredFormColumn(QVBoxLayout *outer, int topMargin = 32, int spacing = 12);
