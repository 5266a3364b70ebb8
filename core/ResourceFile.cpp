/*
 * Finds a resource by name once, in the constructor, and keeps only a pointer and a size into the
 * table's bytes. Line reading moves a position through those bytes, while Bytes and SaveToFile
 * take the whole resource wherever the position stands.
 */
#include "core/ResourceFile.h"

#include <climits>

#include "core/AppContext.h"
#include "core/AsciiText.h"
#include "core/FileIO.h"

namespace {

bool IsLineEnd(unsigned char c) { return c == '\r' || c == '\n'; }

}  // namespace

const TResourceEntry* TResourceTable::Find(std::string_view name) const {
  // With duplicate names the first entry wins.
  for (std::size_t i = 0; i < EntryCount; ++i)
    if (SameNameIgnoringCase(Entries[i].Name, name)) return &Entries[i];
  return nullptr;
}

TResourceFile::TResourceFile(std::string_view Name) {
  if (const TResourceTable* table = TAppContext::Instance().Get<TResourceTable>()) {
    if (const TResourceEntry* entry = table->Find(Name)) {
      Data = entry->Data;
      SizeBytes = entry->Size;
    }
  }
  // Without a table or a match, Data stays null and SizeBytes 0, which makes ReadLine return 0
  // before touching Data.
  Rewind();
}

void TResourceFile::Rewind() { Position = 0; }

int TResourceFile::ReadLine(std::string& Line) {
  // Line ends before a line are skipped too: content after a leading blank line is never
  // lost.
  while (Position < SizeBytes && IsLineEnd(Data[Position])) ++Position;
  if (Position >= SizeBytes) return 0;
  const std::size_t start = Position;
  while (Position < SizeBytes && !IsLineEnd(Data[Position])) ++Position;
  const std::size_t length = Position - start;
  while (Position < SizeBytes && IsLineEnd(Data[Position])) ++Position;
  Line.assign(reinterpret_cast<const char*>(Data + start), length);
  // Never 0 here, since start stands on a byte that ends no line.
  return length > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
}

void TResourceFile::SaveToFile(const std::string& FileName) const {
  if (SizeBytes == 0) {
    DeleteFileIfExists(FileName);
  } else {
    SaveFileBytes(FileName, Bytes());
  }
}
