// Which fixture network of the program reads a file of the fixture folder: a file that
// replaces it there would change that network at its next read (a state recall).

#include <filesystem>
#include <string>
#include <system_error>

#include "core/DataFolders.h"
#include "core/Lang.h"
#include "engine/ranges/ScanRange.h"
#include "platform/OperatorNotifier.h"
#include "traces/Channel.h"
#include "traces/ChannelStore.h"
#include "ui/model/Main.h"

std::string TMain::FixtureFileUser(const std::string& path, const TScanRange* range, bool embedding, int port) const {
  namespace fs = std::filesystem;
  for (int v = 0; v < ViewCount; ++v) {
    const TChannel* held = GetChannel(v);
    if (!held) continue;
    // A channel a measurement holds reads its own set-up's files once the measurement ends.
    const TChannel* channel = &held->OwnSetUp();
    if (!channel->Range) continue;
    const TScanRange& r = *channel->Range;
    for (const bool emb : {false, true}) {
      for (int p = 0; p < 2; ++p) {
        if (&r == range && emb == embedding && p == port) continue;
        const std::string& name = (emb ? r.EmbFile : r.DeembFile)[static_cast<std::size_t>(p)];
        std::error_code error;
        if (name.empty() || !fs::equivalent(FixtureFilePath(name), path, error)) continue;
        return LangText("channel ", "канал ") + std::to_string(v + 1) + LangText(", port ", ", порт ") +
               std::to_string(p + 1) + ", " +
               (emb ? LangText("embedding", "включение цепи") : LangText("de-embedding", "исключение цепи"));
      }
    }
  }
  return {};
}

void TMain::TellFixturesLeftOff(const std::string& name) {
  TellLeftOff(LangText("The state ", "Состояние ") + QuotedUserText(name) +
                  LangText(" was recalled, but not every fixture network it turns on. ",
                           " восстановлено, но не все цепи, которые оно включает. "),
              -1);
}

bool TMain::RecallChannelRegister(int index) {
  TView* view = GetView(ActiveViewIndex);
  if (!view || !ChannelStore || !ChannelStore->IsOccupied(index)) return false;
  const int into = ActiveViewIndex;
  // As a state's recall: a measurement holding the channel ends before the register loads.
  if (Calibrator) Calibrator->CancelForNewSetUp();
  ChannelStore->Recall(index, view);
  // Only the channel recalled into read its fixture files anew; the others' lists are
  // those of their own last load, told then.
  const std::string name(1, static_cast<char>('A' + index));
  TellLeftOff(LangText("The channel register ", "Регистр канала ") + QuotedUserText(name) +
                  LangText(" was recalled, but not every fixture network it turns on. ",
                           " восстановлен, но не все цепи, которые он включает. "),
              into);
  return true;
}

void TMain::TellLeftOff(const std::string& lead, int onlyView) {
  RecallLeftOff = {};
  std::string lines;
  for (int v = 0; v < ViewCount; ++v) {
    if (onlyView >= 0 && v != onlyView) continue;
    TChannel* channel = GetChannel(v);
    if (!channel || !channel->Range) continue;
    for (const TScanRange::TFixtureLeftOff& off : channel->Range->FixturesLeftOff) {
      std::string why;
      switch (off.Fault) {
        case TFixtFileFault::Missing:
          why = LangText("the file is not there", "файла нет");
          RecallLeftOff.AnyMissing = true;
          break;
        case TFixtFileFault::NoFile: why = LangText("the file cannot be read", "файл не читается"); break;
        default: why = FixtureFileFaultText(off.Fault); break;
      }
      const std::string read = FixtureFilePath(off.File);
      if (!lines.empty()) lines += "; ";
      lines += LangText("channel ", "канал ") + std::to_string(v + 1) + LangText(", port ", ", порт ") +
               std::to_string(off.Port + 1) + ", " +
               (off.Embedding ? LangText("embedding", "включение цепи") : LangText("de-embedding", "исключение цепи")) +
               " " + QuotedUserText(read.empty() ? off.File : read) + ": " + why;
    }
  }
  // A recall that restored no network it names says nothing, and an earlier word on a
  // recall goes: it is no longer true of the set-up on screen.
  CloseOperatorNotices(RecallFixtureNoticeTopic);
  if (lines.empty()) return;
  RecallLeftOff.Text = std::string(LangText("The fixture network is off: ", "Цепь выключена: ")) + lines;
  ShowOperatorNotice(RecallFixtureNoticeTopic, lead + RecallLeftOff.Text);
}
