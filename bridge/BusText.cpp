// Bus text in code page 1251, link text in UTF-8.

#include "bridge/BusText.h"

#include "core/TextCodec.h"

std::string BstrFromText(std::string_view busBytes) {
  if (IsValidUtf8(busBytes)) return std::string(busBytes);
  return Cp1251ToUtf8(busBytes);
}

std::string TextFromBstr(std::string_view linkText) { return Utf8ToCp1251(linkText); }
