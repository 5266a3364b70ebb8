// The DISPlay branch: the channel-window layout, the active window, each window's panel
// layout, divisions, title, axis spacing and marker readouts, what a trace draws and its
// scale, the display update, the pass/fail sign, the program-wide colours and the image.
// Windows are looked up anew at every call; the models clamp and ignore what they do not
// take, so only the colour arrays are checked here.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "automation/CommandErrors.h"
#include "automation/MemberTable.h"
#include "automation/ModelAccess.h"
#include "automation/members/MemberArgs.h"
#include "core/ScreenUtils.h"
#include "display/model/DisplayProperties.h"
#include "display/model/View.h"
#include "traces/Channel.h"
#include "traces/Trace.h"
#include "ui/model/Main.h"

namespace {

// These strings are the first half of the key under which each handler is registered; the member
// name is the second. Several nodes have a member called STATe or SPLit, so the interface name is
// what tells them apart. A client reaches a member by this exact pair, so changing a string here
// moves the member.
constexpr const char* Display = "ISCPI_DISPlay";
constexpr const char* Window = "ISCPI_DISPlay_WINDow";
constexpr const char* WindowTrace = "ISCPI_DISPlay_WINDow_TRACe";
constexpr const char* TraceScale = "ISCPI_DISPlay_WINDow_TRACe_Y_SCALe";
constexpr const char* TraceMemory = "ISCPI_DISPlay_WINDow_TRACe_MEMory";
constexpr const char* ReadoutPosition = "ISCPI_DISPlay_WINDow_TRACe_ANNotation_MARKer_POSition";
constexpr const char* WindowScale = "ISCPI_DISPlay_WINDow_Y_SCALe";
constexpr const char* Title = "ISCPI_DISPlay_WINDow_TITLe";
constexpr const char* Axis = "ISCPI_DISPlay_WINDow_X";
constexpr const char* Align = "ISCPI_DISPlay_WINDow_ANNotation_MARKer_ALIGn";
constexpr const char* Single = "ISCPI_DISPlay_WINDow_ANNotation_MARKer_SINGle";
constexpr const char* Update = "ISCPI_DISPlay_UPDate";
constexpr const char* Colours = "ISCPI_DISPlay_COLor";
constexpr const char* TraceColours = "ISCPI_DISPlay_COLor_TRACe";

// Slots number the captured indexes in path order. WINDow(Ch) fills slot 0, so its TRACe(Tr) lands
// in slot 1; COLor takes no index, so its TRACe(Tr) is already slot 0. Swapping the two constants
// would look up a trace by its window number.
constexpr int TraceSlot = 1;        // the trace captured below WINDow(Ch).TRACe(Tr)
constexpr int ColourTraceSlot = 0;  // the colour-table entry of COLor.TRACe(Tr)

std::string Text(TArgs args) { return VariantToString(args[0]); }

// Every access to the program-wide display properties goes through here, so a client calling while
// that object does not exist gets an execution error instead of a null dereference. The reference
// is fetched again in each handler and not kept, because the global pointer owns the object.
TDisplayProperties& Properties() {
  TDisplayProperties* properties = DisplayProperties.get();
  if (!properties) Raise(CommandError::ExecutionError);
  return *properties;
}

TTrace& WindowTraceOf(const TNode& node) { return NodeTrace(node, TraceSlot); }

// The result indexes TraceColor and MemColor directly, so both ends are checked here. The test is
// made while the value is still signed: a negative index cast to size_t first would turn into a
// huge one.
int ColourEntry(const TNode& node) {
  const std::int32_t t = node.Index[ColourTraceSlot];
  if (t < 0 || t >= TDisplayProperties::TraceCount) Raise(CommandError::HeaderSuffixOutOfRange);
  return t;
}

bool ShowsData(TTraceDisplay d) { return d == TTraceDisplay::Data || d == TTraceDisplay::DataAndMemory; }
bool ShowsMemory(TTraceDisplay d) { return d == TTraceDisplay::Memory || d == TTraceDisplay::DataAndMemory; }

// The data switch keeps whether the memory is drawn, the memory switch whether the data
// are; the trace refuses a memory display without a memory.
TTraceDisplay WithData(TTraceDisplay d, bool on) {
  // The memory half of the old state picks the row and the flag picks the data half. Switching
  // data off turns DataAndMemory into Memory, and Data into None; switching it on turns Memory
  // into DataAndMemory.
  if (ShowsMemory(d)) return on ? TTraceDisplay::DataAndMemory : TTraceDisplay::Memory;
  return on ? TTraceDisplay::Data : TTraceDisplay::None;
}
TTraceDisplay WithMemory(TTraceDisplay d, bool on) {
  // The mirror image of WithData: from Data, switching the memory on gives DataAndMemory and
  // switching it off leaves Data.
  if (ShowsData(d)) return on ? TTraceDisplay::DataAndMemory : TTraceDisplay::Data;
  return on ? TTraceDisplay::Memory : TTraceDisplay::None;
}

// The client gets three doubles in the order red, green, blue, with red in the lowest byte of the
// colour. For example 0xFF8000 gives 0, 128, 255. ColorToRGB comes first because the bytes are
// only meaningful as components once the value is a plain RGB one.
Variant ColourArray(TColor colour) {
  const TColor rgb = ColorToRGB(colour);
  return Variant(std::vector<double>{static_cast<double>(rgb & 0xFF), static_cast<double>((rgb >> 8) & 0xFF),
                                     static_cast<double>((rgb >> 16) & 0xFF)});
}

// One colour component: the checked integer conversion (a non-finite number is out of
// range), capped above at 255, then its low 8 bits; negative values are not limited.
std::uint32_t Component(const Variant& element) {
  // Only a Double can hold NaN or infinity, so the other kinds go straight to the conversion,
  // which deals with whatever is not a number.
  if (element.kind() == Variant::Kind::Double && !std::isfinite(element.asDouble()))
    Raise(CommandError::DataOutOfRange);
  // The cap applies after the conversion, so 300 becomes 255, while a number the conversion
  // refuses raises and is not capped.
  const std::int32_t v = std::min<std::int32_t>(VariantToInt(element), 255);
  return static_cast<std::uint32_t>(v) & 0xFFu;
}

// Every component is converted before the setter runs, so a refused array changes nothing.
TColor ColourOf(const Variant& arg) {
  if (!arg.isArray() || arg.arraySize() != 3) Raise(CommandError::ParameterError);
  const std::uint32_t red = Component(arg.element(0));
  const std::uint32_t green = Component(arg.element(1));
  const std::uint32_t blue = Component(arg.element(2));
  // Packs the bytes in the order ColourArray unpacks them, so a written colour reads back the
  // same: 255, 128, 0 gives 255 + 32768 = 33023, or 0x80FF. Each component is already within 0 to
  // 255, so none carries into its neighbour.
  return red + 256u * green + 65536u * blue;
}

// Registers the read and write halves of one colour member. The accessors are plain function
// pointers, so the lambdas passed in must capture nothing; the handlers copy the pointers and stay
// valid after this function returns.
void ColourMember(TMemberTable& table, const char* iface, const char* member, TColor (*read)(const TNode&),
                  void (*write)(const TNode&, TColor)) {
  table.Get(iface, member, [read](const TNode& node, TArgs) { return ColourArray(read(node)); });
  table.Put(iface, member, [write](const TNode& node, TArgs args) {
    // The array is converted before write is entered. For a trace colour this means a bad array is
    // reported ahead of a bad trace index, which is checked inside write.
    write(node, ColourOf(args[0]));
    return Variant();
  });
}

void RegisterDisplayRoot(TMemberTable& table) {
  // The client counts layouts from 1 and the model from 0, so layout 0 reads as 1 and the write
  // takes the one off again.
  table.Get(Display, "SPLit", [](const TNode&, TArgs) { return Variant(MainModel().ChannelLayout + 1); });
  table.Put(Display, "SPLit", [](const TNode&, TArgs args) {
    MainModel().SetChannelLayout(ZeroBased(ArgWhole(args)));
    return Variant();
  });
  table.Get(Display, "ENABle", [](const TNode&, TArgs) { return Variant(MainModel().DisplayUpdate); });
  table.Put(Display, "ENABle", [](const TNode&, TArgs args) {
    MainModel().SetDisplayUpdate(ArgFlag(args));
    return Variant();
  });
  table.Get(Display, "FSIGn", [](const TNode&, TArgs) {
    // The member names no window, so a node is built by hand from the active view's index and
    // NodeView resolves it as it would for a window member.
    TNode active;
    active.Capture(MainModel().ActiveViewIndex);
    return Variant(NodeView(active).ShowFailSign);
  });
  // Every window, shown or not, so a later layout change shows the same sign everywhere.
  table.Put(Display, "FSIGn", [](const TNode&, TArgs args) {
    // The flag is converted once, ahead of the loop, so an argument that fails to convert leaves
    // every window as it was.
    const bool on = ArgFlag(args);
    TMain& main = MainModel();
    for (int i = 0; i < TMain::ViewCount; ++i)
      if (TView* view = main.GetView(i)) view->SetShowFailSign(on);
    return Variant();
  });
  table.Get(Display, "IMAGe", [](const TNode&, TArgs) { return Variant(Properties().GetImageText()); });
  table.Put(Display, "IMAGe", [](const TNode&, TArgs args) {
    Properties().SetImageText(Text(args));
    return Variant();
  });
  // Synchronous, and also while the display update is off: the client asked for this one.
  table.Method(Update, "IMMediate", [](const TNode&, TArgs) {
    // Only the shown windows are redrawn, whereas the FSIGn write also reaches hidden ones.
    for (int i = 0; i < ShownChannelCount(); ++i) {
      TNode channel;
      channel.Capture(i);
      NodeView(channel).UpdateNow();
    }
    return Variant();
  });
}

void RegisterWindows(TMemberTable& table) {
  table.Method(Window, "ACTivate", [](const TNode& node, TArgs) {
    // The returned view is not needed. The lookup stands first so that, if it raises for this
    // window, the active view has not been changed yet.
    NodeView(node);
    MainModel().SetActiveView(node.Channel());
    return Variant();
  });
  table.Get(Window, "SPLit", [](const TNode& node, TArgs) { return Variant(NodeView(node).TraceLayout + 1); });
  table.Put(Window, "SPLit", [](const TNode& node, TArgs args) {
    NodeView(node).SetTraceLayout(ZeroBased(ArgWhole(args)));
    return Variant();
  });
  table.Get(WindowScale, "DIVisions", [](const TNode& node, TArgs) { return Variant(NodeView(node).Divisions); });
  table.Put(WindowScale, "DIVisions", [](const TNode& node, TArgs args) {
    NodeView(node).SetDivisions(ArgWhole(args));
    return Variant();
  });
  table.Get(Title, "DATA", [](const TNode& node, TArgs) { return Variant(NodeView(node).GetTitle()); });
  table.Put(Title, "DATA", [](const TNode& node, TArgs args) {
    NodeView(node).SetTitle(Text(args));
    return Variant();
  });
  table.Get(Title, "STATe", [](const TNode& node, TArgs) { return Variant(NodeView(node).GetShowTitle()); });
  table.Put(Title, "STATe", [](const TNode& node, TArgs args) {
    NodeView(node).SetShowTitle(ArgFlag(args));
    return Variant();
  });
  table.Get(Axis, "SPACing", [](const TNode& node, TArgs) { return Variant(NodeView(node).GetXSpacingText()); });
  table.Put(Axis, "SPACing", [](const TNode& node, TArgs args) {
    NodeView(node).SetXSpacingText(Text(args));
    return Variant();
  });
  // Marker alignment, and the single-marker switch below, are kept by the channel and not by the
  // view, although their names sit under WINDow; hence NodeChannel here.
  table.Get(Align, "TYPE", [](const TNode& node, TArgs) { return Variant(NodeChannel(node).GetMarkerAlignText()); });
  table.Put(Align, "TYPE", [](const TNode& node, TArgs args) {
    NodeChannel(node).SetMarkerAlignText(Text(args));
    return Variant();
  });
  table.Get(Single, "STATe", [](const TNode& node, TArgs) { return Variant(NodeChannel(node).MarkerActiveOnly); });
  table.Put(Single, "STATe", [](const TNode& node, TArgs args) {
    NodeChannel(node).SetMarkerActiveOnly(ArgFlag(args));
    return Variant();
  });
}

void RegisterWindowTraces(TMemberTable& table) {
  // No separate switch is stored for data or memory. Both STATe members are read out of the single
  // TraceDisplay value, and each write recomputes that value from its present state, so neither
  // switch disturbs the other.
  table.Get(WindowTrace, "STATe",
            [](const TNode& node, TArgs) { return Variant(ShowsData(WindowTraceOf(node).TraceDisplay)); });
  table.Put(WindowTrace, "STATe", [](const TNode& node, TArgs args) {
    TTrace& trace = WindowTraceOf(node);
    trace.SetTraceDisplay(WithData(trace.TraceDisplay, ArgFlag(args)));
    return Variant();
  });
  table.Get(TraceMemory, "STATe",
            [](const TNode& node, TArgs) { return Variant(ShowsMemory(WindowTraceOf(node).TraceDisplay)); });
  table.Put(TraceMemory, "STATe", [](const TNode& node, TArgs args) {
    TTrace& trace = WindowTraceOf(node);
    trace.SetTraceDisplay(WithMemory(trace.TraceDisplay, ArgFlag(args)));
    return Variant();
  });

  table.Method(TraceScale, "AUTO", [](const TNode& node, TArgs) {
    WindowTraceOf(node).AutoScale();
    return Variant();
  });
  // Scale per division, reference level and reference position are read from the trace's current
  // format, so the values returned belong to the format in use at the time of the call.
  table.Get(TraceScale, "PDIVision",
            [](const TNode& node, TArgs) { return Variant(WindowTraceOf(node).GetCurrentFormat().ScaleDiv); });
  table.Put(TraceScale, "PDIVision", [](const TNode& node, TArgs args) {
    WindowTraceOf(node).SetScaleDiv(ArgReal(args));
    return Variant();
  });
  table.Get(TraceScale, "RLEVel",
            [](const TNode& node, TArgs) { return Variant(WindowTraceOf(node).GetCurrentFormat().ReferenceValue); });
  table.Put(TraceScale, "RLEVel", [](const TNode& node, TArgs args) {
    WindowTraceOf(node).SetRefValue(ArgReal(args));
    return Variant();
  });
  table.Get(TraceScale, "RPOSition", [](const TNode& node, TArgs) {
    return Variant(std::int32_t{WindowTraceOf(node).GetCurrentFormat().ReferencePosition});
  });
  table.Put(TraceScale, "RPOSition", [](const TNode& node, TArgs args) {
    WindowTraceOf(node).SetRefPosition(ArgWhole(args));
    return Variant();
  });

  // The trace stores the readout position as a fraction and the client sees it times 100: a stored
  // 0.25 reads as 25, and writing 25 stores 0.25. The factors in the read and the write must stay
  // inverse, here and for Y.
  table.Get(ReadoutPosition, "X", [](const TNode& node, TArgs) { return Variant(WindowTraceOf(node).MarkerXPos * 100); });
  table.Put(ReadoutPosition, "X", [](const TNode& node, TArgs args) {
    WindowTraceOf(node).SetMarkerXPos(ArgReal(args) * 0.01);
    return Variant();
  });
  table.Get(ReadoutPosition, "Y", [](const TNode& node, TArgs) { return Variant(WindowTraceOf(node).MarkerYPos * 100); });
  table.Put(ReadoutPosition, "Y", [](const TNode& node, TArgs args) {
    WindowTraceOf(node).SetMarkerYPos(ArgReal(args) * 0.01);
    return Variant();
  });
}

void RegisterColours(TMemberTable& table) {
  ColourMember(
      table, Colours, "BACK", [](const TNode&) { return Properties().BkgndColor; },
      [](const TNode&, TColor c) { Properties().SetBkgndColor(c); });
  ColourMember(
      table, Colours, "GRATicule", [](const TNode&) { return Properties().GridColor; },
      [](const TNode&, TColor c) { Properties().SetGridColor(c); });
  // The trace index is checked by ColourEntry in the read and in the write alike, since the table
  // is registered once for all traces and the index is known only when the member is called.
  ColourMember(
      table, TraceColours, "DATA",
      [](const TNode& node) { return Properties().TraceColor[static_cast<std::size_t>(ColourEntry(node))]; },
      [](const TNode& node, TColor c) { Properties().SetTraceColor(ColourEntry(node), c); });
  ColourMember(
      table, TraceColours, "MEMory",
      [](const TNode& node) { return Properties().MemColor[static_cast<std::size_t>(ColourEntry(node))]; },
      [](const TNode& node, TColor c) { Properties().SetMemColor(ColourEntry(node), c); });
  table.Method(Colours, "RESet", [](const TNode&, TArgs) {
    Properties().ResetToDefaults();
    return Variant();
  });
}

}  // namespace

// Registration only hands handlers to the table; the models are looked up when a handler runs, so
// they need not exist yet. The four groups use different interface names, so their order does not
// matter.
void RegisterDisplayMembers(TMemberTable& table) {
  RegisterDisplayRoot(table);
  RegisterWindows(table);
  RegisterWindowTraces(table);
  RegisterColours(table);
}
