/*
 * Compares the exact HTML that markdownToHtml returns for small Markdown inputs, so even white
 * space between tags would fail a case. Text from the source must come out escaped, and line
 * breaks inside a paragraph must be kept.
 */
#include "kit/documents/markdown_html.h"
#include "support/test_main.h"

#include <QTest>

using namespace kit::documents;
using namespace Qt::StringLiterals;

class MarkdownHtmlTest : public QObject {
  Q_OBJECT
 private slots:
  void html_data() {
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("html");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("heading and strong") << u"### Hi **there**"_s << u"<h3>Hi <strong>there</strong></h3>"_s;
    QTest::newRow("soft break kept") << u"one\ntwo"_s << u"<p>one<br/>two</p>"_s;
    // A change of marker closes the bullet list and opens a numbered one, which carries its start
    // number even when that is 1.
    QTest::newRow("nested list")
        << u"- a\n  - b\n1. c"_s << u"<ul><li>a<ul><li>b</li></ul></li></ul><ol start=\"1\"><li>c</li></ol>"_s;
    QTest::newRow("table")
        << u"| A | B |\n|---|---|\n| 1 | 2 |"_s
        << u"<table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>2</td></tr></table>"_s;
    QTest::newRow("raw html is text") << u"<img src=x onerror=y> & co"_s
                                      << u"<p>&lt;img src=x onerror=y&gt; &amp; co</p>"_s;
    // The address is left out of the output altogether; the label is only underlined.
    QTest::newRow("link loses its target") << u"[site](https://x.ng)"_s << u"<p><u>site</u></p>"_s;
    QTest::newRow("code") << u"`a<b`\n\n```\nx < y\n```"_s
                          << u"<p><code>a&lt;b</code></p><pre>x &lt; y\n</pre>"_s;
  }
  void html() {
    QFETCH(QString, markdown);
    QFETCH(QString, html);
    QCOMPARE(markdownToHtml(markdown), html);
  }
};

TALVIK_TEST(MarkdownHtmlTest)
#include "tst_markdown_html.moc"
