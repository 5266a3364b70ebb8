// The MMEMory branch: state files, screen images, Touchstone and trace-data files, the
// tables of the active trace, channel and calibration, the channel state registers, and
// file copy, delete and folder creation. Every name a client sends is resolved inside the
// data root by the file system (ResolveRemoteFileName, and InsideDataRoot for the paths
// the model makes of a bare name) before any file is looked at, so neither ".." nor a
// link leads out of it; a refused name is an execution error and touches nothing. The
// file steps themselves then run inside a remote-file scope, so a link swapped in after
// the check leads nowhere either.

#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "automation/CommandErrors.h"
#include "automation/MemberTable.h"
#include "automation/ModelAccess.h"
#include "automation/members/MemberArgs.h"
#include "calibration/CalData.h"
#include "calibration/CalKit.h"
#include "calibration/CalKitsDM.h"
#include "calibration/LossCompen.h"
#include "core/AsciiText.h"
#include "core/DataFolders.h"
#include "core/FileIO.h"
#include "core/FixtureImport.h"
#include "core/Lang.h"
#include "core/RemoteFileName.h"
#include "display/model/View.h"
#include "engine/ranges/ScanRange.h"
#include "engine/ranges/Touchstone.h"
#include "traces/Channel.h"
#include "traces/ChannelStore.h"
#include "traces/LimitLine.h"
#include "traces/RippleLimit.h"
#include "traces/Trace.h"
#include "ui/model/Main.h"

