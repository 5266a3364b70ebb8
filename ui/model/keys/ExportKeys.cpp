#include "ui/model/keys/ExportKeys.h"

#include <string>

#include "core/FixtureImport.h"
#include "engine/ranges/ScanRange.h"
#include "engine/ranges/Touchstone.h"
#include "traces/Trace.h"
#include "ui/model/Main.h"
#include "ui/model/keys/FileKeyTable.h"
#include "ui/model/keys/KeyContext.h"
#include "ui/model/keys/KeyRegistry.h"

void btTouchTypeS1PClick(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbTouchType, key);
  if (position < 0) return;
  context.Main.SetTouchType(position);
  context.SetTopmost(PageId::bbSaveAsS2P);
}

void btTouchFormatRIClick(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbS2PFormat, key);
  if (position < 0) return;
  context.Main.SetTouchFormat(position);
  context.SetTopmost(PageId::bbSaveAsS2P);
}

void btS1PPortClick(KeyContext& context, KeyId) {
  context.Main.SetS1PPort(context.Main.S1PPort == 0 ? 1 : 0);
  context.SetTopmost(PageId::bbSaveAsS2P);
}

// The dialog opens in the fixture folder: a file there may be the network another channel
// measures with, which the export must not replace (nor ask about replacing).
void btSaveS2PFileClick(KeyContext& context, KeyId) {
  const auto user = [&main = context.Main](const std::string& path) {
    return main.FixtureFileUser(path, nullptr, false, -1);
  };
  const auto save = [user](KeyContext& c, const std::string& path) {
    const TScanRange* range = c.ActiveScanRange();
    if (!range) return;
    RefuseSaveOverFixtureFile(
        path, [&] { return user(path); },
        [&] { return range->TouchstoneText(c.Main.TouchType, c.Main.TouchFormat, c.Main.S1PPort); });
    std::string error;
    if (!range->SaveTouchstone(path, c.Main.TouchType, c.Main.TouchFormat, c.Main.S1PPort, &error)) {
      c.ShowMessage(error);
      return;
    }
    // Only the source ports the traces need are swept: the file keeps its columns, and
    // the operator learns which of them hold no measurement of the current sweep.
    const std::string unmeasured = UnmeasuredParametersMessage(*range, c.Main.TouchType, c.Main.S1PPort);
    if (!unmeasured.empty()) c.ShowMessage(unmeasured);
  };
  RunFileKeyRow(context, TFileKeyRow::SaveS2PFile, save,
                [user](const std::string& path) { return !user(path).empty(); });
}

void btSaveTraceClick(KeyContext& context, KeyId) {
  RunFileKeyRow(context, TFileKeyRow::SaveTrace, [](KeyContext& c, const std::string& path) {
    if (TTrace* trace = c.ActiveTrace()) trace->SaveDataToFile(path);
  });
}

void RegisterExportKeys(TKeyBindings& bindings) {
  bindings.BindClick(KeyId::btTouchTypeS1P, btTouchTypeS1PClick);
  bindings.BindClick(KeyId::btTouchTypeS2P, btTouchTypeS1PClick);
  for (KeyId key : {KeyId::btTouchFormatRI, KeyId::btTouchFormatMA, KeyId::btTouchFormatDB}) {
    bindings.BindClick(key, btTouchFormatRIClick);
  }
  bindings.BindClick(KeyId::btS1PPort, btS1PPortClick);
  bindings.BindClick(KeyId::btSaveS2PFile, btSaveS2PFileClick);
  bindings.BindClick(KeyId::btSaveTrace, btSaveTraceClick);
}
