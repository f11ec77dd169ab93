#pragma once
// Markdown (the common subset with pipe tables and strike-through) as the HTML that Qt's rich text reads,
// so that a view can draw it with its own style sheet. Raw HTML in the markdown is shown as text; links keep
// their text and lose their target; a single line break inside a paragraph stays a line break.

#include <QString>

namespace kit::documents {

QString markdownToHtml(const QString &markdown);

}  // namespace kit::documents
