/*
 * Renders markdown as HTML by letting md4c parse it and appending a tag or text for each event it
 * reports. markdownToHtml passes md_parse the five callbacks and one HtmlOut as their user data;
 * they run in document order and share nothing else. The enter and leave functions must stay
 * mirror images, since a tag opened in one is closed only by the other. Everything is UTF-8 bytes
 * until the finished buffer is decoded.
 */
#include "kit/documents/markdown_html.h"

#include <md4c.h>

#include <QByteArray>

namespace kit::documents {

namespace {

struct HtmlOut {
  QByteArray html;

  // Appends without escaping, so it is for markup written here; document text goes through
  // escaped().
  void put(const char *s) { html.append(s); }
  void escaped(const MD_CHAR *text, MD_SIZE size) {
    // Goes byte by byte, which is sound for UTF-8: the bytes of a multi-byte character are all
    // above 0x7F and cannot equal one of the four escaped here.
    for (MD_SIZE i = 0; i < size; ++i) {
      switch (text[i]) {
        case '&': html.append("&amp;"); break;
        case '<': html.append("&lt;"); break;
        case '>': html.append("&gt;"); break;
        case '"': html.append("&quot;"); break;
        default: html.append(text[i]);
      }
    }
  }
};

// Returning 0 tells md4c to go on; any other value would stop the parse. `detail` points to a
// different struct for each block type, so it may be cast only inside the matching case.
int enterBlock(MD_BLOCKTYPE type, void *detail, void *userdata) {
  auto *out = static_cast<HtmlOut *>(userdata);
  switch (type) {
    case MD_BLOCK_DOC: break;
    case MD_BLOCK_QUOTE: out->put("<blockquote>"); break;
    case MD_BLOCK_UL: out->put("<ul>"); break;
    case MD_BLOCK_OL: {
      const auto *ol = static_cast<MD_BLOCK_OL_DETAIL *>(detail);
      // Keeps the numbering of a list that does not begin at 1: "3. Sign" opens with start="3".
      out->put("<ol start=\"");
      out->put(QByteArray::number(ol->start).constData());
      out->put("\">");
      break;
    }
    case MD_BLOCK_LI: out->put("<li>"); break;
    case MD_BLOCK_HR: out->put("<hr/>"); break;
    case MD_BLOCK_H: {
      const auto *h = static_cast<MD_BLOCK_H_DETAIL *>(detail);
      out->put("<h");
      out->put(QByteArray::number(h->level).constData());
      out->put(">");
      break;
    }
    case MD_BLOCK_CODE: out->put("<pre>"); break;
    case MD_BLOCK_HTML: out->put("<p>"); break;
    case MD_BLOCK_P: out->put("<p>"); break;
    case MD_BLOCK_TABLE: out->put("<table>"); break;
    // Sections get no tags of their own; header cells are told apart by <th> alone.
    case MD_BLOCK_THEAD:
    case MD_BLOCK_TBODY: break;
    case MD_BLOCK_TR: out->put("<tr>"); break;
    case MD_BLOCK_TH: out->put("<th>"); break;
    case MD_BLOCK_TD: out->put("<td>"); break;
  }
  return 0;
}

int leaveBlock(MD_BLOCKTYPE type, void *detail, void *userdata) {
  auto *out = static_cast<HtmlOut *>(userdata);
  switch (type) {
    case MD_BLOCK_DOC: break;
    case MD_BLOCK_QUOTE: out->put("</blockquote>"); break;
    case MD_BLOCK_UL: out->put("</ul>"); break;
    case MD_BLOCK_OL: out->put("</ol>"); break;
    case MD_BLOCK_LI: out->put("</li>"); break;
    // The rule was written whole on entering, so there is nothing to close.
    case MD_BLOCK_HR: break;
    case MD_BLOCK_H: {
      const auto *h = static_cast<MD_BLOCK_H_DETAIL *>(detail);
      out->put("</h");
      out->put(QByteArray::number(h->level).constData());
      out->put(">");
      break;
    }
    case MD_BLOCK_CODE: out->put("</pre>"); break;
    case MD_BLOCK_HTML:
    case MD_BLOCK_P: out->put("</p>"); break;
    case MD_BLOCK_TABLE: out->put("</table>"); break;
    case MD_BLOCK_THEAD:
    case MD_BLOCK_TBODY: break;
    case MD_BLOCK_TR: out->put("</tr>"); break;
    case MD_BLOCK_TH: out->put("</th>"); break;
    case MD_BLOCK_TD: out->put("</td>"); break;
  }
  return 0;
}

int enterSpan(MD_SPANTYPE type, void *, void *userdata) {
  auto *out = static_cast<HtmlOut *>(userdata);
  switch (type) {
    case MD_SPAN_EM: out->put("<em>"); break;
    case MD_SPAN_STRONG: out->put("<strong>"); break;
    // A link shows as underlined text; its target, held in the unnamed detail argument, is not
    // written.
    case MD_SPAN_A: out->put("<u>"); break;
    case MD_SPAN_CODE: out->put("<code>"); break;
    case MD_SPAN_DEL: out->put("<s>"); break;
    case MD_SPAN_U: out->put("<u>"); break;
    default: break;  // pictures show their alternative text; formulas their source
  }
  return 0;
}

int leaveSpan(MD_SPANTYPE type, void *, void *userdata) {
  auto *out = static_cast<HtmlOut *>(userdata);
  switch (type) {
    case MD_SPAN_EM: out->put("</em>"); break;
    case MD_SPAN_STRONG: out->put("</strong>"); break;
    case MD_SPAN_A: out->put("</u>"); break;
    case MD_SPAN_CODE: out->put("</code>"); break;
    case MD_SPAN_DEL: out->put("</s>"); break;
    case MD_SPAN_U: out->put("</u>"); break;
    default: break;
  }
  return 0;
}

// `text` is not null-terminated, so `size` must bound every read of it.
int onText(MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size, void *userdata) {
  auto *out = static_cast<HtmlOut *>(userdata);
  switch (type) {
    case MD_TEXT_NULLCHAR: out->put("\xEF\xBF\xBD"); break;
    case MD_TEXT_BR:
    // A plain line end inside a paragraph also breaks the line, so text keeps the lines it was
    // typed in.
    case MD_TEXT_SOFTBR: out->put("<br/>"); break;
    // Escaping here would turn "&copy;" into "&amp;copy;" and show the code instead of the
    // character.
    case MD_TEXT_ENTITY: out->html.append(text, qsizetype(size)); break;  // md4c checked its form
    default: out->escaped(text, size); break;
  }
  return 0;
}

}  // namespace

QString markdownToHtml(const QString &markdown) {
  const QByteArray utf8 = markdown.toUtf8();
  HtmlOut out;
  MD_PARSER parser{};
  parser.abi_version = 0;
  // The GitHub dialect adds tables and strikethrough. With raw HTML off, a typed "<b>" arrives as
  // ordinary text and comes out as "&lt;b&gt;".
  parser.flags = MD_DIALECT_GITHUB | MD_FLAG_NOHTML;
  parser.enter_block = enterBlock;
  parser.leave_block = leaveBlock;
  parser.enter_span = enterSpan;
  parser.leave_span = leaveSpan;
  parser.text = onText;
  // The callbacks run inside this call, so `utf8` and `out` need to live only until it returns.
  md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, &out);
  return QString::fromUtf8(out.html);
}

}  // namespace kit::documents
