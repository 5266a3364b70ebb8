#pragma once
// Text at the file boundary. The program keeps text as UTF-8 in memory and writes its files
// in the instrument's 8-bit code page 1251; readers also take UTF-8 files.

#include <string>
#include <string_view>

// The number of bytes before the first one above 0x7F.
std::size_t AsciiPrefixLength(std::string_view bytes);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values
// beyond U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Code page 1251 to UTF-8; the one byte the code page leaves undefined becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view bytes);
void AppendCp1251AsUtf8(std::string& out, std::string_view bytes);

// UTF-8 to code page 1251; a character the code page lacks, and a malformed byte, become
// "?".
std::string Utf8ToCp1251(std::string_view text);
void AppendUtf8AsCp1251(std::string& out, std::string_view text);

// Malformed bytes of UTF-8 text each replaced by U+FFFD.
std::string RepairUtf8(std::string_view text);

// The text of a file's bytes: after a UTF-8 byte-order mark, or when the bytes are valid
// UTF-8 holding a non-ASCII byte, they are UTF-8 (malformed bytes become U+FFFD);
// anything else is code page 1251.
std::string DecodeFileText(std::string_view bytes);
