// Which fixture network of the program reads a file of the fixture folder: a file that
// replaces it there would change that network at its next read (a state recall).

#include <filesystem>
#include <string>
#include <system_error>

#include "core/DataFolders.h"
#include "core/Lang.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Channel.h"
#include "ui/model/Main.h"

std::string TMain::FixtureFileUser(const std::string& path, const TScanRange* range, bool embedding, int port) const {
  namespace fs = std::filesystem;
  for (int v = 0; v < ViewCount; ++v) {
    const TChannel* channel = GetChannel(v);
    if (!channel || !channel->Range) continue;
    const TScanRange& r = *channel->Range;
    for (const bool emb : {false, true}) {
      for (int p = 0; p < 2; ++p) {
        if (&r == range && emb == embedding && p == port) continue;
        const std::string& name = (emb ? r.EmbFile : r.DeembFile)[static_cast<std::size_t>(p)];
        std::error_code error;
        if (name.empty() || !fs::equivalent(MakeS2PPath(name, false), path, error)) continue;
        return LangText("channel ", "канал ") + std::to_string(v + 1) + LangText(", port ", ", порт ") +
               std::to_string(p + 1) + ", " +
               (emb ? LangText("embedding", "включение цепи") : LangText("de-embedding", "исключение цепи"));
      }
    }
  }
  return {};
}