namespace {

constexpr const char* Memory = "ISCPI_MMEMory";
constexpr const char* Load = "ISCPI_MMEMory_LOAD";
constexpr const char* Store = "ISCPI_MMEMory_STORe";
constexpr const char* Snp = "ISCPI_MMEMory_STORe_SNP";
constexpr const char* SnpType = "ISCPI_MMEMory_STORe_SNP_TYPE";

constexpr int KitCount = 11;
constexpr int PortCount = 2;

Variant Done() { return Variant(); }

TRemoteFileName Mapped(const std::string& name) {
  TRemoteFileName mapped = ResolveRemoteFileName(GetDataRoot(), name);
  if (mapped.ControlByte >= 0) Raise(CommandError::ExecutionError, ControlCharacterRefusal(name, mapped.ControlByte));
  if (mapped.Refused()) Raise(CommandError::ExecutionError);
  return mapped;
}

// A path the model makes of a remote name (its folder and extension added), checked before
// the model touches anything: making it for writing already creates folders.
void CheckModelPath(const std::string& path) {
  if (!InsideDataRoot(GetDataRoot(), path)) Raise(CommandError::ExecutionError);
}

// A name for the members that use it as it stands: a bare one lies in the data root.
std::string RemotePath(const std::string& name) { return RemoteFilePath(GetDataRoot(), Mapped(name)); }

// A name for the state and image members: a bare one stays bare, so the model puts its
// data folder in front.
std::string RemoteDataName(const std::string& name) { return Mapped(name).Path; }

std::string NameArg(TArgs args, std::size_t i) { return args[i].asString(); }

// The node of the active channel window.
TNode ActiveNode() {
  TNode node;
  node.Capture(MainModel().ActiveViewIndex);
  return node;
}

TTrace& ActiveTrace() { return NodeActiveTrace(ActiveNode()); }
TScanRange& ActiveRange() { return NodeRange(ActiveNode()); }

TCalData& ActiveCalData() {
  TChannel& channel = NodeMeasuredChannel(ActiveNode());
  if (!channel.CalData) Raise(CommandError::ExecutionError);
  return CalDataOf(*channel.CalData);
}

// The index argument of the two-parameter puts, checked before anything else.
int CheckedIndex(TArgs args, int count) {
  const std::int64_t index = args[0].asInt();
  if (index < 1 || index > count) Raise(CommandError::HeaderSuffixOutOfRange);
  return static_cast<int>(index - 1);
}

TCalKit& Kit(int index) {
  TCalKitsDM* kits = GetCalKitStore();
  TCalKit* kit = kits ? kits->GetKit(index) : nullptr;
  if (!kit) Raise(CommandError::ExecutionError);
  return *kit;
}

// The loss table of one port is read or written with that port as the power-calibration
// port; the previous port is put back however the file operation ends.
template <class TWork>
void WithPowerCalPort(TCalData& data, int port, TWork work) {
  struct TRestore {
    TCalData& Data;
    int Port;
    ~TRestore() { Data.SetPowerCalPort(Port); }
  } restore{data, data.PowerCalPort};
  data.SetPowerCalPort(port);
  TLossCompen* table = data.LossCompen[port].get();
  if (!table) Raise(CommandError::ExecutionError);
  work(*table);
}

// The file-name error naming the file looked for; the empty name names none.
[[noreturn]] void RaiseFileNameNotFound(const std::string& name, const EFileMissing& e) {
  Raise(CommandError::FileNameNotFound, QuotedUserText(name.empty() ? name : e.Path));
}

// A recall applied without a fixture network it turns on (its file missing or refused)
// fails all the same, naming each: the client must not take the set-up for the one
// saved. A missing file among them is the file-name error.
void RaiseIfFixturesLeftOff(const TMain& main) {
  if (main.RecallLeftOff.Text.empty()) return;
  Raise(main.RecallLeftOff.AnyMissing ? CommandError::FileNameNotFound : CommandError::ExecutionError,
        main.RecallLeftOff.Text);
}

// A state recall by name. A name whose read finds no file, the empty one included, is the
// file-name error, naming the file, and changes nothing: read as every default, a
// mistyped name or an empty variable would cost the whole set-up and answer ok. So does a
// file there that holds no state, or cannot be read: the execution error with the reason.
// The preset stays SYSTem:PRESet. A state applied without a fixture network it turns on
// fails after applying the rest (RaiseIfFixturesLeftOff).
void RecallNamedState(const std::string& name) {
  TMain& main = MainModel();
  try {
    main.RecallStateFile(name, TMain::TFileErrorTo::Caller);
  } catch (const EFileMissing& e) {
    RaiseFileNameNotFound(name, e);
  } catch (const EFileError& e) {
    Raise(CommandError::ExecutionError, e.what());
  }
  RaiseIfFixturesLeftOff(main);
}

// A table or kit load by name, as a state recall: a name whose read finds no file (the
// empty one and a folder included) is the file-name error; a file there but refused (no
// section of its kind, too large, unreadable) the execution error with the reason. Either
// way the loader has changed nothing: read as an empty table, a mistyped name would wipe
// the operator's table or kit and answer ok.
// `path` is a path member whose argument `nameArg` names the file it loads.
TMemberBody LoadMember(TMemberBody path, std::size_t nameArg) {
  return [path = std::move(path), nameArg](const TNode& node, TArgs args) {
    try {
      return path(node, args);
    } catch (const EFileMissing& e) {
      RaiseFileNameNotFound(NameArg(args, nameArg), e);
    } catch (const EFileError& e) {
      Raise(CommandError::ExecutionError, e.what());
    }
  };
}

// A register named by the client: "A".."D", any other name the illegal value.
int NamedRegister(const std::string& name) {
  const int index = RegisterOfName(name);
  if (index < 0) Raise(CommandError::IllegalParameterValue);
  if (!ChannelStore) Raise(CommandError::ExecutionError);
  return index;
}

// A store into, or a delete of, a file that a fixture network reads by its name would
// change or remove that network at its next read (a state recall) without anyone knowing.
// Refused before anything is written or removed, whatever the store would write.
void RefuseStoreOverFixtureFile(const std::string& path) {
  RefuseSaveOverFixtureFile(path, [&] { return MainModel().FixtureFileUser(path, nullptr, false, -1); }, nullptr);
}

// A file member whose one argument names the file that `use` reads or writes.
TMemberBody PathMember(void (*use)(const std::string& path)) {
  return RemoteFileMember([use](const TNode&, TArgs args) {
    use(RemotePath(NameArg(args, 0)));
    return Done();
  });
}

// The two-parameter form: a kit or port number, checked first, then the file's name.
TMemberBody IndexedPathMember(int count, void (*use)(int index, const std::string& path)) {
  return RemoteFileMember([count, use](const TNode&, TArgs args) {
    const int index = CheckedIndex(args, count);
    use(index, RemotePath(NameArg(args, 1)));
    return Done();
  });
}

// No box for the operator afterwards: a remote command that waits for someone to close
// it would hold every other client of the bus, and headless nobody can.
void CopyFile(const std::string& srcName, const std::string& dstName) {
  const std::string src = RemotePath(srcName);
  const std::string dst = RemotePath(dstName);
  // A copy over a fixture network's file would change that network at its next read.
  RefuseSaveOverFixtureFile(
      dst, [&] { return MainModel().FixtureFileUser(dst, nullptr, false, -1); },
      [&] { return ReadFileBytes(src, MaxTouchstoneFileBytes).value_or(std::string()); });
  // A file that is there but cannot be read or written fails with the file error, its
  // cause named, as the other saves do. The bytes go from file to file in the kernel: a
  // copy holds no file in memory.
  if (!CopyRemoteFile(GetDataRoot(), src, dst, MaxCopiedFileBytes)) Raise(CommandError::ExecutionError);
}

void MakeRemoteFolder(const std::string& name) {
  if (!MakeFolder(RemotePath(name), false)) Raise(CommandError::ExecutionError);
}

// A folder is not deleted (unlink refuses it), and no failure is reported; a file that a
// fixture network reads is refused.
void DeleteFile(const std::string& name) {
  const std::string path = RemotePath(name);
  RefuseDeleteOfFixtureFile(path, [&] { return MainModel().FixtureFileUser(path, nullptr, false, -1); });
  try {
    DeleteFileIfExists(path);
  } catch (const EFileError&) {
  }
}

const char* const TouchFormats[] = {"RI", "MA", "DB"};

void RegisterFileMembers(TMemberTable& table) {
  table.Method(Memory, "COPY", RemoteFileMember([](const TNode&, TArgs args) {
    CopyFile(NameArg(args, 0), NameArg(args, 1));
    return Done();
  }));
  table.Method(Memory, "DELete", RemoteFileMember([](const TNode&, TArgs args) {
    DeleteFile(NameArg(args, 0));
    return Done();
  }));
  table.Put(Memory, "MDIRectory", RemoteFileMember([](const TNode&, TArgs args) {
    MakeRemoteFolder(NameArg(args, 0));
    return Done();
  }));
}

void LoadLimit(const std::string& path) { ActiveTrace().LimitLine->LoadFromNamedFile(path); }
void LoadRippleLimit(const std::string& path) { ActiveTrace().RippleLimit->LoadFromNamedFile(path); }
void LoadSegments(const std::string& path) { ActiveRange().LoadSegmentTableFromNamedFile(path); }
void LoadKit(int kit, const std::string& path) { Kit(kit).LoadFromNamedFile(path); }
void LoadLossTable(int port, const std::string& path) {
  WithPowerCalPort(ActiveCalData(), port, [&](TLossCompen& t) { t.LoadFromNamedFile(path); });
}

void RegisterLoadMembers(TMemberTable& table) {
  table.Put(Load, "STATe", RemoteFileMember([](const TNode&, TArgs args) {
    const std::string name = RemoteDataName(NameArg(args, 0));
    CheckModelPath(MakeStatePath(name, false));
    RecallNamedState(name);
    return Done();
  }));
  table.Put(Load, "LIMit", LoadMember(PathMember(LoadLimit), 0));
  table.Put(Load, "RLIMit", LoadMember(PathMember(LoadRippleLimit), 0));
  table.Put(Load, "SEGMent", LoadMember(PathMember(LoadSegments), 0));
  table.Put(Load, "CKIT", LoadMember(IndexedPathMember(KitCount, LoadKit), 1));
  table.Put(Load, "PLOSs", LoadMember(IndexedPathMember(PortCount, LoadLossTable), 1));
  // A register that is not there, or one that holds nothing, is refused and the channel
  // stays as it was: a recall that did nothing is no recall. One that turns on a fixture
  // network whose file is gone or refused fails as a state recall does, after applying
  // the rest: the fixture file is read from disk.
  table.Put("ISCPI_MMEMory_LOAD_CHANnel", "STATe", [](const TNode&, TArgs args) {
    const std::string name = NameArg(args, 0);
    const int index = NamedRegister(name);
    if (!ChannelStore->IsOccupied(index))
      Raise(CommandError::ExecutionError, "register " + std::string(1, static_cast<char>('A' + index)) + " is empty");
    TMain& main = MainModel();
    if (!main.RecallChannelRegister(index)) Raise(CommandError::ExecutionError);
    RaiseIfFixturesLeftOff(main);
    return Done();
  });
}

void RegisterStoreMembers(TMemberTable& table) {
  table.Put(Store, "STATe", RemoteFileMember([](const TNode&, TArgs args) {
    const std::string name = RemoteDataName(NameArg(args, 0));
    const std::string path = MakeStatePath(name, false);
    CheckModelPath(path);
    RefuseStoreOverFixtureFile(path);
    MainModel().SaveStateFile(name, false, TMain::TFileErrorTo::Caller);
    return Done();
  }));
  table.Get(Store, "STYPe", [](const TNode&, TArgs) { return Variant(MainModel().GetSaveTypeText()); });
  table.Put(Store, "STYPe", [](const TNode&, TArgs args) {
    MainModel().SetSaveTypeText(NameArg(args, 0));
    return Done();
  });
  table.Put(Store, "IMAGe", RemoteFileMember([](const TNode&, TArgs args) {
    std::string name = RemoteDataName(NameArg(args, 0));
    const std::string path = MakeImagePath(name, false);
    CheckModelPath(path);
    RefuseStoreOverFixtureFile(path);
    MainModel().SaveScreenImage(name);
    return Done();
  }));
  table.Put(Store, "LIMit", PathMember([](const std::string& path) {
    RefuseStoreOverFixtureFile(path);
    ActiveTrace().LimitLine->SaveToFile(path);
  }));
  table.Put(Store, "RLIMit", PathMember([](const std::string& path) {
    RefuseStoreOverFixtureFile(path);
    ActiveTrace().RippleLimit->SaveToFile(path);
  }));
  table.Put(Store, "SEGMent", PathMember([](const std::string& path) {
    RefuseStoreOverFixtureFile(path);
    ActiveRange().SaveSegmentTableToFile(path);
  }));
  table.Put(Store, "FDATa", PathMember([](const std::string& path) {
    RefuseStoreOverFixtureFile(path);
    ActiveTrace().SaveDataToFile(path);
  }));
  table.Put(Store, "CKIT", IndexedPathMember(KitCount, [](int kit, const std::string& path) {
    RefuseStoreOverFixtureFile(path);
    Kit(kit).SaveToFile(path);
  }));
  table.Put(Store, "PLOSs", IndexedPathMember(PortCount, [](int port, const std::string& path) {
    RefuseStoreOverFixtureFile(path);
    WithPowerCalPort(ActiveCalData(), port, [&](TLossCompen& t) { t.SaveToFile(path); });
  }));
  table.Put("ISCPI_MMEMory_STORe_CHANnel", "STATe", [](const TNode&, TArgs args) {
    const std::string name = NameArg(args, 0);
    NamedRegister(name);
    TMain& main = MainModel();
    ChannelStore->StoreByName(name, main.GetView(main.ActiveViewIndex), main.SaveType);
    return Done();
  });
  table.Method("ISCPI_MMEMory_STORe_CHANnel", "CLEar", [](const TNode&, TArgs) {
    if (ChannelStore) ChannelStore->ClearAll();
    return Done();
  });
}

void RegisterTouchstoneMembers(TMemberTable& table) {
  table.Put(Snp, "DATA", RemoteFileMember([](const TNode&, TArgs args) {
    const std::string path = RemotePath(NameArg(args, 0));
    const TMain& main = MainModel();
    if (TouchstoneFormatKeyword(main.TouchFormat).empty()) Raise(CommandError::ExecutionError);
    // A file that cannot be written fails with its cause, as the other saves do; so does
    // one a fixture network of the program reads, which the save would change under it.
    const TScanRange& range = ActiveRange();
    RefuseSaveOverFixtureFile(
        path, [&] { return main.FixtureFileUser(path, nullptr, false, -1); },
        [&] { return range.TouchstoneText(main.TouchType, main.TouchFormat, main.S1PPort); });
    std::string error;
    if (!range.SaveTouchstone(path, main.TouchType, main.TouchFormat, main.S1PPort, &error))
      throw std::runtime_error(error);
    // The client learns what the operator would: which columns hold zeros, not measurements.
    NoteForReply(UnmeasuredParametersMessage(range, main.TouchType, main.S1PPort));
    return Done();
  }));
  table.Get(Snp, "FORMat", [](const TNode&, TArgs) {
    const std::uint8_t format = MainModel().TouchFormat;
    return Variant(std::string(format < std::size(TouchFormats) ? TouchFormats[format] : ""));
  });
  table.Put(Snp, "FORMat", [](const TNode&, TArgs args) {
    const std::string text = NameArg(args, 0);
    for (int i = 0; i < static_cast<int>(std::size(TouchFormats)); ++i)
      if (SameNameIgnoringCase(text, TouchFormats[i])) MainModel().SetTouchFormat(i);
    return Done();
  });
  table.Get(SnpType, "S1P", [](const TNode&, TArgs) { return Variant(std::int32_t{MainModel().S1PPort + 1}); });
  table.Put(SnpType, "S1P", [](const TNode&, TArgs args) {
    const std::int64_t port = args[0].asInt();
    if (port < 1 || port > PortCount) Raise(CommandError::DataOutOfRange);
    TMain& main = MainModel();
    main.SetS1PPort(static_cast<int>(port - 1));
    main.SetTouchType(0);
    return Done();
  });
  table.Get(SnpType, "S2P", [](const TNode&, TArgs) { return Variant(std::vector<double>{1, 2}); });
  table.Put(SnpType, "S2P", [](const TNode&, TArgs) {
    MainModel().SetTouchType(1);
    return Done();
  });
}

void RegisterHardCopyMembers(TMemberTable& table) {
  table.Method("ISCPI_HCOPy", "ABORt", [](const TNode&, TArgs) { return Done(); });
  table.Get("ISCPI_HCOPy", "IMAGe", [](const TNode&, TArgs) { return Variant(MainModel().GetPrintInvertText()); });
  table.Put("ISCPI_HCOPy", "IMAGe", [](const TNode&, TArgs args) {
    MainModel().SetPrintInvertText(NameArg(args, 0));
    return Done();
  });
  table.Method("ISCPI_HCOPy", "IMMediate", [](const TNode&, TArgs) {
    MainModel().PrintScreenImage(true);
    return Done();
  });
  table.Get("ISCPI_HCOPy", "PAINt", [](const TNode&, TArgs) { return Variant(MainModel().GetPrintColorText()); });
  table.Put("ISCPI_HCOPy", "PAINt", [](const TNode&, TArgs args) {
    MainModel().SetPrintColorText(NameArg(args, 0));
    return Done();
  });
  table.Get("ISCPI_HCOPy_DATE", "STAMp", [](const TNode&, TArgs) { return Variant(MainModel().GetPrintDateTime()); });
  table.Put("ISCPI_HCOPy_DATE", "STAMp", [](const TNode&, TArgs args) {
    MainModel().SetPrintDateTime(VariantToBool(args[0]));
    return Done();
  });
}

}  // namespace

TMemberBody RemoteFileMember(TMemberBody body) {
  return [body = std::move(body)](const TNode& node, TArgs args) {
    const TRemoteFileScope scope(GetDataRoot());
    return body(node, args);
  };
}

void RegisterMemoryMembers(TMemberTable& table) {
  RegisterFileMembers(table);
  RegisterLoadMembers(table);
  RegisterStoreMembers(table);
  RegisterTouchstoneMembers(table);
  RegisterHardCopyMembers(table);
}
