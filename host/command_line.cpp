#include "host/command_line.h"

#include <QStringDecoder>

namespace host {

std::string Utf16ToUtf8(const char16_t *wide) {
  if (!wide) return {};
  constexpr size_t kMaxUnits = 32767;
  size_t length = 0;
  while (length < kMaxUnits && wide[length] != 0) ++length;
  std::string out;
  out.reserve(length * 3);
  for (size_t i = 0; i < length; ++i) {
    char32_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= length || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF) return {};
      c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(wide[++i]) - 0xDC00);
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return {};
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::vector<std::string> ReadCommandLineArguments(int argc, const char *const *argv) {
  std::vector<std::string> args;
  if (argc <= 1 || !argv) return args;
  for (int i = 1; i < argc; ++i) {
    QStringDecoder decode(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString wide = decode(QByteArrayView(argv[i] ? argv[i] : ""));
    if (decode.hasError()) {
      args.emplace_back();
      continue;
    }
    args.push_back(Utf16ToUtf8(reinterpret_cast<const char16_t *>(wide.utf16())));
  }
  return args;
}

}  // namespace host
