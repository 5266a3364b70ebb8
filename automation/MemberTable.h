#pragma once
// What each member of the contract does, registered by small entries: a getter that makes
// a child node (with its index check), or a member body (field read, setter call, named
// function). Members without an entry answer "not built" until their work lands.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "automation/Contract.h"
#include "automation/Node.h"
#include "remote/Variant.h"

// The index checks of node getters.
enum class TIndexCheck : std::uint8_t {
  None,           // captured as given
  Channel,        // 1..TMain::ChannelCount, else 201
  ServiceChannel, // 1..TMain::ChannelCount, else 114
  Trace,          // 1..the channel's trace count, else 202
  Marker,         // 1..the active trace's marker count, else 203
  Port,           // 1..2, else 114
  ColourTrace,    // 1..16, else 114
  Standard,       // 1..11, else 114
};

// Arguments arrive converted to the member's declared types: I4 as an int32 Variant, R8 a
// double, BOOL a bool, BSTR a text, VARIANT as sent.
using TArgs = std::span<const Variant>;
using TMemberBody = std::function<Variant(const TNode& node, TArgs args)>;

// A note for the caller beside the running member's successful reply (the reply's message,
// which otherwise only a failure carries): what the operator would be told after the same
// action, such as the columns a saved file holds no measurement of. The bridge passes no
// note on. The member's last note counts; outside a member it goes nowhere.
void NoteForReply(std::string text);

// Whether a member may wait (for an arriving instrument, a sweep, a calibration standard,
// the power meter). Such a member runs on a stack of its own and waits with ParkUntil
// (platform/base/OwnStack.h): it parks off the stack, holding no other call and held by
// none, and its answer is made once its condition is met. Every other member returns at
// once and runs on the loop's stack. No member pumps the loop.
enum class TMemberWaits { No, Yes };

struct TMemberEntry {
  bool MakesNode = false;
  TIndexCheck Check = TIndexCheck::None;
  TMemberBody Body;  // members that do not make a node
  TMemberWaits Waits = TMemberWaits::No;
};

class TMemberTable {
 public:
  // The program's table, every registration run once on first use.
  static const TMemberTable& Program();

  TMemberTable();

  // A node getter of the contract; its child captures the parent's indexes and, when the
  // getter takes one, the argument - 1.
  void Node(std::string_view iface, std::string_view member, TIndexCheck check = TIndexCheck::None);
  void Get(std::string_view iface, std::string_view member, TMemberBody body, TMemberWaits waits = TMemberWaits::No);
  void Put(std::string_view iface, std::string_view member, TMemberBody body, TMemberWaits waits = TMemberWaits::No);
  void Method(std::string_view iface, std::string_view member, TMemberBody body,
              TMemberWaits waits = TMemberWaits::No);

  // The entry of a contract member; null when it has none.
  const TMemberEntry* Find(int member) const {
    const TMemberEntry& e = Entries[static_cast<std::size_t>(member)];
    return (e.MakesNode || e.Body) ? &e : nullptr;
  }

 private:
  void Set(std::string_view iface, std::string_view member, TMemberKind kind, TMemberEntry entry);
  std::vector<TMemberEntry> Entries;
};

// The registrations of the node subtrees, one source file each.
void RegisterTreeShape(TMemberTable& table);    // every node getter of the tree
void RegisterRootMembers(TMemberTable& table);  // IKvezo716 and ISCPI
void RegisterServiceMembers(TMemberTable& table);
void RegisterMathMembers(TMemberTable& table);     // math, smoothing, delay, gate, conversion
void RegisterDisplayMembers(TMemberTable& table);  // DISPlay and its windows and colours
void RegisterMarkerMembers(TMemberTable& table);    // the markers of the active trace
void RegisterAnalysisMembers(TMemberTable& table);  // statistics, functions, time domain
void RegisterStatusMembers(TMemberTable& table);    // STATus and its registers
void RegisterCalculateMembers(TMemberTable& table);  // traces by number, format, data arrays
void RegisterLimitMembers(TMemberTable& table);      // limit line and ripple limit
void RegisterSweepMembers(TMemberTable& table);     // SENSe sweep set-up, reference oscillator
void RegisterSourceMembers(TMemberTable& table);    // SOURce power and power correction
void RegisterCorrectionMembers(TMemberTable& table);        // SENSe:CORRection, methods, terms
void RegisterCorrectionDataMembers(TMemberTable& table);    // the measured standards
void RegisterCorrectionAcquireMembers(TMemberTable& table); // measuring the standards
void RegisterCommonMembers(TMemberTable& table);    // IEEE 488.2, INITiate, TRIGger, OUTPut
void RegisterSystemMembers(TMemberTable& table);    // SYSTem, beepers, date and time
void RegisterMemoryMembers(TMemberTable& table);    // MMEMory and HCOPy
void RegisterExtensionMembers(TMemberTable& table);  // port extension, impedance, receiver
void RegisterCalKitMembers(TMemberTable& table);     // calibration kits and standards
void RegisterFixtureMembers(TMemberTable& table);    // fixture simulator
